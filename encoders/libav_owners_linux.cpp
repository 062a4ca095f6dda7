/*
 * Releases FFmpeg objects for their unique_ptr owners, the pointer's type picking the library's
 * free function. unique_ptr skips null pointers, so no overload has to expect one.
 */
#include "encoders/libav_owners_linux.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace zelk {

void LibavFree::operator()(AVBufferPool* pool) const {
    av_buffer_pool_uninit(&pool);
}

void LibavFree::operator()(AVCodecContext* context) const {
    avcodec_free_context(&context);
}

void LibavFree::operator()(AVFrame* frame) const {
    av_frame_free(&frame);
}

void LibavFree::operator()(AVPacket* packet) const {
    av_packet_free(&packet);
}

void LibavFree::operator()(SwsContext* context) const {
    sws_freeContext(context);
}

void OutputFormatFree::operator()(AVFormatContext* context) const {
    // avformat_free_context leaves pb alone, so the file is flushed and closed here first, while
    // the context can still be reached.
    if (context->pb) {
        avio_closep(&context->pb);
    }
    avformat_free_context(context);
}

void InputFormatClose::operator()(AVFormatContext* context) const {
    avformat_close_input(&context);
}

}  // namespace zelk
