/*
 * Checks how writeJpegFrames turns one picture and a repeat count into AVI chunks. The fixture
 * opens an AviWriter on a stream in memory and paints a gradient; write() then sends that picture
 * through a FrameSink. The tests look at the writer's counters and index and, after finish(), at
 * the file's bytes as an AVI reader finds them.
 */
#include "encoders/jpeg_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "base/failure.h"
#include "base/frame_buffer.h"
#include "encoders/avi_writer.h"
#include "encoders/jpeg_encoder.h"
#include "tests/encoders/jpeg_decode.h"
#include "tests/support/avi_reader.h"
#include "tests/support/memory_stream.h"

namespace zelk {
namespace {

using Bytes = std::vector<std::uint8_t>;

using test::MemoryDisk;
using test::MemoryStream;

class JpegFrames : public ::testing::Test {
protected:
    JpegFrames()
        : file(std::make_shared<MemoryDisk>()),
          writer(
              [file = file](const std::wstring&) { return std::make_unique<MemoryStream>(file); }),
          storage(kWidth, kHeight) {
        writer.open(L"memory.avi", kWidth, kHeight, 15, false);
        const FrameBuffer frame = storage.view();
        for (std::int32_t y = 0; y < kHeight; ++y) {
            for (std::int32_t x = 0; x < kWidth; ++x) {
                std::uint8_t* p = frame.row(y) + 3 * x;
                // The gradient stays within a byte: blue reaches 47 × 4 = 188 and green 31 × 4 =
                // 124.
                p[0] = static_cast<std::uint8_t>(x * 4);
                p[1] = static_cast<std::uint8_t>(y * 4);
                p[2] = static_cast<std::uint8_t>(128);
            }
        }
    }

    void write(std::int32_t repeat) {
        FrameSink sink{repeat, writer};
        writeJpegFrames(storage.view().bits, kWidth, kHeight, kJpegQualityRecording, sink);
    }

    Bytes chunkData(const test::ReadAvi& avi, std::size_t i) const {
        const auto& chunk = avi.chunks.at(i);
        // The 8 bytes skipped are the chunk's identifier and length. With fileOffset 1000 and
        // length 501 the data is bytes 1008 to 1508; a padding byte after it is left out.
        return Bytes(file->bytes.begin() + chunk.fileOffset + 8,
                     file->bytes.begin() + chunk.fileOffset + 8 + chunk.length);
    }

    static constexpr std::int32_t kWidth = 48;
    static constexpr std::int32_t kHeight = 32;
    // Members are built in this order, whatever the constructor's list says. The thread scope
    // comes first and goes last, and file must exist before writer, whose stream factory copies
    // the shared pointer.
    test::CodecThreadScope thread;
    std::shared_ptr<MemoryDisk> file;
    AviWriter writer;
    FrameStorage storage;
};

TEST_F(JpegFrames, RepeatZeroWritesNothing) {
    // Taken after open, so whatever opening wrote is already counted.
    const std::uint64_t before = writer.position();
    write(0);
    EXPECT_EQ(writer.videoFrames, 0u);
    EXPECT_TRUE(writer.index().empty());
    EXPECT_EQ(writer.position(), before);
}

TEST_F(JpegFrames, RepeatThreeWritesThreeIdenticalChunks) {
    // Two calls with the same picture: the second encodes it again, and all four chunks must still
    // be identical.
    write(1);
    write(3);
    EXPECT_EQ(writer.videoFrames, 4u);
    ASSERT_EQ(writer.index().size(), 4u);
    writer.finish();

    const test::ReadAvi avi = test::readAvi(file->bytes);
    ASSERT_TRUE(avi.error.empty()) << avi.error;
    ASSERT_EQ(avi.count("00dc"), 4u);
    EXPECT_EQ(avi.totalFrames, 4u);
    EXPECT_EQ(avi.index.size(), 4u);
    const Bytes expected = encodeJpeg(storage.view(), kJpegQualityRecording);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(chunkData(avi, i), expected) << "chunk " << i;
    }
    const auto image = test::decodeJpegForTest(chunkData(avi, 3));
    ASSERT_TRUE(image.ok) << image.error;
    EXPECT_EQ(image.width, kWidth);
    EXPECT_EQ(image.height, kHeight);
}

TEST_F(JpegFrames, FailedRepeatKeepsTheChunksBefore) {
    const Bytes jpeg = encodeJpeg(storage.view(), kJpegQualityRecording);
    // A chunk takes 8 bytes of header, the data and a padding byte when the length is odd: 501
    // bytes of JPEG take 8 + 501 + 1 = 510.
    const std::size_t chunk = 8 + jpeg.size() + (jpeg.size() & 1);
    // Room for two chunks and half of the third.
    file->capacity = static_cast<std::size_t>(writer.position()) + 2 * chunk + chunk / 2;
    try {
        write(5);
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message, kMessageAviWrite);
    }
    // Of the five repeats asked for, only the two written whole may be counted, and the index must
    // agree with the frame count.
    EXPECT_EQ(writer.videoFrames, 2u);
    EXPECT_EQ(writer.index().size(), 2u);
}

TEST_F(JpegFrames, WidthTwoFrame) {
    // 2 × 4 pixels in rows of 8 bytes.
    Bytes pixels(static_cast<std::size_t>(frameStride(2)) * 4, 0x80);
    std::int32_t repeat = 1;
    // No stride is passed, so writeJpegFrames has to derive the 8-byte rows from the width of 2.
    // The expected image below is given that stride explicitly.
    writeJpegFrames(pixels.data(), 2, 4, kJpegQualityRecording, FrameSink{repeat, writer});
    ASSERT_EQ(writer.index().size(), 1u);
    EXPECT_EQ(writer.videoFrames, 1u);
    const Bytes expected = encodeJpeg(FrameBuffer{pixels.data(), 2, 4, 8}, 84);
    EXPECT_EQ(writer.index()[0].length, expected.size());
}

}  // namespace
}  // namespace zelk
