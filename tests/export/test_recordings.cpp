/*
 * Produces short recordings for the export tests with the program's own writers, and helps to
 * inspect what an export left behind. writeTestRecording paints each frame into one reused buffer,
 * encodes it, and then mixes and writes the sound up to the end of that frame, so picture and
 * sound advance together. The AVI and MP4 branches share the painting and the tone but divide the
 * sound differently. The other functions read a finished file's box order and a folder's entries.
 */
#include "tests/export/test_recordings.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "base/audio_format.h"
#include "base/frame_buffer.h"
#include "base/mix_buffer.h"
#include "encoders/avi_writer.h"
#include "encoders/jpeg_encoder.h"
#include "encoders/jpeg_frames.h"
#include "encoders/mp4_writer.h"
#include "tests/support/temp_folder.h"

namespace zelk::test {

namespace {

// Times for the MP4 writer are in units of 100 ns.
constexpr std::int64_t kSecond = 10'000'000;

// The white bar is 12 pixels wide, moves 6 per frame and wraps: at width 320, frame 54 starts it
// at 324 % 320 = 4. The grain is 0 to 63, so the channels stay below 203, 124 and 213 and never
// wrap around in 8 bits.
void paint(FrameBuffer frame, std::int32_t n, std::mt19937& random) {
    const std::int32_t bar = (n * 6) % frame.width;
    for (std::int32_t y = 0; y < frame.height; ++y) {
        std::uint8_t* row = frame.row(y);
        for (std::int32_t x = 0; x < frame.width; ++x) {
            std::uint8_t* p = row + 3 * x;
            const bool white = x >= bar && x < bar + 12;
            const std::uint8_t grain = static_cast<std::uint8_t>(random() & 0x3F);
            p[0] = white ? 255 : static_cast<std::uint8_t>(40 + grain + (y * 100) / frame.height);
            p[1] = white ? 255 : static_cast<std::uint8_t>(60 + grain);
            p[2] = white ? 255 : static_cast<std::uint8_t>(30 + grain + (x * 120) / frame.width);
        }
    }
}

// The phase comes from the absolute sample position, so consecutive calls join into one continuous
// 440 Hz tone without a jump at the seams. Both channels carry the same value.
void mixTone(MixBuffer& mix, std::int64_t from, std::int64_t count) {
    std::vector<float> packet(static_cast<std::size_t>(count) * 2);
    for (std::int64_t i = 0; i < count; ++i) {
        const float s =
            0.4f * std::sin(2.0f * 3.14159265f * 440.0f * static_cast<float>(from + i) / 48'000.0f);
        packet[2 * i] = s;
        packet[2 * i + 1] = s;
    }
    mix.mixPacket(SampleFormat{2, 4, 48'000, true}, packet.data(), count, from);
}

}  // namespace

void writeTestRecording(const std::wstring& path, const TestRecording& recording) {
    FrameStorage storage(recording.width, recording.height);
    // A fixed seed gives the same grain on every run, so file sizes and bit rates can be compared
    // between runs.
    std::mt19937 random(7);
    MixBuffer mix;
    std::int64_t mixed = 0;
    const std::int64_t frames = static_cast<std::int64_t>(recording.seconds) * recording.fps;

    if (!recording.mp4) {
        AviWriter writer;
        writer.open(path, recording.width, recording.height, recording.fps, recording.sound);
        for (std::int64_t n = 0; n < frames; ++n) {
            paint(storage.view(), static_cast<std::int32_t>(n), random);
            std::int32_t repeat = 1;
            writeJpegFrames(storage.view().bits, recording.width, recording.height,
                            kJpegQualityRecording, FrameSink{repeat, writer});
            if (recording.sound) {
                // Computed from the frame number and not added up, so rounding cannot build up: at
                // 7 fps seven frames end at exactly 48000 samples, while adding 6857 seven times
                // would give 47999.
                const std::int64_t target = (n + 1) * 48'000 / recording.fps;
                mixTone(mix, mixed, target - mixed);
                mixed = target;
                writer.writeAudioUntil(mix, target);
            }
        }
        writer.finish();
        return;
    }

    std::unique_ptr<Mp4Writer> writer = createMp4Writer();
    createSinkWriter(*writer, path, recording.width, recording.height, recording.fps,
                     recording.sound, false);
    for (std::int64_t n = 0; n < frames; ++n) {
        const std::int64_t time = n * kSecond / recording.fps;
        // The duration is taken as the distance to the next frame's start. At 15 fps the first
        // frame lasts 666666 units and the second 666667, and no gap opens between them.
        const std::int64_t end = (n + 1) * kSecond / recording.fps;
        paint(storage.view(), static_cast<std::int32_t>(n), random);
        writeVideoSample(*writer, storage.view(), time, end - time);
        if (recording.sound) {
            const std::int64_t target = (n + 1) * 48'000 / recording.fps;
            // Sound goes out in whole blocks of 1024 samples, and the rest waits for the next
            // frame: 3200 samples at 15 fps give three blocks and leave 128. Less than one block
            // may remain unwritten at the end, 512 samples for a 4-second recording.
            while (target - mixed >= 1024) {
                const std::int64_t at = mixed * kSecond / 48'000;
                const std::int64_t until = (mixed + 1024) * kSecond / 48'000;
                mixTone(mix, mixed, 1024);
                writeAudioBlock(*writer, at, until - at, 1024, mix, nullptr);
                mixed += 1024;
            }
        }
    }
    finalizeMp4(*writer);
}

BoxOrder topLevelBoxes(const std::wstring& path) {
    const std::string bytes = readFile(path);
    BoxOrder order;
    std::uint64_t offset = 0;
    while (offset + 8 <= bytes.size()) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
        // A box starts with a big-endian 32-bit size, which includes the header, and a four-letter
        // type. A size of 1 means that a 64-bit size follows the type, and 0 means that the box
        // runs to the end of the file.
        std::uint64_t size = (std::uint64_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
        const std::string type(bytes.data() + offset + 4, 4);
        if (size == 1 && offset + 16 <= bytes.size()) {
            size = 0;
            for (int i = 8; i < 16; ++i) {
                size = (size << 8) | p[i];
            }
        } else if (size == 0) {
            size = bytes.size() - offset;
        }
        if (type == "moov" && order.moov < 0) {
            order.moov = static_cast<std::int64_t>(offset);
        }
        if (type == "mdat" && order.mdat < 0) {
            order.mdat = static_cast<std::int64_t>(offset);
        }
        // No box is smaller than its 8-byte header. Stopping here keeps a damaged size of 0 from
        // holding the loop at the same offset for ever.
        if (size < 8) {
            break;
        }
        offset += size;
    }
    return order;
}

std::vector<std::wstring> filesInFolder(const std::wstring& folder) {
    std::vector<std::wstring> names;
    for (const auto& entry : std::filesystem::directory_iterator(toPath(folder))) {
        names.push_back(fromPath(entry.path().filename()));
    }
    // The directory iterator promises no order, and callers compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace zelk::test
