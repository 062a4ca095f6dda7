#pragma once

#include <cstdint>

#include "base/frame_buffer.h"
#include "encoders/avi_writer.h"

namespace zelk {

// Where writeJpegFrames puts a frame: how many "00dc" chunks it stands for and
// the file they go into.
struct FrameSink {
    std::int32_t& repeat;
    AviWriter& writer;
};

// Encodes the 24-bit frame (rows of frameStride(width) bytes, top row first)
// once as JPEG at quality percent and writes the image sink.repeat times as a
// "00dc" chunk, adding 1 to the writer's videoFrames after each chunk. A
// repeat of 0 or less writes nothing. When the nth chunk fails, the chunks
// before it stay written and counted, and the failure passes on.
void writeJpegFrames(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                     std::int32_t quality, const FrameSink& sink);

// The same for any frame (24-bit or 32-bit rows, or a picture made on demand).
void writeJpegFrames(const FrameBuffer& frame, std::int32_t quality, const FrameSink& sink);

}  // namespace zelk
