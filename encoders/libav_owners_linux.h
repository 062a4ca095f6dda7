#pragma once

#include <memory>

struct AVBufferPool;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace zelk {

// Owners of FFmpeg's library objects, each released by the library's own
// function.
struct LibavFree {
    void operator()(AVBufferPool* pool) const;
    void operator()(AVCodecContext* context) const;
    void operator()(AVFrame* frame) const;
    void operator()(AVPacket* packet) const;
    void operator()(SwsContext* context) const;
};

// A muxer's context: its file, when one is open, is closed before the
// context is freed.
struct OutputFormatFree {
    void operator()(AVFormatContext* context) const;
};

// A demuxer's context, with the file it opened.
struct InputFormatClose {
    void operator()(AVFormatContext* context) const;
};

using UniqueBufferPool = std::unique_ptr<AVBufferPool, LibavFree>;
using UniqueCodecContext = std::unique_ptr<AVCodecContext, LibavFree>;
using UniqueFrame = std::unique_ptr<AVFrame, LibavFree>;
using UniquePacket = std::unique_ptr<AVPacket, LibavFree>;
using UniqueScaler = std::unique_ptr<SwsContext, LibavFree>;
using UniqueOutputFormat = std::unique_ptr<AVFormatContext, OutputFormatFree>;
using UniqueInputFormat = std::unique_ptr<AVFormatContext, InputFormatClose>;

}  // namespace zelk
