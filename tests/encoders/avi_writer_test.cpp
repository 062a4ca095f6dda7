/*
 * Checks the AVI writer against in-memory disks: the bytes of its header, the chunks and index it
 * appends, and what remains when a write, seek, flush, commit or close fails. Each writer gets a
 * factory that hands out a MemoryStream over a shared MemoryDisk, so the test keeps hold of the
 * same disk, can limit it or make it fail, and can compare written, flushed and durable bytes.
 * Headers are compared with an image built from literal offsets, while finished or interrupted
 * files are mostly parsed back with readAvi. The order is open, then chunks, with frame counters
 * raised by whoever calls writeChunk directly, then optional checkpoints, then finish or close.
 */
#include "encoders/avi_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "base/audio_format.h"
#include "base/failure.h"
#include "base/mix_buffer.h"
#include "base/text.h"
#include "tests/support/avi_reader.h"
#include "tests/support/failure_of.h"
#include "tests/support/memory_stream.h"

namespace zelk {
namespace {

using test::MemoryDisk;
using test::MemoryStream;
using test::readAvi;
using test::ReadAvi;
using test::readU32;
using Bytes = std::vector<std::uint8_t>;

// ---------------------------------------------------------------------------
// The expected header, written out field by field from the format table.

struct ExpectedHeader {
    // The cases fill this struct by position, so the order of the fields is part of every table
    // row below; inserting one in the middle shifts the values after it.
    std::uint32_t width, height, fps;
    const char* codec;
    std::uint16_t bitCount;
    std::uint32_t frameBytes, microsPerFrame, maxBytesPerSecond;
    bool audio;
    // These are the fields that differ between a fresh, a streaming and a finished header. Lengths
    // count video frames and audio sample frames, not bytes, while riffSize and moviSize are byte
    // counts that leave out the eight bytes of their own code and size field.
    std::uint32_t riffSize, flags, totalFrames, videoLength, audioLength, moviSize;
};

// Stores the value low byte first, whatever the byte order of the host. There is no bounds check,
// so at + 3 must lie inside the buffer.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}
void put16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// Copies exactly four characters without the terminator, so shorter codes have to be filled up
// with a space, as in "AVI ".
void putCode(Bytes& b, std::size_t at, const char* code) {
    std::memcpy(&b[at], code, 4);
}

// Builds the image from fixed offsets and shares no code with the writer, so a wrong offset there
// cannot cancel itself out here. List and chunk sizes follow from the offsets: the header list's
// payload starts at 20 and ends at 212, giving 192, or at 312 with the audio stream, giving 292.
Bytes expectedHeader(const ExpectedHeader& e) {
    // The buffer starts zeroed, so each byte not set below is also asserted to be zero in the real
    // header.
    Bytes b(e.audio ? 324 : 224, 0);
    putCode(b, 0, "RIFF");
    put32(b, 4, e.riffSize);
    putCode(b, 8, "AVI ");
    putCode(b, 12, "LIST");
    put32(b, 16, e.audio ? 292 : 192);
    putCode(b, 20, "hdrl");
    putCode(b, 24, "avih");
    put32(b, 28, 56);
    put32(b, 32, e.microsPerFrame);
    put32(b, 36, e.maxBytesPerSecond);
    put32(b, 40, 0);
    put32(b, 44, e.flags);
    put32(b, 48, e.totalFrames);
    put32(b, 52, 0);
    put32(b, 56, e.audio ? 2 : 1);
    put32(b, 60, e.frameBytes);
    put32(b, 64, e.width);
    put32(b, 68, e.height);
    putCode(b, 88, "LIST");
    // The video stream list runs from its type code at 96 to 212, which is 116 bytes: the type
    // code, a 56-byte stream header and a 40-byte format, the last two each with eight bytes of
    // code and size.
    put32(b, 92, 116);
    putCode(b, 96, "strl");
    putCode(b, 100, "strh");
    put32(b, 104, 56);
    putCode(b, 108, "vids");
    putCode(b, 112, e.codec);
    // Rate divided by scale is the frame rate, so a scale of 1 lets the rate hold fps directly and
    // the stream length count whole frames.
    put32(b, 128, 1);
    put32(b, 132, e.fps);
    put32(b, 140, e.videoLength);
    put32(b, 144, e.frameBytes);
    put32(b, 148, 0xFFFFFFFF);
    // The frame rectangle has only 16 bits for each side. That is why a width such as 70000 must
    // be refused by open instead of being cut to fit here.
    put16(b, 160, static_cast<std::uint16_t>(e.width));
    put16(b, 162, static_cast<std::uint16_t>(e.height));
    putCode(b, 164, "strf");
    put32(b, 168, 40);
    put32(b, 172, 40);
    put32(b, 176, e.width);
    put32(b, 180, e.height);
    put16(b, 184, 1);
    put16(b, 186, e.bitCount);
    putCode(b, 188, e.codec);
    put32(b, 192, e.frameBytes);
    std::size_t movi = 212;
    if (e.audio) {
        putCode(b, 212, "LIST");
        put32(b, 216, 92);
        putCode(b, 220, "strl");
        putCode(b, 224, "strh");
        put32(b, 228, 56);
        putCode(b, 232, "auds");
        // Scale 4 and rate 192000 give 48000 units per second, so one unit is a stereo 16-bit
        // sample frame of four bytes and audioLength counts such frames.
        put32(b, 252, 4);
        put32(b, 256, 192000);
        put32(b, 264, e.audioLength);
        put32(b, 268, 16384);
        put32(b, 272, 0xFFFFFFFF);
        put32(b, 276, 4);
        putCode(b, 288, "strf");
        put32(b, 292, 16);
        put16(b, 296, 1);
        put16(b, 298, 2);
        put32(b, 300, 48000);
        put32(b, 304, 192000);
        put16(b, 308, 4);
        put16(b, 310, 16);
        movi = 312;
    }
    putCode(b, movi, "LIST");
    // The size counts from the "movi" code onward, so a finished file without chunks has 4 here,
    // not 0.
    put32(b, movi + 4, e.moviSize);
    putCode(b, movi + 8, "movi");
    return b;
}

struct HeaderCase {
    const char* name;
    std::function<Bytes()> build;
    ExpectedHeader expected;
};

class AviHeaderTable : public ::testing::TestWithParam<HeaderCase> {};

// Sizes are compared first because the loop indexes both buffers by the expected length. The fatal
// assertion inside the loop stops at the first differing offset, which can then be looked up in
// expectedHeader.
TEST_P(AviHeaderTable, MatchesTheFormatByteForByte) {
    const HeaderCase& c = GetParam();
    const Bytes actual = c.build();
    const Bytes expected = expectedHeader(c.expected);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(actual[i], expected[i]) << "first difference at offset " << i;
    }
}

Bytes headerOfOpenWriter(bool audio) {
    auto disk = std::make_shared<MemoryDisk>();
    AviWriter writer([disk](const std::wstring&) { return std::make_unique<MemoryStream>(disk); });
    writer.open(L"a.avi", 1280, 720, 15, audio);
    // The bytes are copied into the return value before the local writer is destroyed. Its
    // destructor finishes the file, which would add an index and change the header, so the copy
    // shows the state right after open.
    return disk->bytes;
}

// The expected numbers are worked out by hand. For 1280 x 720 at 15 fps, a frame is 1280 * 720 * 3
// = 2764800 bytes, a second is 15 times that, 41472000, and audio adds 192000 to make 41664000.
// NV12 needs 12 bits a pixel, so 640 x 360 takes 345600 bytes. Microseconds are cut, not rounded:
// 1000000 / 60 gives 16666. The streaming headers carry 0xFFFFFFFF as both sizes.
INSTANTIATE_TEST_SUITE_P(
    Headers, AviHeaderTable,
    ::testing::Values(HeaderCase{"MjpegAtOpen",
                                 [] { return headerOfOpenWriter(false); },
                                 {1280, 720, 15, "MJPG", 24, 2764800, 66666, 41472000, false, 0,
                                  0x100, 0, 0, 0, 0}},
                      HeaderCase{"MjpegWithAudioAtOpen",
                                 [] { return headerOfOpenWriter(true); },
                                 {1280, 720, 15, "MJPG", 24, 2764800, 66666, 41664000, true, 0,
                                  0x100, 0, 0, 0, 0}},
                      HeaderCase{"MjpegFunction",
                                 [] { return aviFileHeader(1280, 720, 15, false); },
                                 {1280, 720, 15, "MJPG", 24, 2764800, 66666, 41472000, false, 0,
                                  0x100, 0, 0, 0, 0}},
                      HeaderCase{"StreamingNv12",
                                 [] { return streamingAviHeader(640, 360, 30, false); },
                                 {640, 360, 30, "NV12", 12, 345600, 33333, 10368000, false,
                                  0xFFFFFFFF, 0x100, 0, 0, 0, 0xFFFFFFFF}},
                      HeaderCase{"StreamingNv12WithAudio",
                                 [] { return streamingAviHeader(640, 360, 30, true); },
                                 {640, 360, 30, "NV12", 12, 345600, 33333, 10560000, true,
                                  0xFFFFFFFF, 0x100, 0, 0, 0, 0xFFFFFFFF}},
                      HeaderCase{"SixtyFpsRoundsMicrosecondsDown",
                                 [] { return aviFileHeader(1920, 1080, 60, true); },
                                 {1920, 1080, 60, "MJPG", 24, 6220800, 16666, 373440000, true, 0,
                                  0x100, 0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Writing through an injected stream.

class AviWriterTest : public ::testing::Test {
protected:
    // Points to the disk of the most recent open, because the factory below replaces it each time.
    // A test that needs an earlier file must copy the pointer before it opens the next, and
    // failure flags set before an open do not carry over.
    std::shared_ptr<MemoryDisk> disk = std::make_shared<MemoryDisk>();
    std::vector<std::wstring> openedPaths;
    bool refuseOpen = false;
    // Runs on the new disk before the stream over it is handed to the writer, which makes it the
    // place to inject a failure that has to hit the header write inside open.
    std::function<void(MemoryDisk&)> onOpen;
    // Declared last so that it is destroyed first: its destructor may still finish an open file,
    // and the factory captures this and uses the members above.
    AviWriter writer{[this](const std::wstring& path) -> std::unique_ptr<FileStream> {
        if (refuseOpen) {
            return nullptr;
        }
        openedPaths.push_back(path);
        disk = std::make_shared<MemoryDisk>();
        if (onOpen) {
            onOpen(*disk);
        }
        return std::make_unique<MemoryStream>(disk);
    }};

    // writeChunk does not count frames, so the caller raises videoFrames, from which the header
    // totals come. The increment follows the write, so a chunk that raises is not counted.
    void writeFrame(const Bytes& jpeg) {
        writer.writeChunk("00dc", jpeg.data(), static_cast<std::uint32_t>(jpeg.size()));
        ++writer.videoFrames;
    }
};

// Gives a reproducible pattern that depends on the seed and wraps at 256, for example 1, 8, 15,
// 22, 29 for size 5 and seed 1. It is not a real JPEG; the tests rely only on sizes and bytes.
Bytes fakeJpeg(std::size_t size, std::uint8_t seed) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) {
        b[i] = static_cast<std::uint8_t>(seed + i * 7);
    }
    return b;
}

using test::failureOf;

TEST_F(AviWriterTest, FileFinishedRightAfterOpenIsHeaderAndEmptyIndex) {
    for (const bool audio : {false, true}) {
        SCOPED_TRACE(audio ? "with audio" : "without audio");
        writer.open(L"empty.avi", 1280, 720, 15, audio);
        writer.finish();
        // This value also serves as the expected RIFF size: the file is the header plus an empty
        // eight-byte index, and the RIFF size leaves out the first eight bytes, so the two cancel.
        const std::uint32_t headerSize = audio ? 324 : 224;
        Bytes expected =
            expectedHeader({1280, 720, 15, "MJPG", 24, 2764800, 66666,
                            audio ? 41664000u : 41472000u, audio, headerSize, 0x110, 0, 0, 0, 4});
        expected.insert(expected.end(), {'i', 'd', 'x', '1', 0, 0, 0, 0});
        EXPECT_EQ(disk->bytes, expected);
        EXPECT_EQ(disk->durable, expected);
        EXPECT_TRUE(disk->closed);
        EXPECT_FALSE(writer.isOpen());
    }
}

// Uses a 5-byte and a 4-byte chunk so that padding shows in the offsets. The first takes 224 to
// 238 with its pad byte, the second ends at 250, and the index offsets count from the "movi" code
// at 220, giving 4 and 18.
TEST_F(AviWriterTest, OddChunkIsPaddedAndIndexedRelativeToMovi) {
    writer.open(L"odd.avi", 320, 240, 15, false);
    const Bytes odd = fakeJpeg(5, 1);
    const Bytes even = fakeJpeg(4, 9);
    writeFrame(odd);
    EXPECT_EQ(writer.position(), 224u + 8 + 5 + 1);
    writeFrame(even);
    writer.finish();

    const Bytes& f = disk->bytes;
    EXPECT_EQ(test::readCode(f, 224), "00dc");
    EXPECT_EQ(readU32(f, 228), 5u);
    EXPECT_EQ(Bytes(f.begin() + 232, f.begin() + 237), odd);
    EXPECT_EQ(f[237], 0) << "pad byte";
    EXPECT_EQ(test::readCode(f, 238), "00dc") << "next chunk 8 + 5 + 1 bytes later";
    EXPECT_EQ(readU32(f, 242), 4u);

    const ReadAvi avi = readAvi(f);
    ASSERT_EQ(avi.error, "");
    EXPECT_EQ(avi.riffSize, f.size() - 8);
    EXPECT_EQ(avi.moviSize, 250u - 220u) << "up to the end of the last chunk";
    // 0x110 is the interleaved flag 0x100 plus 0x10, which announces an index. The flag may only
    // appear once the index has really been written, so checkpointed files show 0x100 alone.
    EXPECT_EQ(avi.flags, 0x110u);
    EXPECT_EQ(avi.totalFrames, 2u);
    EXPECT_EQ(avi.videoLength, 2u);
    ASSERT_EQ(avi.index.size(), 2u);
    EXPECT_EQ(avi.index[0].id, "00dc");
    EXPECT_EQ(avi.index[0].flags, 0x10u);
    EXPECT_EQ(avi.index[0].offset, 4u) << "the first chunk follows \"movi\" directly";
    EXPECT_EQ(avi.index[0].length, 5u) << "the length without the pad byte";
    EXPECT_EQ(avi.index[1].offset, 18u);
    EXPECT_EQ(avi.index[1].length, 4u);
}

TEST_F(AviWriterTest, FirstChunkOfAFileWithAudioStartsAt324) {
    writer.open(L"a.avi", 320, 240, 15, true);
    // The position of the "movi" code, not of its list header at 312. Index offsets are measured
    // from here, which is why the first chunk has offset 4 in files with and without audio.
    EXPECT_EQ(writer.moviPos(), 320u);
    EXPECT_EQ(writer.position(), 324u);
    writeFrame(fakeJpeg(10, 3));
    writer.finish();
    const ReadAvi avi = readAvi(disk->bytes);
    ASSERT_EQ(avi.error, "");
    ASSERT_EQ(avi.chunks.size(), 1u);
    EXPECT_EQ(avi.chunks[0].fileOffset, 324u);
    EXPECT_EQ(avi.index[0].offset, 4u);
}

TEST_F(AviWriterTest, AudioIsDrainedInChunksOfAtMost4096Frames) {
    writer.open(L"a.avi", 320, 240, 15, true);
    MixBuffer mix;
    // A constant half-scale packet over the first 10 000 frames.
    std::vector<float> packet(10'000 * 2, 0.5f);
    mix.mixPacket(SampleFormat{2, 4, 48'000, true}, packet.data(), 10'000, 0);

    writer.writeAudioUntil(mix, 10'000);
    EXPECT_EQ(writer.audioFrames, 10'000u);
    EXPECT_EQ(mix.readPos(), 10'000);
    writer.writeAudioUntil(mix, 10'000);  // already there: nothing more
    // A target behind what has already been written must neither write a chunk nor move the
    // counter back; the four chunks counted below, three audio and one video, prove it.
    writer.writeAudioUntil(mix, 9'000);
    writeFrame(fakeJpeg(6, 0));
    writer.finish();

    const ReadAvi avi = readAvi(disk->bytes);
    ASSERT_EQ(avi.error, "");
    ASSERT_EQ(avi.chunks.size(), 4u);
    // 10000 frames split into 4096 + 4096 + 1808, at four bytes a frame. The remainder is written
    // as a short chunk and is not held back for the next call.
    const std::uint32_t lengths[] = {4096 * 4, 4096 * 4, 1808 * 4};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(avi.chunks[i].id, "01wb");
        EXPECT_EQ(avi.chunks[i].length, lengths[i]);
        EXPECT_EQ(avi.index[i].length, lengths[i]);
    }
    EXPECT_EQ(avi.audioLength, 10'000u);
    EXPECT_EQ(avi.videoLength, 1u);
    // 0.5 × 32767 truncated: 16383 in every sample of every chunk.
    for (int i = 0; i < 3; ++i) {
        const std::uint32_t data = avi.chunks[i].fileOffset + 8;
        for (std::uint32_t s = 0; s < lengths[i]; s += 2) {
            ASSERT_EQ(disk->bytes[data + s] | disk->bytes[data + s + 1] << 8, 16383)
                << i << " " << s;
        }
    }
}

TEST_F(AviWriterTest, CheckpointBeforeTheFirstVideoFrameChangesNothing) {
    writer.open(L"a.avi", 320, 240, 15, true);
    MixBuffer mix;
    writer.writeAudioUntil(mix, 3'200);
    const Bytes before = disk->bytes;
    // Audio alone does not make a checkpoint due: with videoFrames still 0 the call must return
    // before it patches, flushes or commits anything.
    writer.checkpoint();
    EXPECT_EQ(disk->bytes, before);
    EXPECT_EQ(disk->flushes, 0);
    EXPECT_EQ(disk->commits, 0);
}

// What a crash leaves: the durable bytes of the last checkpoint, possibly
// followed by whatever the buffered stream had written since.
TEST_F(AviWriterTest, CheckpointLeavesAPlayableFileWithoutIndex) {
    for (const bool audio : {false, true}) {
        SCOPED_TRACE(audio ? "with audio" : "without audio");
        writer.open(L"crash.avi", 320, 240, 15, audio);
        MixBuffer mix;
        const Bytes first = fakeJpeg(1001, 5);
        for (int frame = 1; frame <= 3; ++frame) {
            if (audio) {
                // At 15 fps one video frame spans 48000 / 15 = 3200 audio frames, which fits into
                // a single chunk. Nothing was ever mixed in, yet the audio still advances, so the
                // test can expect three chunks and 9600 frames.
                writer.writeAudioUntil(mix, frame * 3'200);
            }
            writeFrame(first);
        }
        writer.checkpoint();
        const Bytes checkpointed = disk->durable;
        ASSERT_EQ(checkpointed, disk->bytes);

        writeFrame(fakeJpeg(2000, 7));  // after the checkpoint, not yet durable
        EXPECT_EQ(disk->durable, checkpointed);

        // Reads both possible remains of a crash. The written bytes also hold the fourth frame,
        // but it lies beyond the sizes patched by the checkpoint, so the reader must report the
        // same three frames for both.
        for (const Bytes* crashed : {&disk->durable, &disk->bytes}) {
            const ReadAvi avi = readAvi(*crashed);
            ASSERT_EQ(avi.error, "");
            EXPECT_EQ(avi.riffSize, checkpointed.size() - 8);
            EXPECT_EQ(avi.moviSize, checkpointed.size() - avi.moviPos);
            EXPECT_EQ(avi.flags, 0x100u) << "no index, and the flags say so";
            EXPECT_FALSE(avi.hasIndex);
            EXPECT_EQ(avi.totalFrames, 3u);
            EXPECT_EQ(avi.videoLength, 3u);
            EXPECT_EQ(avi.count("00dc"), 3u);
            EXPECT_EQ(avi.audioLength, audio ? 9'600u : 0u);
            EXPECT_EQ(avi.count("01wb"), audio ? 3u : 0u);
        }
        // The chunk data itself is untouched by the patches.
        const ReadAvi avi = readAvi(checkpointed);
        // The last chunk is the one closest to the checkpoint's patching and would show a patch
        // that wrote at the wrong place. Eight bytes of code and length come before its data.
        const std::uint32_t data = avi.chunks.back().fileOffset + 8;
        EXPECT_EQ(Bytes(checkpointed.begin() + data, checkpointed.begin() + data + 1001), first);

        writer.finish();
        const ReadAvi finished = readAvi(disk->bytes);
        ASSERT_EQ(finished.error, "");
        EXPECT_EQ(finished.totalFrames, 4u);
        EXPECT_EQ(finished.flags, 0x110u);
        EXPECT_EQ(finished.index.size(), finished.chunks.size());
    }
}

TEST_F(AviWriterTest, IndexMatchesEveryChunkInWritingOrder) {
    writer.open(L"a.avi", 320, 240, 30, true);
    MixBuffer mix;
    for (int frame = 0; frame < 40; ++frame) {
        writer.writeAudioUntil(mix, (frame + 1) * 1'600);
        writeFrame(fakeJpeg(100 + frame, static_cast<std::uint8_t>(frame)));
        // Checkpoints after 10, 20, 30 and 40 frames send the stream back into the header in the
        // middle of the recording. The chunks that follow must still land at the end, or the index
        // offsets below would no longer match.
        if (frame % 10 == 9) {
            writer.checkpoint();
        }
    }
    // The index is kept in memory until finish, with 16 bytes for each chunk: 40 audio and 40
    // video chunks make 80 entries.
    EXPECT_EQ(writer.indexBytes(), 80u * 16);
    writer.finish();
    const ReadAvi avi = readAvi(disk->bytes);
    ASSERT_EQ(avi.error, "");
    ASSERT_EQ(avi.index.size(), 80u);
    ASSERT_EQ(avi.chunks.size(), 80u);
    for (std::size_t i = 0; i < avi.index.size(); ++i) {
        EXPECT_EQ(avi.index[i].id, avi.chunks[i].id);
        EXPECT_EQ(avi.index[i].offset, avi.chunks[i].fileOffset - avi.moviPos);
        EXPECT_EQ(avi.index[i].length, avi.chunks[i].length);
    }
    EXPECT_EQ(avi.audioLength, 64'000u);
    EXPECT_EQ(avi.totalFrames, 40u);
}

TEST_F(AviWriterTest, ReopenedWriterStartsAFreshFile) {
    writer.open(L"first.avi", 320, 240, 15, true);
    MixBuffer mix;
    writer.writeAudioUntil(mix, 4'000);
    writeFrame(fakeJpeg(50, 1));
    writer.finish();
    // Keeps the first disk alive and reachable, since the next open replaces the fixture's
    // pointer.
    const auto firstDisk = disk;

    writer.open(L"second.avi", 640, 480, 30, false);
    EXPECT_EQ(writer.videoFrames, 0u);
    EXPECT_EQ(writer.audioFrames, 0u);
    EXPECT_EQ(writer.indexBytes(), 0u);
    EXPECT_FALSE(writer.hasAudio());
    EXPECT_EQ(writer.frameSize().width, 640);
    writeFrame(fakeJpeg(51, 2));
    writer.finish();

    ASSERT_EQ(openedPaths.size(), 2u);
    EXPECT_EQ(openedPaths[1], L"second.avi");
    const ReadAvi second = readAvi(disk->bytes);
    ASSERT_EQ(second.error, "");
    EXPECT_EQ(second.streams, 1u);
    EXPECT_EQ(second.index.size(), 1u);
    // One audio chunk, because 4000 frames stay below the 4096 limit, and one video chunk. Reading
    // the first file again also shows that the second open did not disturb it.
    EXPECT_EQ(readAvi(firstDisk->bytes).index.size(), 2u);
}

// Room for 50 bytes tears the 324-byte header. The writer then still owns a stream that never
// became a valid file, and the next open has to close it without trying to finish it, since an
// index behind a torn header would be useless.
TEST_F(AviWriterTest, OpenAfterAHalfWrittenHeaderStartsCleanly) {
    onOpen = [](MemoryDisk& d) { d.capacity = 50; };
    EXPECT_EQ(failureOf([&] { writer.open(L"first.avi", 320, 240, 15, true); }), kMessageAviWrite);
    const auto firstDisk = disk;
    onOpen = nullptr;
    writer.open(L"second.avi", 320, 240, 15, true);
    EXPECT_TRUE(firstDisk->closed);
    EXPECT_EQ(firstDisk->bytes.size(), 50u) << "nothing was appended to the torn header";
    writeFrame(fakeJpeg(20, 1));
    writer.finish();
    const ReadAvi avi = readAvi(disk->bytes);
    ASSERT_EQ(avi.error, "");
    EXPECT_EQ(avi.totalFrames, 1u);
}

TEST_F(AviWriterTest, DestructionFinishesAnOpenFile) {
    std::shared_ptr<MemoryDisk> kept;
    {
        // The factory stores the disk in a variable outside the block, so its contents can be
        // examined after the writer is gone.
        AviWriter local([&kept](const std::wstring&) {
            kept = std::make_shared<MemoryDisk>();
            return std::make_unique<MemoryStream>(kept);
        });
        local.open(L"a.avi", 320, 240, 15, false);
        local.writeChunk("00dc", "\xFF\xD8\xFF\xD9", 4);
        ++local.videoFrames;
    }
    EXPECT_TRUE(kept->closed);
    // Looks at the flushed bytes instead of the merely written ones, so the destructor must also
    // have pushed the data out of the stream's buffer.
    const ReadAvi avi = readAvi(kept->flushed);
    ASSERT_EQ(avi.error, "");
    EXPECT_TRUE(avi.hasIndex);
    EXPECT_EQ(avi.totalFrames, 1u);
}

TEST_F(AviWriterTest, OperationsOnAClosedWriterDoNothing) {
    // No file was ever opened, so each of these calls has to return without creating one or
    // raising. The second half repeats the calls after a finish, where a second index would show
    // up as changed bytes.
    writer.finish();
    writer.checkpoint();
    writer.flush();
    writer.close();
    EXPECT_TRUE(openedPaths.empty());
    writer.open(L"a.avi", 320, 240, 15, false);
    writer.finish();
    const Bytes finished = disk->bytes;
    writer.finish();
    writer.close();
    EXPECT_EQ(disk->bytes, finished);
}

// ---------------------------------------------------------------------------
// Failures: the exact message, and what stays on disk afterwards.

struct FailureCase {
    const char* name;
    // Changes the disk just before the failing step; the file already holds
    // two checkpointed frames (unless failsAtOpen).
    std::function<void(MemoryDisk&)> inject;
    // Must raise the expected message. When failsAtOpen is set the step calls open itself;
    // otherwise the file is already open and the step acts on it.
    std::function<void(AviWriter&)> step;
    const wchar_t* message;
    // Selects the short path of the test, without checkpointed frames to verify. Only these cases
    // may leave inject empty, which makes the factory return no stream; the others have their
    // inject called unconditionally.
    bool failsAtOpen = false;
};

class AviWriterFailure : public ::testing::TestWithParam<FailureCase> {};

void writeFrameTo(AviWriter& writer, std::size_t size) {
    const Bytes jpeg = fakeJpeg(size, 3);
    writer.writeChunk("00dc", jpeg.data(), static_cast<std::uint32_t>(jpeg.size()));
    ++writer.videoFrames;
}

TEST_P(AviWriterFailure, RaisesItsMessageAndKeepsTheCheckpointedFile) {
    const FailureCase& c = GetParam();
    std::shared_ptr<MemoryDisk> disk;
    int opens = 0;
    // Captures by reference, which works because disk and opens are declared before the writer and
    // so outlive it. Counting the calls lets the test tell a refusal before the file is created
    // from a failure after it.
    AviWriter writer([&](const std::wstring&) -> std::unique_ptr<FileStream> {
        ++opens;
        if (c.failsAtOpen && !c.inject) {
            return nullptr;
        }
        disk = std::make_shared<MemoryDisk>();
        if (c.failsAtOpen) {
            c.inject(*disk);
        }
        return std::make_unique<MemoryStream>(disk);
    });
    if (c.failsAtOpen) {
        EXPECT_EQ(failureOf([&] { c.step(writer); }), c.message);
        writer.close();
        EXPECT_FALSE(writer.isOpen());
        // The disk stays null when the factory refused or was never called, so there is only a
        // stream to check if one was handed out.
        if (disk) {
            EXPECT_TRUE(disk->closed);
        }
        // Wrapping one side in a wstring compares the text of the messages; two plain pointers
        // would compare addresses.
        if (std::wstring(c.message) == kMessageAviFormat) {
            EXPECT_EQ(opens, 0) << "nothing is created for a format the header cannot hold";
        }
        return;
    }

    writer.open(L"f.avi", 320, 240, 15, false);
    writeFrameTo(writer, 301);
    writeFrameTo(writer, 302);
    writer.checkpoint();
    // Runs after the checkpoint because several cases set the capacity relative to the current
    // file size, and because the checkpoint itself has to succeed.
    c.inject(*disk);
    EXPECT_EQ(failureOf([&] { c.step(writer); }), c.message);
    writer.close();  // the owner's cleanup never raises
    EXPECT_TRUE(disk->closed);
    EXPECT_EQ(opens, 1);

    const ReadAvi avi = readAvi(disk->durable);
    ASSERT_EQ(avi.error, "");
    // A lower bound, since some steps write a third frame before they fail. What must hold in each
    // case is that the two checkpointed frames survive both the failure and the cleanup.
    EXPECT_GE(avi.totalFrames, 2u);
    EXPECT_GE(avi.count("00dc"), 2u);
}

// The capacities place the tear exactly. With 3 spare bytes the eight-byte chunk header breaks,
// with 200 the data breaks after 192 of 500 bytes, and with 8 + 501 only the pad byte is missing.
// With 4 the index gets no further than its code. The two format cases pass an inject that does
// nothing, so a stream would be available and the refusal has to come from the format check.
INSTANTIATE_TEST_SUITE_P(
    Failures, AviWriterFailure,
    ::testing::Values(
        FailureCase{"FileCannotBeCreated", nullptr,
                    [](AviWriter& w) { w.open(L"f.avi", 320, 240, 15, false); }, kMessageAviOpen,
                    true},
        FailureCase{"HeaderWriteShort", [](MemoryDisk& d) { d.capacity = 100; },
                    [](AviWriter& w) { w.open(L"f.avi", 320, 240, 15, true); }, kMessageAviWrite,
                    true},
        FailureCase{"ZeroFrameRate", [](MemoryDisk&) {},
                    [](AviWriter& w) { w.open(L"f.avi", 320, 240, 0, false); }, kMessageAviFormat,
                    true},
        FailureCase{"FrameTooWideForTheRectangle", [](MemoryDisk&) {},
                    [](AviWriter& w) { w.open(L"f.avi", 70000, 240, 15, false); },
                    kMessageAviFormat, true},
        FailureCase{"ChunkHeaderShort", [](MemoryDisk& d) { d.capacity = d.bytes.size() + 3; },
                    [](AviWriter& w) { writeFrameTo(w, 500); }, kMessageAviWrite},
        FailureCase{"ChunkDataShort", [](MemoryDisk& d) { d.capacity = d.bytes.size() + 200; },
                    [](AviWriter& w) { writeFrameTo(w, 500); }, kMessageAviWrite},
        FailureCase{"PadByteShort", [](MemoryDisk& d) { d.capacity = d.bytes.size() + 8 + 501; },
                    [](AviWriter& w) { writeFrameTo(w, 501); }, kMessageAviWrite},
        FailureCase{"ChunkPositionUnreadable", [](MemoryDisk& d) { d.failGetPosition = true; },
                    [](AviWriter& w) { writeFrameTo(w, 500); }, kMessageAviPosition},
        FailureCase{"PositionQueryUnreadable", [](MemoryDisk& d) { d.failGetPosition = true; },
                    [](AviWriter& w) { w.position(); }, kMessageAviPosition},
        FailureCase{"CheckpointSeekFails", [](MemoryDisk& d) { d.failSetPosition = true; },
                    [](AviWriter& w) {
                        // The frame is written first and succeeds, so the failure comes from the
                        // checkpoint's move to the header and not from the chunk.
                        writeFrameTo(w, 500);
                        w.checkpoint();
                    },
                    kMessageAviSeek},
        FailureCase{"CheckpointFlushFails", [](MemoryDisk& d) { d.failFlush = true; },
                    [](AviWriter& w) {
                        writeFrameTo(w, 500);
                        w.checkpoint();
                    },
                    kMessageAviCommit},
        FailureCase{"CheckpointCommitFails", [](MemoryDisk& d) { d.failCommit = true; },
                    [](AviWriter& w) {
                        writeFrameTo(w, 500);
                        w.checkpoint();
                    },
                    kMessageAviCommit},
        FailureCase{"FlushFails", [](MemoryDisk& d) { d.failCommit = true; },
                    [](AviWriter& w) { w.flush(); }, kMessageAviCommit},
        FailureCase{"FinishIndexShort", [](MemoryDisk& d) { d.capacity = d.bytes.size() + 4; },
                    [](AviWriter& w) { w.finish(); }, kMessageAviWrite},
        FailureCase{"FinishCommitFails", [](MemoryDisk& d) { d.failCommit = true; },
                    [](AviWriter& w) { w.finish(); }, kMessageAviCommit},
        FailureCase{"FinishCloseFails", [](MemoryDisk& d) { d.failClose = true; },
                    [](AviWriter& w) { w.finish(); }, kMessageAviClose}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AviWriterTest, ChunkBeyondWhat32BitOffsetsReachIsRefused) {
    writer.open(L"big.avi", 320, 240, 15, false);
    writeFrame(fakeJpeg(10, 1));
    const std::uint64_t end = writer.position();
    // The bias shifts the reported position to 0xFFFFF000 without storing gigabytes. That leaves
    // 4096 bytes below the 32-bit limit, too few for a 5000-byte chunk with its header.
    disk->positionBias = 0xFFFFF000u - end;  // as if 4 GiB − 4 KiB were written
    EXPECT_EQ(failureOf([&] { writeFrame(fakeJpeg(5000, 2)); }), kMessageAviTooLarge);
    EXPECT_EQ(writer.indexBytes(), 16u) << "the refused chunk has no entry";
    EXPECT_EQ(writer.position(), 0xFFFFF000u) << "and nothing of it was written";
    // Must be cleared before finish, which would otherwise seek and compute sizes with positions
    // far beyond the few bytes the disk really holds.
    disk->positionBias = 0;
    writer.finish();
    EXPECT_EQ(readAvi(disk->bytes).index.size(), 1u);
}

TEST_F(AviWriterTest, FailedCloseStillReleasesTheStream) {
    writer.open(L"a.avi", 320, 240, 15, false);
    writeFrame(fakeJpeg(10, 1));
    disk->failClose = true;
    EXPECT_EQ(failureOf([&] { writer.finish(); }), kMessageAviClose);
    // An error from close must not leave the writer holding the stream, or later calls would work
    // on a file that is already gone.
    EXPECT_FALSE(writer.isOpen());
    EXPECT_TRUE(disk->closed);
}

// A full disk tears the chunk being written. The index then goes over the torn
// chunk (its bytes are already allocated), so the file ends complete with
// every frame written whole before the failure.
TEST_F(AviWriterTest, TornChunkOnAFullDiskIsOverwrittenByTheIndex) {
    writer.open(L"full.avi", 320, 240, 15, false);
    for (int i = 0; i < 3; ++i) {
        writeFrame(fakeJpeg(400 + i, 1));
    }
    writer.checkpoint();
    writeFrame(fakeJpeg(401, 4));
    const std::uint64_t wholeChunksEnd = writer.position();
    // The 900-byte frame gets its header and 292 bytes of data before space runs out. The index
    // for four chunks needs only 8 + 4 * 16 = 72 bytes, so it fits into the 300 bytes the torn
    // chunk took up.
    disk->capacity = wholeChunksEnd + 300;
    EXPECT_EQ(failureOf([&] { writeFrame(fakeJpeg(900, 2)); }), kMessageAviWrite);
    EXPECT_EQ(writer.indexBytes(), 4u * 16) << "no entry for the torn chunk";

    writer.close();
    const ReadAvi avi = readAvi(disk->flushed);
    ASSERT_EQ(avi.error, "");
    EXPECT_EQ(avi.moviSize, wholeChunksEnd - avi.moviPos);
    EXPECT_TRUE(avi.hasIndex);
    EXPECT_EQ(avi.index.size(), 4u);
    EXPECT_EQ(avi.totalFrames, 4u);
    EXPECT_EQ(avi.flags, 0x110u);
}

// A write, seek or flush that failed leaves the stream anywhere (inside a
// torn chunk, at a header field): the file takes no chunk after it, even once
// the disk would take one again, and finish completes what it held before.
TEST_F(AviWriterTest, AfterAFailureTheFileTakesNoMoreChunks) {
    struct Case {
        const char* name;
        std::function<void(MemoryDisk&)> inject;
        std::function<void(AviWriter&)> step;
        // Counts the chunks written whole before the failure. The checkpoint case keeps 3, because
        // its frame was complete before the seek failed; a torn chunk does not count.
        std::uint32_t framesKept;
    };
    const Case cases[] = {
        {"a chunk torn by a full disk", [](MemoryDisk& d) { d.capacity = d.bytes.size() + 200; },
         [](AviWriter& w) { writeFrameTo(w, 500); }, 2},
        {"a checkpoint whose seek failed", [](MemoryDisk& d) { d.failSetPosition = true; },
         [](AviWriter& w) {
             writeFrameTo(w, 500);
             w.checkpoint();
         },
         3},
        {"a flush that failed", [](MemoryDisk& d) { d.failFlush = true; },
         [](AviWriter& w) { w.flush(); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same writer serves all cases, so open must also clear the failed state left by the
        // previous one.
        writer.open(L"a.avi", 320, 240, 15, false);
        writeFrame(fakeJpeg(300, 1));
        writeFrame(fakeJpeg(301, 1));
        c.inject(*disk);
        EXPECT_NE(failureOf([&] { c.step(writer); }), L"");
        // The disk is made healthy again, so the refusal that follows can only come from the
        // writer remembering the earlier failure.
        disk->capacity = std::numeric_limits<std::size_t>::max();
        disk->failSetPosition = false;
        disk->failFlush = false;
        EXPECT_EQ(failureOf([&] { writeFrame(fakeJpeg(302, 2)); }), kMessageAviWrite);
        writer.close();
        const ReadAvi avi = readAvi(disk->bytes);
        ASSERT_EQ(avi.error, "");
        EXPECT_TRUE(avi.hasIndex);
        EXPECT_EQ(avi.index.size(), c.framesKept);
        EXPECT_EQ(avi.count("00dc"), c.framesKept);
    }
}

// A full disk when the index is written: the file is cut back to exactly what
// the last checkpoint made durable, header and all, instead of a header
// that contradicts itself and a partial index that reads as bogus frames.
TEST_F(AviWriterTest, FailedFinishLeavesExactlyTheLastCheckpoint) {
    writer.open(L"full.avi", 320, 240, 15, true);
    const Bytes sound(4096 * 4, 0x11);
    for (int i = 0; i < 2; ++i) {
        writeFrame(fakeJpeg(400 + i, 1));
        writer.writeChunk("01wb", sound.data(), static_cast<std::uint32_t>(sound.size()));
        // Chunks written directly bypass writeAudioUntil, so the counter is raised by hand: 16384
        // bytes are 4096 frames of four bytes.
        writer.audioFrames += 4096;
    }
    writer.checkpoint();
    const Bytes checkpointed = disk->durable;
    for (int i = 0; i < 40; ++i) {
        writeFrame(fakeJpeg(500 + i, 2));
    }
    // Room for a part of the index only, and not even for the checkpoint's
    // own index when the owner's close tries to finish again.
    disk->capacity = checkpointed.size() + 40;
    EXPECT_EQ(failureOf([&] { writer.finish(); }), kMessageAviWrite);
    EXPECT_EQ(disk->bytes, checkpointed);
    writer.close();
    EXPECT_EQ(disk->bytes, checkpointed);
    EXPECT_EQ(disk->durable, checkpointed);
    const ReadAvi avi = readAvi(disk->bytes);
    ASSERT_EQ(avi.error, "");
    EXPECT_FALSE(avi.hasIndex);
    EXPECT_EQ(avi.flags, 0x100u);
    EXPECT_EQ(avi.totalFrames, 2u);
    EXPECT_EQ(avi.count("00dc"), 2u);
    EXPECT_EQ(avi.audioLength, 8192u);
}

// When the cut frees enough room, the owner's close finishes the file with
// exactly the checkpoint's chunks and an index that matches them.
TEST_F(AviWriterTest, FinishAfterTheCutIndexesOnlyWhatIsLeft) {
    writer.open(L"full.avi", 320, 240, 15, false);
    writeFrame(fakeJpeg(400, 1));
    writeFrame(fakeJpeg(401, 1));
    writer.checkpoint();
    const std::size_t checkpointed = disk->durable.size();
    for (int i = 0; i < 40; ++i) {
        writeFrame(fakeJpeg(500 + i, 2));
    }
    // The index for 42 frames needs 8 + 42 * 16 = 680 bytes and does not fit into 100. After the
    // cut only two entries remain, 40 bytes, and the dropped frames have left ample room for them.
    disk->capacity = disk->bytes.size() + 100;
    EXPECT_EQ(failureOf([&] { writer.finish(); }), kMessageAviWrite);
    writer.close();
    const ReadAvi avi = readAvi(disk->bytes);
    ASSERT_EQ(avi.error, "");
    EXPECT_TRUE(avi.hasIndex);
    EXPECT_EQ(avi.index.size(), 2u);
    EXPECT_EQ(avi.chunks.size(), 2u);
    // The frame counter must fall back together with the index; the 40 frames that were cut off
    // may not remain in the header totals.
    EXPECT_EQ(avi.totalFrames, 2u);
    EXPECT_EQ(disk->bytes.size(), checkpointed + 8 + 2 * 16);
}

// Without a checkpoint the file goes back to the bare header of open.
TEST_F(AviWriterTest, FailedFinishBeforeAnyCheckpointLeavesTheEmptyHeader) {
    writer.open(L"full.avi", 320, 240, 15, false);
    const Bytes header = disk->bytes;
    writeFrame(fakeJpeg(400, 1));
    // Even an index without entries needs eight bytes, so four spare bytes make the retry in close
    // fail as well and the bare header is what remains.
    disk->capacity = header.size() + 4;
    EXPECT_EQ(failureOf([&] { writer.finish(); }), kMessageAviWrite);
    writer.close();
    EXPECT_EQ(disk->bytes, header);
}

// The audio stream's suggested buffer is never below its largest chunk (a
// saved replay's are 19 200 bytes); recordings keep 16 384.
TEST_F(AviWriterTest, SuggestedAudioBufferHoldsTheLargestChunk) {
    // Reads the field at offset 268 of the header, the one expectedHeader sets to 16384. It exists
    // only in files with audio.
    const auto suggested = [](const Bytes& bytes) {
        std::uint32_t value = 0;
        std::memcpy(&value, bytes.data() + 268, 4);
        return value;
    };
    // 19200 bytes are the audio of one frame at 10 fps: 48000 / 10 * 4. The largest size comes
    // first on purpose of the check: the later, smaller files must show 16384 again, so the
    // maximum may not carry over from one open to the next.
    for (const std::uint32_t chunk : {19'200u, 16'384u, 4'096u}) {
        writer.open(L"replay.avi", 320, 240, 10, true);
        const Bytes sound(chunk, 0x22);
        writeFrame(fakeJpeg(300, 1));
        writer.writeChunk("01wb", sound.data(), chunk);
        writer.audioFrames += chunk / 4;
        writer.checkpoint();
        // The checkpoint has to patch this field as well, not just finish, so that a file left by
        // a crash also suggests a large enough buffer.
        EXPECT_EQ(suggested(disk->durable), std::max(chunk, 16'384u)) << chunk;
        writer.finish();
        EXPECT_EQ(suggested(disk->bytes), std::max(chunk, 16'384u)) << chunk;
    }
}

// After a failed patch the stream stands at the patched field; finish must
// still put the index behind the last chunk, not over the header.
TEST_F(AviWriterTest, FinishAfterAFailedSeekBackWritesTheIndexAtTheEnd) {
    writer.open(L"a.avi", 320, 240, 15, false);
    writeFrame(fakeJpeg(700, 1));
    const std::uint64_t end = writer.position();
    // Offset 4 is the RIFF size field. Finish may not trust the current position; the frame ends
    // at 224 + 8 + 700 = 932, and the index has to start there.
    disk->position = 4;  // where a patch left it when its seek back failed
    writer.finish();
    const ReadAvi avi = readAvi(disk->bytes);
    ASSERT_EQ(avi.error, "");
    EXPECT_EQ(avi.moviSize, end - 220);
    EXPECT_EQ(avi.index.size(), 1u);
    EXPECT_EQ(disk->bytes.size(), end + 8 + 16);
}

TEST_F(AviWriterTest, PatchReturnsToWhereTheStreamStood) {
    writer.open(L"a.avi", 320, 240, 15, false);
    writeFrame(fakeJpeg(33, 1));
    const std::uint64_t before = writer.position();
    // Offset 52 is a header field that is otherwise zero, so the value read back can only come
    // from this patch. Returning to the old position matters because the next chunk is written
    // wherever the stream stands.
    writer.patch(52, 0x01020304);
    EXPECT_EQ(writer.position(), before);
    EXPECT_EQ(readU32(disk->bytes, 52), 0x01020304u);
}

}  // namespace
}  // namespace zelk
