#include "encoders/jpeg_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "encoders/avi_writer.h"
#include "encoders/jpeg_encoder.h"
#include "engine/failure.h"
#include "engine/frame_buffer.h"
#include "tests/encoders/avi_writer_test_reader.h"
#include "tests/encoders/jpeg_test_decode.h"

namespace zelk {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A file in memory that can run out of space after `capacity` bytes.
struct MemoryFile {
    Bytes bytes;
    std::uint64_t position = 0;
    std::size_t capacity = std::numeric_limits<std::size_t>::max();
};

class MemoryFileStream final : public FileStream {
public:
    explicit MemoryFileStream(std::shared_ptr<MemoryFile> file) : file_(std::move(file)) {}

    std::size_t write(const void* data, std::size_t size) override {
        MemoryFile& f = *file_;
        const std::size_t room = f.position >= f.capacity ? 0 : f.capacity - f.position;
        const std::size_t accepted = std::min(size, room);
        if (f.bytes.size() < f.position + accepted) {
            f.bytes.resize(f.position + accepted);
        }
        std::memcpy(f.bytes.data() + f.position, data, accepted);
        f.position += accepted;
        return accepted;
    }
    bool getPosition(std::uint64_t& offset) override {
        offset = file_->position;
        return true;
    }
    bool setPosition(std::uint64_t offset) override {
        file_->position = offset;
        return true;
    }
    bool flush() override { return true; }
    bool commit() override { return true; }
    bool close() override { return true; }

private:
    std::shared_ptr<MemoryFile> file_;
};

class JpegFrames : public ::testing::Test {
protected:
    JpegFrames()
        : file(std::make_shared<MemoryFile>()),
          writer([file = file](const std::wstring&) {
              return std::make_unique<MemoryFileStream>(file);
          }),
          storage(kWidth, kHeight) {
        writer.open(L"memory.avi", kWidth, kHeight, 15, false);
        const FrameBuffer frame = storage.view();
        for (std::int32_t y = 0; y < kHeight; ++y) {
            for (std::int32_t x = 0; x < kWidth; ++x) {
                std::uint8_t* p = frame.row(y) + 3 * x;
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
        return Bytes(file->bytes.begin() + chunk.fileOffset + 8,
                     file->bytes.begin() + chunk.fileOffset + 8 + chunk.length);
    }

    static constexpr std::int32_t kWidth = 48;
    static constexpr std::int32_t kHeight = 32;
    test::CodecThreadScope thread;
    std::shared_ptr<MemoryFile> file;
    AviWriter writer;
    FrameStorage storage;
};

TEST_F(JpegFrames, RepeatZeroWritesNothing) {
    const std::uint64_t before = writer.position();
    write(0);
    EXPECT_EQ(writer.videoFrames, 0u);
    EXPECT_TRUE(writer.index().empty());
    EXPECT_EQ(writer.position(), before);
}

TEST_F(JpegFrames, RepeatThreeWritesThreeIdenticalChunks) {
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
    const std::size_t chunk = 8 + jpeg.size() + (jpeg.size() & 1);
    // Room for two chunks and half of the third.
    file->capacity = static_cast<std::size_t>(writer.position()) + 2 * chunk + chunk / 2;
    try {
        write(5);
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message, kMessageAviWrite);
    }
    EXPECT_EQ(writer.videoFrames, 2u);
    EXPECT_EQ(writer.index().size(), 2u);
}

TEST_F(JpegFrames, WidthTwoFrame) {
    // 2 × 4 pixels in rows of 8 bytes.
    Bytes pixels(static_cast<std::size_t>(frameStride(2)) * 4, 0x80);
    std::int32_t repeat = 1;
    writeJpegFrames(pixels.data(), 2, 4, kJpegQualityRecording, FrameSink{repeat, writer});
    ASSERT_EQ(writer.index().size(), 1u);
    EXPECT_EQ(writer.videoFrames, 1u);
    const Bytes expected = encodeJpeg(FrameBuffer{pixels.data(), 2, 4, 8}, 84);
    EXPECT_EQ(writer.index()[0].length, expected.size());
}

}  // namespace
}  // namespace zelk
