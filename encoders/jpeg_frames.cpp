#include "encoders/jpeg_frames.h"

#include "base/frame_buffer.h"
#include "encoders/jpeg_encoder.h"

namespace zelk {

void writeJpegFrames(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                     std::int32_t quality, const FrameSink& sink) {
    writeJpegFrames(
        FrameBuffer{const_cast<std::uint8_t*>(pixels), width, height, frameStride(width)}, quality,
        sink);
}

void writeJpegFrames(const FrameBuffer& frame, std::int32_t quality, const FrameSink& sink) {
    // One encode however many frame periods the picture covers: the repeats
    // are plain chunk writes of the same bytes.
    encodeJpeg(frame, quality, [&sink](const std::uint8_t* bytes, std::uint32_t length) {
        for (std::int32_t i = 0; i < sink.repeat; ++i) {
            sink.writer.writeChunk("00dc", bytes, length);
            sink.writer.videoFrames += 1;
        }
    });
}

}  // namespace zelk
