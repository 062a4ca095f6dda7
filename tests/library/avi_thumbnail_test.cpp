/*
 * Checks how the first JPEG frame of an AVI is found for use as a thumbnail. Some tests build byte
 * strings by hand with chunk() and fakeJpeg(), so that the size field can contradict the data;
 * others write files with AviWriter and read them back, whole or cut short. Both ways end in
 * readAviThumbnailJpeg(), which must leave the output empty when it finds nothing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "encoders/avi_writer.h"
#include "library/avi_thumbnail.h"
#include "tests/support/buffer_source.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

// A JPEG-shaped payload: start-of-image, filler, end-of-image.
std::vector<std::uint8_t> fakeJpeg(std::size_t size, std::uint8_t fill) {
    // The size must be at least 4, so that the two-byte markers at either end fit without
    // overlapping.
    std::vector<std::uint8_t> bytes(size, fill);
    bytes[0] = 0xFF;
    bytes[1] = 0xD8;
    bytes[size - 2] = 0xFF;
    bytes[size - 1] = 0xD9;
    return bytes;
}

// The declared size is independent of the data, which lets a case claim more or less than is
// there. No pad byte is added after odd data.
std::vector<std::uint8_t> chunk(const char* id, std::uint32_t declared,
                                const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> bytes(id, id + 4);
    for (int i = 0; i < 4; ++i) {
        // The size is little-endian: 100 becomes 64 00 00 00 in hex.
        bytes.push_back(static_cast<std::uint8_t>(declared >> (8 * i)));
    }
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a,
                                    const std::vector<std::uint8_t>& b) {
    // The left operand is taken by value, so a chain of + builds a new buffer and leaves the named
    // vectors unchanged.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bool readFrom(const std::vector<std::uint8_t>& file, std::vector<std::uint8_t>& jpeg) {
    test::BufferSource source(std::string(file.begin(), file.end()));
    const bool found = readAviThumbnailJpeg(source, file.size(), jpeg);
    // Checked for each input, so a declared size that runs past the file must be rejected before
    // any read relies on it.
    EXPECT_EQ(source.readsPastEnd, 0);
    return found;
}

// Offsets point at the payload, past the 4-byte id and the 4-byte size: 50 bytes of junk give 50 +
// 8 = 58. A frame without the JPEG start marker is passed over, so 8 + 4 bytes of it and the next
// chunk's 8 give 20. Once id and marker match, a bad size ends the search, even if a good chunk
// follows.
TEST(AviThumbnailScan, FindsTheFirstJpegChunkInTheHead) {
    const std::vector<std::uint8_t> jpeg = fakeJpeg(100, 0x11);
    const std::vector<std::uint8_t> junk(50, 0x30);
    const struct {
        const char* what;
        std::vector<std::uint8_t> file;
        bool found;
        std::uint64_t offset;
    } cases[] = {
        {"chunk at 0", chunk("00dc", 100, jpeg), true, 8},
        {"after junk", junk + chunk("00dc", 100, jpeg), true, 58},
        {"first of two", junk + chunk("00dc", 100, jpeg) + chunk("00dc", 100, fakeJpeg(100, 2)),
         true, 58},
        {"a non-JPEG frame is passed over",
         chunk("00dc", 4, {1, 2, 3, 4}) + chunk("00dc", 100, jpeg), true, 20},
        {"size 0", chunk("00dc", 0, jpeg), false, 0},
        {"size above 4 MiB", chunk("00dc", kThumbnailFrameLimit + 1, jpeg), false, 0},
        {"size past the end of the file", chunk("00dc", 101, jpeg), false, 0},
        {"0xFFFFFFFF", chunk("00dc", 0xFFFFFFFF, jpeg), false, 0},
        {"the first match decides", chunk("00dc", 0, jpeg) + chunk("00dc", 100, jpeg), false, 0},
        {"other ids", chunk("01wb", 100, jpeg) + chunk("00db", 100, jpeg), false, 0},
        {"beyond 4096 bytes", std::vector<std::uint8_t>(4090, 0) + chunk("00dc", 100, jpeg), false,
         0},
        {"too short", chunk("00dc", 2, {0xFF}), false, 0},
        {"empty", {}, false, 0},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> out;
        EXPECT_EQ(readFrom(c.file, out), c.found) << c.what;
        if (c.found) {
            EXPECT_EQ(out, jpeg) << c.what;
            const auto location = findFirstJpegFrame(c.file.data(), c.file.size());
            ASSERT_TRUE(location.has_value());
            EXPECT_EQ(location->offset, c.offset) << c.what;
        } else {
            EXPECT_TRUE(out.empty()) << c.what;
        }
    }
}

TEST(AviThumbnailScan, ScanStopsTenBytesBeforeTheEndOfTheHead) {
    // Offsets i are tried while i + 10 is below the count read: a chunk at
    // 4086 is not seen although its SOI bytes (4094, 4095) are in the head.
    for (const std::size_t at : {4085u, 4086u, 4088u}) {
        // The smallest file is 4085 + 8 + 100 = 4193 bytes, so the fixed count of 4096 below stays
        // inside the buffer.
        std::vector<std::uint8_t> file(at, 0);
        file = file + chunk("00dc", 100, fakeJpeg(100, 0));
        // 4085 + 10 = 4095 is below 4096 and is tried; 4086 + 10 = 4096 is not.
        EXPECT_EQ(findFirstJpegFrame(file.data(), 4096).has_value(), at == 4085) << at;
    }
}

// Writes a finished AVI and returns its bytes. The optional sound chunk goes in ahead of the
// frames, to move the first frame further into the file; without sound, audioBytesFirst has no
// effect.
std::vector<std::uint8_t> writeAvi(const std::wstring& path, bool sound,
                                   const std::vector<std::vector<std::uint8_t>>& frames,
                                   std::size_t audioBytesFirst) {
    AviWriter writer;
    writer.open(path, 64, 36, 15, sound);
    if (sound && audioBytesFirst > 0) {
        std::vector<std::uint8_t> pcm(audioBytesFirst, 0);
        writer.writeChunk("01wb", pcm.data(), static_cast<std::uint32_t>(pcm.size()));
    }
    for (const auto& frame : frames) {
        writer.writeChunk("00dc", frame.data(), static_cast<std::uint32_t>(frame.size()));
        // The frames are counted here by hand, before finish() completes the file.
        ++writer.videoFrames;
    }
    writer.finish();
    const std::string bytes = test::readFile(path);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

TEST(AviThumbnailScan, ReadsTheFirstFrameOfOurOwnAvis) {
    test::TempFolder folder;
    const std::vector<std::uint8_t> first = fakeJpeg(3001, 0x21);  // odd: the chunk gets a pad byte
    const std::vector<std::uint8_t> second = fakeJpeg(2000, 0x42);
    // A leading sound chunk moves the frame by its 8 header bytes plus its data: 3208 bytes in the
    // third case, where the frame is still found, and 4008 in the fourth, where it falls outside
    // the scanned head.
    const struct {
        const char* what;
        bool sound;
        std::size_t audioFirst;
        bool found;
    } cases[] = {
        {"silent", false, 0, true},
        {"with sound", true, 0, true},
        {"sound chunk first", true, 3200, true},
        {"a sound chunk pushes the frame past 4096 bytes", true, 4000, false},
    };
    for (const auto& c : cases) {
        const std::wstring path = folder.file(L"Зелк 2025-01-31 14-05-09.avi");
        writeAvi(path, c.sound, {first, second}, c.audioFirst);
        // The file is closed at the end of each round, before the next round writes the same path
        // again.
        std::unique_ptr<CheckedFile> file = openReadOnly(path);
        ASSERT_TRUE(file) << c.what;
        std::uint64_t size = 0;
        ASSERT_TRUE(file->size(size));
        std::vector<std::uint8_t> jpeg;
        EXPECT_EQ(readAviThumbnailJpeg(*file, size, jpeg), c.found) << c.what;
        if (c.found) {
            EXPECT_EQ(jpeg, first) << c.what;
        }
    }
    EXPECT_EQ(openReadOnly(folder.file(L"missing.avi")), nullptr);
}

TEST(AviThumbnailScan, ATruncatedRecordingGivesNoThumbnail) {
    test::TempFolder folder;
    const std::wstring path = folder.file(L"Зелк.avi");
    std::vector<std::uint8_t> bytes = writeAvi(path, false, {fakeJpeg(3000, 0x21)}, 0);
    // The process died in the middle of the first frame.
    bytes.resize(kAviHeaderBytes + 8 + 1000);
    std::vector<std::uint8_t> jpeg;
    EXPECT_FALSE(readFrom(bytes, jpeg));
    EXPECT_TRUE(jpeg.empty());
}

}  // namespace
}  // namespace zelk
