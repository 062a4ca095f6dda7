/*
 * Drives AviWriter and the file stream beneath it against real files on Windows, then reads the
 * results back through test::readAvi or byte for byte. Chunks go in through writeChunk while the
 * test itself advances the writer's public frame counters, and the headers left by checkpoint and
 * finish must agree with those counters. Some files are opened a second time while the writer
 * still holds them, so the sharing mode is tested as well.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/failure.h"
#include "base/text.h"
#include "base/unique_handle_win32.h"
#include "encoders/avi_writer.h"
#include "encoders/file_stream.h"
#include "tests/support/avi_reader.h"
#include "tests/support/failure_of.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the file through a handle of its own while the writer may still hold
// it open, as the gallery does.
Bytes readShared(const std::wstring& path) {
    // FILE_SHARE_WRITE is required here: the writer's handle may already have write access, and
    // Windows refuses a second open whose sharing mode does not allow for it.
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    Bytes bytes;
    if (!file) {
        return bytes;
    }
    LARGE_INTEGER size{};
    GetFileSizeEx(file.get(), &size);
    bytes.resize(static_cast<std::size_t>(size.QuadPart));
    DWORD got = 0;
    if (!bytes.empty() &&
        !ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr)) {
        bytes.clear();
    }
    // Cuts the buffer to what ReadFile delivered, in case that was less than the size asked for
    // above.
    bytes.resize(got);
    return bytes;
}

// Makes repeatable bytes that depend on the seed, so that chunks can be told apart when compared.
// Values wrap at 256: index 20 with seed 9 gives 269, stored as 13. The size must be at least 2,
// because the JPEG start marker overwrites the first two bytes.
Bytes pseudoJpeg(std::size_t size, int seed) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) {
        b[i] = static_cast<std::uint8_t>(i * 13 + seed);
    }
    b[0] = 0xFF;
    b[1] = 0xD8;
    return b;
}

using test::failureOf;

// Both ways of checkpointing: on the writer's thread, and through a handle of
// the committer's own (its header write must leave the stream's file pointer
// where the stream's next chunk goes).
TEST(AviWriterWin32, CrtStreamWritesCheckpointsAndFinishes) {
    for (const bool background : {false, true}) {
        SCOPED_TRACE(background ? "background commits" : "commits on the writer's thread");
        test::TempFolder folder;
        const std::wstring path = folder.file(L"Зелк 2024-05-01 10-00-00 — резерв.avi");
        AviWriter writer;
        writer.commitInBackground(background);
        writer.open(path, 640, 360, 2, true);
        const std::vector<std::uint8_t> silence(4 * 24'000, 0);
        for (int frame = 0; frame < 6; ++frame) {
            writer.writeChunk("01wb", silence.data(), static_cast<std::uint32_t>(silence.size()));
            // The chunk holds 96'000 bytes in sample frames of 4 bytes, so the counter moves by
            // 24'000; six rounds give the 144'000 checked below.
            writer.audioFrames += 24'000;
            const Bytes jpeg = pseudoJpeg(30'001 + frame * 1'000, frame);  // odd lengths
            writer.writeChunk("00dc", jpeg.data(), static_cast<std::uint32_t>(jpeg.size()));
            ++writer.videoFrames;
        }
        EXPECT_GT(writer.position(), 324u + 6 * 30'000u);
        writer.checkpoint();
        if (background) {
            writer.flush();  // waits for the committer
        }

        const test::ReadAvi checkpointed = test::readAvi(readShared(path));
        ASSERT_EQ(checkpointed.error, "");
        // The index is written only at finish, so the checkpointed file carries 0x100 and the
        // finished one below 0x110.
        EXPECT_EQ(checkpointed.flags, 0x100u);
        EXPECT_FALSE(checkpointed.hasIndex);
        EXPECT_EQ(checkpointed.totalFrames, 6u);
        EXPECT_EQ(checkpointed.audioLength, 144'000u);
        EXPECT_EQ(checkpointed.count("00dc"), 6u);

        const Bytes jpeg = pseudoJpeg(777, 9);
        writer.writeChunk("00dc", jpeg.data(), 777);
        ++writer.videoFrames;
        writer.flush();
        writer.finish();
        EXPECT_FALSE(writer.isOpen());

        const Bytes bytes = readShared(path);
        const test::ReadAvi finished = test::readAvi(bytes);
        ASSERT_EQ(finished.error, "");
        // The size field of a RIFF file leaves out its own 4 bytes and the 4 bytes of the tag
        // before it.
        EXPECT_EQ(finished.riffSize, bytes.size() - 8);
        EXPECT_EQ(finished.flags, 0x110u);
        EXPECT_EQ(finished.totalFrames, 7u);
        // Six audio and seven video chunks make 13 entries, in the order of the chunks themselves.
        // Their offsets count from moviPos and not from the start of the file.
        ASSERT_EQ(finished.index.size(), 13u);
        for (std::size_t i = 0; i < finished.index.size(); ++i) {
            EXPECT_EQ(finished.index[i].offset, finished.chunks[i].fileOffset - finished.moviPos);
            EXPECT_EQ(finished.index[i].length, finished.chunks[i].length);
        }
        // The last frame's data is in place byte for byte.
        const std::uint32_t data = finished.chunks.back().fileOffset + 8;
        EXPECT_EQ(Bytes(bytes.begin() + data, bytes.begin() + data + 777), jpeg);
    }
}

TEST(AviWriterWin32, StreamPositionsAndPatchesAreByteExact) {
    test::TempFolder folder;
    const std::wstring path = folder.file(L"stream.bin");
    auto stream = openFileStream(path);
    ASSERT_NE(stream, nullptr);
    const char text[] = "0123456789";
    EXPECT_EQ(stream->write(text, 10), 10u);
    std::uint64_t position = 0;
    ASSERT_TRUE(stream->getPosition(position));
    EXPECT_EQ(position, 10u);
    ASSERT_TRUE(stream->setPosition(3));
    // Overwrites the digits 3 and 4 in place and must leave the rest alone, which gives
    // 012ab56789; the write at 10 then adds the mark at the end.
    EXPECT_EQ(stream->write("ab", 2), 2u);
    ASSERT_TRUE(stream->setPosition(10));
    EXPECT_EQ(stream->write("!", 1), 1u);
    EXPECT_TRUE(stream->flush());
    EXPECT_TRUE(stream->commit());
    EXPECT_TRUE(stream->close());
    EXPECT_EQ(test::readFile(path), "012ab56789!");
}

TEST(AviWriterWin32, OthersMayReadTheFileWhileItIsWritten) {
    test::TempFolder folder;
    const std::wstring path = folder.file(L"a.avi");
    AviWriter writer;
    writer.open(path, 320, 240, 15, false);
    // The CRT opens with read and write sharing: the gallery reads thumbnails
    // of the recording that is still being written.
    UniqueHandle other(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(other);
    writer.finish();
}

// The subfolder in the path does not exist, so open has to fail with its own message and leave the
// writer closed.
TEST(AviWriterWin32, MissingFolderGivesTheOpenMessage) {
    test::TempFolder folder;
    AviWriter writer;
    EXPECT_EQ(failureOf([&] { writer.open(folder.file(L"нет\\a.avi"), 320, 240, 15, false); }),
              kMessageAviOpen);
    EXPECT_FALSE(writer.isOpen());
}

}  // namespace
}  // namespace zelk
