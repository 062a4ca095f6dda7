/*
 * Measures a recorded tone in one pass over its stereo frames and turns the figures into a list of
 * faults. Silence at both ends is cut off first, and the frames between are scanned for runs of
 * zeros and runs that are too loud. Raw bytes are first assembled into samples and then take the
 * same path. The verdict on faults is separate from the measuring, so the same limits should be
 * given to both.
 */
#include "tests/support/sound_check.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace zelk::test {

namespace {

constexpr double kFramesPerMillisecond = 48.0;

bool silentFrame(const std::vector<std::int16_t>& samples, std::int64_t frame) {
    return samples[2 * frame] == 0 && samples[2 * frame + 1] == 0;
}

std::int32_t loudestOf(const std::vector<std::int16_t>& samples, std::int64_t frame) {
    // Widening comes before abs because −32768 has no positive counterpart in 16 bits.
    return std::max(std::abs(std::int32_t{samples[2 * frame]}),
                    std::abs(std::int32_t{samples[2 * frame + 1]}));
}

double milliseconds(std::int64_t frames) {
    return static_cast<double>(frames) / kFramesPerMillisecond;
}

}  // namespace

SoundCheck checkSound(const std::vector<std::int16_t>& samples, const SoundCheckLimits& limits) {
    SoundCheck check;
    check.frames = static_cast<std::int64_t>(samples.size() / 2);
    // The tone is heard once a sample reaches half its amplitude: within a
    // quarter of its period of where it really starts.
    const std::int32_t heard = limits.toneAmplitude / 2;
    // With the default limits, heard is 1448 and loud is 3475, cut down from 3475.2.
    const auto loud = static_cast<std::int32_t>(limits.toneAmplitude * (1.0 + limits.margin));
    std::int64_t start = 0;
    while (start < check.frames && loudestOf(samples, start) < heard) {
        ++start;
    }
    check.leadingSilence = start;
    std::int64_t end = check.frames;
    // Stopping at start keeps a recording where the tone is never heard from counting its silence
    // twice: all of it is leading, none trailing.
    while (end > start && silentFrame(samples, end - 1)) {
        --end;
    }
    check.trailingSilence = check.frames - end;

    std::int64_t zeros = 0;
    std::int64_t louds = 0;
    // Called with the frame just past a run. The run began at that frame minus its length, and one
    // that began inside the settling time is ignored however long it lasts.
    const auto closeHole = [&](std::int64_t at) {
        if (zeros >= limits.minHoleFrames && at - zeros >= limits.settleFrames) {
            ++check.holes;
            check.holeFrames += zeros;
            check.longestHole = std::max(check.longestHole, zeros);
            if (check.firstHole < 0) {
                check.firstHole = at - zeros;
            }
        }
        // Short runs are cleared too, so two gaps of 30 frames never add up to one hole of 60.
        zeros = 0;
    };
    const auto closeDouble = [&](std::int64_t at) {
        // There is no minimum length here: after the settling time a single frame that is too loud
        // counts.
        if (louds > 0 && at - louds >= limits.settleFrames) {
            ++check.doubles;
            check.doubledFrames += louds;
            if (check.firstDouble < 0) {
                check.firstDouble = at - louds;
            }
        }
        louds = 0;
    };
    for (std::int64_t frame = start; frame < end; ++frame) {
        const std::int32_t level = loudestOf(samples, frame);
        check.peak = std::max(check.peak, level);
        if (silentFrame(samples, frame)) {
            ++zeros;
        } else {
            closeHole(frame);
        }
        // A sine crosses its peak for a few samples only; a region summed
        // twice stays above it for as long as the overlap lasts.
        if (level > loud) {
            ++louds;
        } else {
            closeDouble(frame);
        }
    }
    closeHole(end);
    // A loud run may last up to the final frame, with no quieter frame after it to close it.
    closeDouble(end);
    return check;
}

SoundCheck checkSoundBytes(const std::string& pcm, const SoundCheckLimits& limits) {
    // Dividing first drops an incomplete last frame: 10 bytes give 4 samples, two whole frames.
    std::vector<std::int16_t> samples(pcm.size() / 4 * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto low = static_cast<unsigned char>(pcm[2 * i]);
        const auto high = static_cast<unsigned char>(pcm[2 * i + 1]);
        // The bytes were made unsigned so that a low byte of 0xFF does not fill the high bits.
        // Bytes 00 80 give −32768.
        samples[i] = static_cast<std::int16_t>(low | (high << 8));
    }
    return checkSound(samples, limits);
}

double SoundCheck::silencePercent() const {
    if (frames == 0) {
        return 0;
    }
    return 100.0 * static_cast<double>(leadingSilence + holeFrames + trailingSilence) /
           static_cast<double>(frames);
}

std::string SoundCheck::describe() const {
    char text[512];
    // When there is no hole or doubled region, its first position of −1 prints as -0.0 ms.
    std::snprintf(text, sizeof text,
                  "sound %.1f ms: leading silence %.1f ms, %lld holes (%.1f ms, longest %.1f ms, "
                  "first at %.1f ms), %lld doubled regions (%.1f ms, first at %.1f ms), peak %d, "
                  "trailing silence %.1f ms, %.2f %% silence",
                  milliseconds(frames), milliseconds(leadingSilence), static_cast<long long>(holes),
                  milliseconds(holeFrames), milliseconds(longestHole), milliseconds(firstHole),
                  static_cast<long long>(doubles), milliseconds(doubledFrames),
                  milliseconds(firstDouble), peak, milliseconds(trailingSilence), silencePercent());
    return text;
}

std::string soundFaults(const SoundCheck& check, const SoundCheckLimits& limits) {
    std::string faults;
    if (check.leadingSilence > limits.settleFrames) {
        faults += "the tone starts late; ";
    }
    if (check.holes > 0) {
        faults += "holes; ";
    }
    // By default 48 zero frames at the end are a fault and 47 are not. With a padding of 1024, the
    // fault starts at 1025.
    if (check.trailingSilence >= std::max(limits.minHoleFrames, limits.endPadding + 1)) {
        faults += "silence at the end; ";
    }
    if (check.doubles > 0) {
        faults += "sound summed twice; ";
    }
    return faults.empty() ? faults : faults + check.describe();
}

}  // namespace zelk::test
