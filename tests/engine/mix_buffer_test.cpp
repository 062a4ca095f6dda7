#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "base/mix_buffer.h"

namespace zelk {
namespace {

// Two channels, four bytes per sample, 48 kHz, float. At this rate a source frame maps to one
// output frame, so tests using it see no resampling.
constexpr SampleFormat stereoFloat48{2, 4, 48000, true};

// Interleaved samples of one packet in the byte layout of a format.
std::vector<std::uint8_t> encode(const SampleFormat& format, const std::vector<double>& samples) {
    std::vector<std::uint8_t> bytes(samples.size() * format.bytesPerSample);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        std::uint8_t* out = bytes.data() + i * format.bytesPerSample;
        if (format.isFloat) {
            // The copy takes four bytes whatever the format says, so a float format must have
            // bytesPerSample 4. Values are not clamped here, which lets the clipping test pass
            // 1e30 and NaN through.
            const float value = static_cast<float>(samples[i]);
            std::memcpy(out, &value, 4);
            continue;
        }
        // Full scale is 2^(bits - 1): for 16 bits 0.5 becomes 16384 and -1.0 becomes -32768. +1.0
        // would be 32768, one more than fits, so the clamp stops at scale - 1, which is 32767.
        const int bits = format.bytesPerSample * 8;
        const double scale = std::ldexp(1.0, bits - 1);
        const auto value =
            static_cast<std::int64_t>(std::clamp(samples[i] * scale, -scale, scale - 1));
        // Lowest byte first, so -32768 in 16 bits is stored as 00 80. Going through an unsigned
        // type keeps the two's complement bits of negative values, and the same loop serves two,
        // three and four bytes.
        for (int b = 0; b < format.bytesPerSample; ++b) {
            out[b] =
                static_cast<std::uint8_t>((static_cast<std::uint64_t>(value) >> (8 * b)) & 0xFF);
        }
    }
    return bytes;
}

// A packet of `frames` frames whose every channel c of frame i is value(i, c).
template <typename Value>
std::vector<std::uint8_t> packetOf(const SampleFormat& format, std::int64_t frames, Value value) {
    std::vector<double> samples;
    // Frames outside, channels inside: this gives the interleaved order that encode expects, since
    // encode itself knows nothing of channels.
    for (std::int64_t i = 0; i < frames; ++i) {
        for (int c = 0; c < format.channels; ++c) {
            samples.push_back(value(i, c));
        }
    }
    return encode(format, samples);
}

// The frame count comes from the byte count, so callers cannot pass a mismatched one: 100 bytes of
// mono 16-bit are 100 / (1 × 2) = 50 frames. The position is in 48 kHz output frames, even when
// the format has another rate.
void mix(MixBuffer& buffer, const SampleFormat& format, const std::vector<std::uint8_t>& bytes,
         std::int64_t pos) {
    const std::int64_t frames =
        static_cast<std::int64_t>(bytes.size()) / (format.channels * format.bytesPerSample);
    buffer.mixPacket(format, bytes.data(), frames, pos);
}

// One output frame. The defaulted comparison is what lets whole frames be used in EXPECT_EQ and
// std::count.
struct Stereo {
    std::int16_t left;
    std::int16_t right;
    bool operator==(const Stereo&) const = default;
};

// GoogleTest picks this operator up to print a frame in a failure message as its two sample
// values.
std::ostream& operator<<(std::ostream& out, const Stereo& frame) {
    return out << "(" << frame.left << ", " << frame.right << ")";
}

// Reads count frames and so advances the buffer's read position; some tests call it just for that
// and ignore the result. A count of 0 returns an empty vector, but a negative one would fail the
// size check, as it is cast to an unsigned type.
std::vector<Stereo> drainFrames(MixBuffer& buffer, std::int64_t count) {
    const std::vector<std::uint8_t> pcm = drain(buffer, count);
    EXPECT_EQ(pcm.size(), static_cast<std::size_t>(count) * 4);
    std::vector<Stereo> frames;
    // A failed size check above does not stop the test, so the loop bound also keeps a short
    // result from being read past its end.
    for (std::size_t i = 0; i + 3 < pcm.size(); i += 4) {
        // Little-endian on every platform, whatever the host order.
        frames.push_back({static_cast<std::int16_t>(pcm[i] | pcm[i + 1] << 8),
                          static_cast<std::int16_t>(pcm[i + 2] | pcm[i + 3] << 8)});
    }
    return frames;
}

// The expected 16-bit value of a sample, truncated toward zero: 0.5 × 32767 = 16383.5 gives 16383
// and -0.25 gives -8191. The tests compare exactly, so the float arithmetic and the truncation
// here matter; rounding to nearest would shift many expected values by one.
std::int16_t pcm(double v) {
    return static_cast<std::int16_t>(static_cast<float>(v) * 32767.0f);
}

TEST(PlacePacket, TimestampsOnTheTimeline) {
    constexpr std::int64_t second = 10'000'000;
    // nextPos is where the previous packet ended, and a negative value means there is nothing to
    // snap to. Expected positions follow from time × 48000 / 10^7, rounded toward zero, which is
    // why 970 frames late gives 49449 and not 49450. The "119 frames early" case adds one unit to
    // its time for the same reason: without it the time would convert back to 48360, which is 120
    // frames early and no longer snaps.
    const struct {
        const char* name;
        std::int64_t nextPos;
        std::int64_t packetTime;
        std::int64_t now;
        std::int64_t frames;
        std::int32_t rate;
        bool timestampError;
        std::int64_t pos;
        std::int64_t next;
    } cases[] = {
        {"first packet keeps its time", -1, second, second + 100'000, 480, 48000, false, 48000,
         48480},
        {"1 ms late snaps to the expected position", 48480, second + 110'000, second + 200'000, 480,
         48000, false, 48480, 48960},
        {"119 frames early still snaps", 48480, (48480 - 119) * second / 48000 + 1,
         second + 200'000, 480, 48000, false, 48480, 48960},
        {"120 frames late moves one frame toward its time", 48480, (48480 + 120) * second / 48000,
         second + 200'000, 480, 48000, false, 48481, 48961},
        {"120 frames early moves one frame toward its time", 48480, (48480 - 120) * second / 48000,
         second + 200'000, 480, 48000, false, 48479, 48959},
        {"20 ms late still stays contiguous", 48480, (48480 + 960) * second / 48000,
         second + 200'000, 480, 48000, false, 48481, 48961},
        {"more than 20 ms late is a new position", 48480, (48480 + 970) * second / 48000,
         second + 200'000, 480, 48000, false, 49449, 49929},
        {"100 ms early still stays contiguous", 48480, (48480 - 4800) * second / 48000,
         second + 200'000, 480, 48000, false, 48479, 48959},
        {"more than 100 ms early is a new position", 48480, (48480 - 4810) * second / 48000,
         second + 200'000, 480, 48000, false, 43669, 44149},
        {"2 s in the future ends now", 48480, 12 * second, 10 * second, 480, 48000, false, 479520,
         480000},
        {"0.25 s ahead is still believed", -1, 10 * second + 2'500'000, 10 * second, 480, 48000,
         false, 492000, 492480},
        {"more than 1 s old ends now", -1, 10 * second - second - 1, 10 * second, 480, 48000, false,
         479520, 480000},
        {"exactly 1 s old is believed", -1, 9 * second, 10 * second, 480, 48000, false, 432000,
         432480},
        {"flagged time stamp ends now", -1, second, second, 441, 44100, true, 47520, 48000},
        {"44.1 kHz: 441 frames advance 480", -1, second, second, 441, 44100, false, 48000, 48480},
        {"before time zero rounds toward zero", -1, -1'000, 0, 480, 48000, false, -4, 476},
        {"no snapping after a negative end", -10, -1'000, 0, 480, 48000, false, -4, 476},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // placePacket updates this argument to the end of the placed packet, so each case works on
        // its own copy, checked after the call.
        std::int64_t nextPos = c.nextPos;
        EXPECT_EQ(placePacket(nextPos, c.packetTime, c.now, c.frames, c.rate, c.timestampError),
                  c.pos);
        EXPECT_EQ(nextPos, c.next);
    }
}

// The length is frames × 48000 / rate: one frame at 44.1 kHz is 1.09 output frames and rounds to
// 1.
TEST(ResampledLength, RoundsToTheNearestOutputFrame) {
    EXPECT_EQ(resampledLength(441, 44100), 480);
    EXPECT_EQ(resampledLength(480, 48000), 480);
    EXPECT_EQ(resampledLength(1, 44100), 1);
    EXPECT_EQ(resampledLength(960, 96000), 480);
    EXPECT_EQ(resampledLength(1, 96000), 1);  // 0.5 rounds up
    EXPECT_EQ(resampledLength(0, 44100), 0);
}

TEST(MixBuffer, SampleFormatsAndChannels) {
    // Integer sources are scaled by a power of two on the way in but by 32767 on the way out, so a
    // 16-bit -1.0, stored as -32768, comes back as -32767. In the 5.1 case the other four channels
    // are loud, so any leak into left or right would show.
    const struct {
        const char* name;
        SampleFormat format;
        std::vector<double> frame;  // one source frame, repeated
        Stereo expected;
    } cases[] = {
        {"stereo float", {2, 4, 48000, true}, {0.5, -0.25}, {pcm(0.5), pcm(-0.25)}},
        {"mono feeds both channels", {1, 4, 48000, true}, {0.5}, {pcm(0.5), pcm(0.5)}},
        {"5.1 keeps front left and right",
         {6, 4, 48000, true},
         {0.1, 0.2, 0.9, 0.9, 0.9, 0.9},
         {pcm(0.1), pcm(0.2)}},
        {"16-bit integer", {2, 2, 48000, false}, {0.5, -1.0}, {16383, -32767}},
        {"24-bit integer", {2, 3, 48000, false}, {0.25, -0.5}, {8191, -16383}},
        {"32-bit integer", {2, 4, 48000, false}, {0.75, -0.75}, {24575, -24575}},
        {"mono 16-bit", {1, 2, 48000, false}, {-0.5}, {-16383, -16383}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MixBuffer buffer;
        mix(buffer, c.format, packetOf(c.format, 480, [&](auto, int ch) { return c.frame[ch]; }),
            0);
        const std::vector<Stereo> frames = drainFrames(buffer, 480);
        for (const Stereo& frame : frames) {
            ASSERT_EQ(frame, c.expected);
        }
    }
}

TEST(MixBuffer, DrainConversionAndClipping) {
    const struct {
        float value;
        std::int16_t expected;
    } cases[] =
        {
            {0.0f, 0},          {1.0f, 32767},     {-1.0f, -32767}, {1.0001f, 32767},
            {-7.0f, -32767},    {0.99999f, 32766}, {-0.000001f, 0}, {1e30f, 32767},
            {std::nanf(""), 0},  // a broken driver's NaN becomes silence, not garbage
        };
    for (const auto& c : cases) {
        MixBuffer buffer;
        // The right channel carries the negated value, so each row tests both signs: the output
        // range is symmetric, from -32767 to 32767.
        const std::vector<double> samples = {c.value, -c.value};
        mix(buffer, stereoFloat48, encode(stereoFloat48, samples), 0);
        const Stereo frame = drainFrames(buffer, 1)[0];
        EXPECT_EQ(frame.left, c.expected) << c.value;
        if (!std::isnan(c.value)) {
            EXPECT_EQ(frame.right, -c.expected) << c.value;
        }
    }
}

TEST(MixBuffer, BothSourcesAreSummedAndClippedAtDrain) {
    MixBuffer buffer;
    const SampleFormat mic{1, 2, 48000, false};
    mix(buffer, stereoFloat48,
        packetOf(stereoFloat48, 100, [](auto, int ch) { return ch == 0 ? 0.75 : -0.75; }), 0);
    // The mono packet covers frames 25 to 74 of the stereo one, and the checks sit on both sides
    // of each edge to catch a shift by one frame. On the right, -0.75 + 0.5 gives -0.25.
    mix(buffer, mic, packetOf(mic, 50, [](auto, int) { return 0.5; }), 25);
    const std::vector<Stereo> frames = drainFrames(buffer, 100);
    EXPECT_EQ(frames[0], (Stereo{pcm(0.75), pcm(-0.75)}));
    EXPECT_EQ(frames[24], (Stereo{pcm(0.75), pcm(-0.75)}));
    EXPECT_EQ(frames[25], (Stereo{32767, pcm(-0.25)}));  // 1.25 clipped
    EXPECT_EQ(frames[74], (Stereo{32767, pcm(-0.25)}));
    EXPECT_EQ(frames[75], (Stereo{pcm(0.75), pcm(-0.75)}));
}

TEST(MixBuffer, Resampling44100LinearlyInterpolates) {
    // A ramp: source frame i holds i / 1000, so every output frame k must hold
    // the ramp's value at source position k × 44 100 / 48 000.
    const SampleFormat mic{1, 4, 44100, true};
    MixBuffer buffer;
    mix(buffer, mic, packetOf(mic, 441, [](auto i, int) { return i / 1000.0; }), 0);
    const std::vector<Stereo> frames = drainFrames(buffer, 481);
    for (int k = 0; k < 480; ++k) {
        // Output frame 479 falls at source position 440.08, past the last source frame, so it
        // holds frame 440; hence the limit. The tolerance of just over 1 covers the truncation to
        // 16 bits.
        const double position = std::min(k * 44100.0 / 48000.0, 440.0);
        EXPECT_NEAR(frames[k].left, position / 1000.0 * 32767, 1.01) << k;
    }
    EXPECT_EQ(frames[480], (Stereo{0, 0}));  // exactly 480 output frames
}

TEST(MixBuffer, ResampledSineStaysASine) {
    // A 1 kHz tone from a 44.1 kHz microphone, in 10 ms packets placed back to back.
    const SampleFormat mic{1, 2, 44100, false};
    MixBuffer buffer;
    std::int64_t nextPos = -1;
    for (int packet = 0; packet < 20; ++packet) {
        const std::int64_t time = packet * 100'000;  // 10 ms each
        // The time stamps match the expected positions, so packet p lands at p × 480. The sine's
        // phase runs on over packet × 441 + i, so a gap or overlap between packets would break the
        // curve.
        const std::int64_t pos = placePacket(nextPos, time, time + 100'000, 441, 44100, false);
        mix(buffer, mic,
            packetOf(mic, 441,
                     [&](auto i, int) {
                         return 0.5 * std::sin(2 * std::numbers::pi * 1000 * (packet * 441 + i) /
                                               44100.0);
                     }),
            pos);
    }
    const std::vector<Stereo> frames = drainFrames(buffer, 9600);
    for (int k = 0; k < 9599; ++k) {
        const double expected = 0.5 * std::sin(2 * std::numbers::pi * 1000 * k / 48000.0) * 32767;
        // Linear interpolation stays within 0.2 %; the last output frame of a
        // packet cannot look into the next packet and holds its last sample.
        const double tolerance = k % 480 == 479 ? 250 : 60;
        // Between samples, linear interpolation of this tone is off by at most about 42 units. A
        // packet's last output frame lies 0.08 source frames past its last sample, where the
        // steepest slope adds up to about 190, hence the wider limit of 250.
        ASSERT_NEAR(frames[k].left, expected, tolerance) << k;
    }
}

TEST(MixBuffer, WindowOfWritableFrames) {
    // A frame lands if its position is at or after the read position and less than 96000 frames
    // ahead of it; the rest of the packet is dropped. With 50000 frames drained the limit is
    // 146000, so a packet at 145990 keeps its first ten frames.
    const struct {
        const char* name;
        std::int64_t drainedFirst;  // frames drained before the packet is mixed
        std::int64_t pos;
        std::int64_t frames;
        std::int64_t firstWritten;  // absolute position of the first frame that lands, −1: none
        std::int64_t lastWritten;
    } cases[] = {
        {"partly before time zero", 0, -10, 30, 0, 19},
        {"entirely before time zero", 0, -30, 30, -1, -1},
        {"partly drained already", 100, 90, 20, 100, 109},
        {"entirely drained already", 100, 50, 20, -1, -1},
        {"ends at the 2 s limit", 0, 95990, 20, 95990, 95999},
        {"beyond 2 s ahead is lost", 0, 96000, 480, -1, -1},
        {"2 s ahead of a later read position", 50000, 145990, 20, 145990, 145999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MixBuffer buffer;
        drainFrames(buffer, c.drainedFirst);
        mix(buffer, stereoFloat48, packetOf(stereoFloat48, c.frames, [](auto, int) { return 0.5; }),
            c.pos);
        // This reads the whole writable window, so a frame written to a wrong place within it is
        // noticed too.
        const std::vector<Stereo> frames = drainFrames(buffer, 96000);
        for (std::int64_t i = 0; i < 96000; ++i) {
            const std::int64_t k = c.drainedFirst + i;
            const bool written = c.firstWritten >= 0 && k >= c.firstWritten && k <= c.lastWritten;
            ASSERT_EQ(frames[i].left, written ? pcm(0.5) : 0) << "frame " << k;
        }
        EXPECT_LE(buffer.capacity(), mixMaxFrames);
    }
}

TEST(MixBuffer, NoSourceDrainsSilenceAndAdvances) {
    MixBuffer buffer;
    const std::vector<Stereo> frames = drainFrames(buffer, 4800);
    EXPECT_EQ(std::count(frames.begin(), frames.end(), Stereo{0, 0}), 4800);
    EXPECT_EQ(buffer.readPos(), 4800);
    // Draining alone allocates no ring, yet time still moves on. Counts of zero or less return
    // nothing and leave the read position where it was.
    EXPECT_EQ(buffer.capacity(), 0);
    EXPECT_TRUE(drain(buffer, 0).empty());
    EXPECT_TRUE(drain(buffer, -5).empty());
    EXPECT_EQ(buffer.readPos(), 4800);
}

TEST(MixBuffer, DrainClearsWhatItRead) {
    MixBuffer buffer;
    mix(buffer, stereoFloat48, packetOf(stereoFloat48, 12000, [](auto, int) { return 0.5; }), 0);
    drainFrames(buffer, 12000);
    // The same slots, one lap later, must not still hold the first packet.
    const std::vector<Stereo> frames = drainFrames(buffer, 12000);
    EXPECT_EQ(std::count(frames.begin(), frames.end(), Stereo{0, 0}), 12000);
}

TEST(MixBuffer, RingGrowth) {
    // The first write makes room for at least 12000 frames, or for its offset + 1 if that is more.
    // Later growth takes the larger of twice the capacity and the frames needed, up to 96000: from
    // 12000, offset 20000 gives 24000 and offset 30000 gives 30001, while twice 48001 is cut to
    // 96000.
    const struct {
        const char* name;
        std::int64_t firstOffset;   // a first write at readPos + offset sets the capacity
        std::int64_t secondOffset;  // then a write this far ahead
        std::int64_t capacityAfterFirst;
        std::int64_t capacityAfterSecond;
    } cases[] = {
        {"first write", 0, 0, 12000, 12000},
        {"first write far ahead", 30000, 30000, 30001, 30001},
        {"doubling covers", 0, 20000, 12000, 24000},
        {"doubling does not cover", 0, 30000, 12000, 30001},
        {"from 48 001 straight to 96 000", 48000, 48001, 48001, 96000},
        {"never beyond 2 s", 0, 95999, 12000, 96000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MixBuffer buffer;
        drainFrames(buffer, 777);  // growth counts from the read position
        mix(buffer, stereoFloat48, encode(stereoFloat48, {0.25, 0.25}), 777 + c.firstOffset);
        EXPECT_EQ(buffer.capacity(), c.capacityAfterFirst);
        mix(buffer, stereoFloat48, encode(stereoFloat48, {0.5, 0.5}), 777 + c.secondOffset);
        EXPECT_EQ(buffer.capacity(), c.capacityAfterSecond);
        // Growing keeps what was already mixed in place.
        const std::vector<Stereo> frames = drainFrames(buffer, 96000);
        // With equal offsets both writes hit the same frame and add up to 0.25 + 0.5 = 0.75,
        // leaving one sounding frame among the 96000 drained; otherwise there are two.
        const std::int16_t first = c.firstOffset == c.secondOffset ? pcm(0.75) : pcm(0.25);
        EXPECT_EQ(frames[c.firstOffset].left, first);
        EXPECT_EQ(frames[c.secondOffset].left, c.firstOffset == c.secondOffset ? first : pcm(0.5));
        EXPECT_EQ(std::count(frames.begin(), frames.end(), Stereo{0, 0}),
                  c.firstOffset == c.secondOffset ? 95999 : 95998);
    }
}

TEST(MixBuffer, GrowingKeepsLiveFramesAcrossTheWrap) {
    // Stream 48 kHz packets while draining in 1024-frame blocks; a packet
    // placed far ahead forces growth while live frames straddle the ring's end.
    MixBuffer buffer;
    std::vector<Stereo> all;
    // Counts the frames drained so far, which is also the buffer's read position.
    std::int64_t written = 0;
    for (int packet = 0; packet < 60; ++packet) {
        mix(buffer, stereoFloat48,
            packetOf(stereoFloat48, 480,
                     [&](auto i, int) { return ((packet * 480 + i) % 200) / 1000.0; }),
            packet * 480);
        // By now 16384 frames are drained and 19680 mixed, so 3296 frames must survive the growth
        // from 12000 to 40001. The extra frame lands at 56384, beyond the 26624 frames drained in
        // the end, so it never shows up in the comparison.
        if (packet == 40) {
            mix(buffer, stereoFloat48, encode(stereoFloat48, {0.5, 0.5}), buffer.readPos() + 40000);
        }
        // Draining stays at least 2000 frames behind the newest packet, so there are live frames
        // in the ring when it has to grow.
        while (written + 1024 <= packet * 480 + 480 - 2000) {
            for (const Stereo& frame : drainFrames(buffer, 1024)) {
                all.push_back(frame);
            }
            written += 1024;
        }
    }
    // Guards against a loop that passes by comparing too little: the frames that were live during
    // the growth end at 19679, so 20000 takes in all of them.
    ASSERT_GT(written, 20000);
    for (std::int64_t k = 0; k < written; ++k) {
        ASSERT_EQ(all[k].left, pcm((k % 200) / 1000.0)) << k;
    }
}

}  // namespace
}  // namespace zelk
