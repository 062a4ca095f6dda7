#include "encoders/mp4_writer_ffmpeg_linux.h"

#include "encoders/av_error_linux.h"
#include "encoders/background_mp4_writer.h"

#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/buffer.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "base/text.h"
#include "base/ticks.h"
#include "base/unique_fd_linux.h"
#include "encoders/fragment_file.h"
#include "encoders/mp4_media_types.h"

namespace zelk {

namespace {

// The muxer's buffer: fragments reach the file in one write each anyway.
constexpr int kIoBufferBytes = 64 * 1024;

class DescriptorTarget final : public FragmentTarget {
public:
    explicit DescriptorTarget(UniqueFd fd) : fd_(std::move(fd)) {}
    bool writeAt(std::uint64_t offset, const void* data, std::size_t size) override {
        return writeFullyAt(fd_.get(), offset, data, size);
    }
    bool truncate(std::uint64_t size) override {
        return ::ftruncate(fd_.get(), static_cast<off_t>(size)) == 0;
    }
    bool commit() override { return ::fdatasync(fd_.get()) == 0; }

private:
    UniqueFd fd_;
};

int writeToFragments(void* opaque, std::uint8_t* data, int size) {
    static_cast<FragmentFile*>(opaque)->append(data, static_cast<std::size_t>(size));
    return size;
}

// x264 slices each frame across this many threads; more add overhead (and
// take cores from the game) without being needed for 1080p30 in real time.
constexpr int kEncoderThreads = 4;

// libavcodec and libx264 print their progress and warnings to standard error;
// the program reports failures only through its own messages.
void silenceLibav() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

template <typename T>
bool listContains(const T* list, T value, T end) {
    for (; list && *list != end; ++list) {
        if (*list == value) {
            return true;
        }
    }
    return false;
}

// 100-ns time → position in a time base of `rate` units per second, rounded
// to the nearest unit: frame slot n starts at n × 10 000 000 / fps truncated,
// so rounding gives n back exactly.
std::int64_t toUnits(std::int64_t time, std::int64_t rate) {
    return ticksToNearestFrames(time, rate);
}

// A buffer of the writer's frame pool, lent until it is written or dropped.
class PooledVideoFrame final : public LentVideoFrame {
public:
    explicit PooledVideoFrame(AVBufferRef* buffer) : buffer_(buffer) { bytes = buffer->data; }
    ~PooledVideoFrame() override { av_buffer_unref(&buffer_); }
    PooledVideoFrame(const PooledVideoFrame&) = delete;
    PooledVideoFrame& operator=(const PooledVideoFrame&) = delete;

    AVBufferRef* release() {
        AVBufferRef* buffer = buffer_;
        buffer_ = nullptr;
        bytes = nullptr;
        return buffer;
    }

private:
    AVBufferRef* buffer_;
};

}  // namespace

Mp4WriterFfmpeg::Mp4WriterFfmpeg(std::vector<std::string> videoEncoders)
    : videoEncoders_(std::move(videoEncoders)) {}

Mp4WriterFfmpeg::~Mp4WriterFfmpeg() {
    release();
}

void Mp4WriterFfmpeg::create(const std::wstring& path, std::int32_t width, std::int32_t height,
                             std::int32_t fps, bool hasAudio, bool hardware) {
    release();
    silenceLibav();
    width_ = width;
    height_ = height;
    fps_ = fps;
    lastVideoPts_ = -1;
    videoDurations_.clear();
    pendingLeft_.clear();
    pendingRight_.clear();
    pendingPts_ = 0;

    // The file is ours, not libavformat's: it sees a stream that only grows,
    // and the fragments go in whole (FragmentFile).
    UniqueFd fd(::open(toUtf8(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd) {
        throwIfAvFailed(AVERROR(errno), kMessageLibavMp4CreateFailed);
    }
    fragments_ = std::make_unique<FragmentFile>(std::make_unique<DescriptorTarget>(std::move(fd)));
    AVFormatContext* format = nullptr;
    const int allocated = avformat_alloc_output_context2(&format, nullptr, "mp4", nullptr);
    format_.reset(format);
    throwIfAvFailed(format_ ? allocated : AVERROR(ENOMEM), kMessageLibavMp4CreateFailed);
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
    format_->pb = buffer ? avio_alloc_context(buffer, kIoBufferBytes, 1, fragments_.get(), nullptr,
                                              &writeToFragments, nullptr)
                         : nullptr;
    if (!format_->pb) {
        av_free(buffer);
        throwIfAvFailed(AVERROR(ENOMEM), kMessageLibavMp4CreateFailed);
    }
    format_->pb->seekable = 0;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    fileOpen_ = true;

    videoStream_ = avformat_new_stream(format_.get(), nullptr);
    if (!videoStream_) {
        throwIfAvFailed(AVERROR(ENOMEM), kMessageH264StreamFailed);
    }
    if (hasAudio) {
        audioStream_ = avformat_new_stream(format_.get(), nullptr);
        if (!audioStream_) {
            throwIfAvFailed(AVERROR(ENOMEM), kMessageAacStreamFailed);
        }
    }

    openVideoEncoder(width, height, fps);
    if (hasAudio) {
        openAudioEncoder();
    }

    packet_.reset(av_packet_alloc());
    if (!packet_) {
        throwIfAvFailed(AVERROR(ENOMEM), kMessageMp4BeginFailed);
    }
    AVDictionary* muxing = nullptr;
    // A fragment at least every second: a recording that is killed keeps all
    // but its last moments.
    av_dict_set(&muxing, "movflags", kMp4FragmentFlags, 0);
    av_dict_set(&muxing, "frag_duration", kMp4FragmentMicroseconds, 0);
    const int header = avformat_write_header(format_.get(), &muxing);
    av_dict_free(&muxing);
    throwIfAvFailed(header, kMessageMp4BeginFailed);
    writeFragments(kMessageMp4BeginFailed);
    begun_ = true;
}

void Mp4WriterFfmpeg::openVideoEncoder(std::int32_t width, std::int32_t height, std::int32_t fps) {
    // 4:2:0 needs even sizes; an encoder would refuse anything else anyway.
    if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0 || fps <= 0) {
        throwIfAvFailed(AVERROR(EINVAL), kMessageLibavH264Unavailable);
    }
    const AVCodec* codec = nullptr;
    for (const std::string& name : videoEncoders_) {
        codec = avcodec_find_encoder_by_name(name.c_str());
        if (codec) {
            videoEncoderName_ = name;
            break;
        }
    }
    if (!codec) {
        throwIfAvFailed(AVERROR_ENCODER_NOT_FOUND, kMessageLibavH264Unavailable);
    }
    planarInput_ = !listContains(codec->pix_fmts, AV_PIX_FMT_NV12, AV_PIX_FMT_NONE);
    if (planarInput_ && !listContains(codec->pix_fmts, AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE)) {
        throwIfAvFailed(AVERROR(EINVAL), kMessageLibavH264Unavailable);
    }

    video_.reset(avcodec_alloc_context3(codec));
    if (!video_) {
        throwIfAvFailed(AVERROR(ENOMEM), kMessageLibavH264Unavailable);
    }
    AVCodecContext& context = *video_;
    context.width = width;
    context.height = height;
    context.pix_fmt = planarInput_ ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_NV12;
    context.time_base = AVRational{1, fps};
    context.framerate = AVRational{fps, 1};
    context.sample_aspect_ratio = AVRational{1, 1};
    context.field_order = AV_FIELD_PROGRESSIVE;
    context.bit_rate = mp4VideoBitRate(width, height, fps);
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) {
        context.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }

    AVDictionary* options = nullptr;
    if (videoEncoderName_ == "libx264") {
        // The counterpart of MF_LOW_LATENCY: no frame reordering or look-ahead
        // (each frame leaves the encoder before the next one is captured). The
        // preset and the thread cap keep a 1080p30 recording at about one core,
        // leaving the rest of the machine to the game being recorded.
        av_dict_set(&options, "preset", "superfast", 0);
        av_dict_set(&options, "tune", "zerolatency", 0);
        context.thread_count = kEncoderThreads;
    }
    const int opened = avcodec_open2(&context, codec, &options);
    av_dict_free(&options);
    throwIfAvFailed(opened, kMessageLibavH264Unavailable);
    throwIfAvFailed(avcodec_parameters_from_context(videoStream_->codecpar, &context),
                    kMessageLibavH264Unavailable);
    videoStream_->time_base = context.time_base;
    videoStream_->avg_frame_rate = context.framerate;

    if (!planarInput_) {
        // Each sample gets a buffer of its own (the encoder may hold it); the
        // pool saves allocating 3 MB for every 1080p frame.
        framePool_.reset(av_buffer_pool_init(
            static_cast<int>(nv12FrameBytes(width, height)) + AV_INPUT_BUFFER_PADDING_SIZE,
            nullptr));
        if (!framePool_) {
            throwIfAvFailed(AVERROR(ENOMEM), kMessageLibavH264Unavailable);
        }
    }
}

void Mp4WriterFfmpeg::openAudioEncoder() {
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!codec || !listContains(codec->sample_fmts, AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_NONE)) {
        throwIfAvFailed(AVERROR_ENCODER_NOT_FOUND, kMessageAacEncoderUnavailable);
    }
    audio_.reset(avcodec_alloc_context3(codec));
    if (!audio_) {
        throwIfAvFailed(AVERROR(ENOMEM), kMessageAacEncoderUnavailable);
    }
    AVCodecContext& context = *audio_;
    context.sample_fmt = AV_SAMPLE_FMT_FLTP;
    context.sample_rate = kMp4AudioRate;
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    throwIfAvFailed(av_channel_layout_copy(&context.ch_layout, &stereo),
                    kMessageAacEncoderUnavailable);
    context.bit_rate = kMp4AacBitRate;
    context.time_base = AVRational{1, kMp4AudioRate};
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) {
        context.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    throwIfAvFailed(avcodec_open2(&context, codec, nullptr), kMessageAacEncoderUnavailable);
    if (context.frame_size <= 0) {
        throwIfAvFailed(AVERROR(EINVAL), kMessageAacEncoderUnavailable);
    }
    throwIfAvFailed(avcodec_parameters_from_context(audioStream_->codecpar, &context),
                    kMessageAacEncoderUnavailable);
    audioStream_->time_base = context.time_base;
}

void Mp4WriterFfmpeg::writeVideo(const SampleFill& fill, std::int64_t time, std::int64_t duration) {
    if (!begun_) {
        throwIfAvFailed(AVERROR(EINVAL), kMessageMediaProcessing);
    }
    if (planarInput_) {
        writePlanarVideo(fill, time, duration);
        return;
    }
    std::unique_ptr<LentVideoFrame> frame = lendVideoFrame();
    if (!frame) {
        throwIfAvFailed(AVERROR(EINVAL), kMessageMediaProcessing);
    }
    fill(frame->bytes, nv12FrameBytes(width_, height_));
    writeLentVideo(std::move(frame), time, duration);
}

std::unique_ptr<LentVideoFrame> Mp4WriterFfmpeg::lendVideoFrame() {
    if (planarInput_ || !framePool_) {
        return nullptr;
    }
    // av_buffer_pool_get may be called from any thread.
    AVBufferRef* buffer = av_buffer_pool_get(framePool_.get());
    if (!buffer) {
        throwIfAvFailed(AVERROR(ENOMEM), kMessageMediaProcessing);
    }
    return std::make_unique<PooledVideoFrame>(buffer);
}

void Mp4WriterFfmpeg::writeLentVideo(std::unique_ptr<LentVideoFrame> lent, std::int64_t time,
                                     std::int64_t duration) {
    auto* pooled = dynamic_cast<PooledVideoFrame*>(lent.get());
    if (!begun_ || !pooled) {
        throwIfAvFailed(AVERROR(EINVAL), kMessageMediaProcessing);
    }
    UniqueFrame frame(av_frame_alloc());
    if (!frame) {
        throwIfAvFailed(AVERROR(ENOMEM), kMessageMediaProcessing);
    }
    frame->width = width_;
    frame->height = height_;
    frame->format = AV_PIX_FMT_NV12;
    frame->buf[0] = pooled->release();  // the frame owns it from here
    frame->data[0] = frame->buf[0]->data;
    frame->linesize[0] = width_;
    frame->data[1] = frame->buf[0]->data + static_cast<std::size_t>(width_) * height_;
    frame->linesize[1] = width_;
    sendVideoAt(frame.get(), time, duration);
}

void Mp4WriterFfmpeg::writePlanarVideo(const SampleFill& fill, std::int64_t time,
                                       std::int64_t duration) {
    const std::size_t bytes = nv12FrameBytes(width_, height_);
    UniqueFrame frame(av_frame_alloc());
    if (!frame) {
        throwIfAvFailed(AVERROR(ENOMEM), kMessageMediaProcessing);
    }
    frame->width = width_;
    frame->height = height_;
    const std::size_t lumaBytes = static_cast<std::size_t>(width_) * height_;
    nv12Scratch_.resize(bytes);
    fill(nv12Scratch_.data(), bytes);
    frame->format = AV_PIX_FMT_YUV420P;
    throwIfAvFailed(av_frame_get_buffer(frame.get(), 0), kMessageMediaProcessing);
    const std::uint8_t* luma = nv12Scratch_.data();
    const std::uint8_t* chroma = luma + lumaBytes;
    for (std::int32_t y = 0; y < height_; ++y) {
        std::memcpy(frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0],
                    luma + static_cast<std::ptrdiff_t>(y) * width_, width_);
    }
    for (std::int32_t y = 0; y < height_ / 2; ++y) {
        const std::uint8_t* row = chroma + static_cast<std::ptrdiff_t>(y) * width_;
        std::uint8_t* u = frame->data[1] + static_cast<std::ptrdiff_t>(y) * frame->linesize[1];
        std::uint8_t* v = frame->data[2] + static_cast<std::ptrdiff_t>(y) * frame->linesize[2];
        for (std::int32_t x = 0; x < width_ / 2; ++x) {
            u[x] = row[2 * x];
            v[x] = row[2 * x + 1];
        }
    }
    sendVideoAt(frame.get(), time, duration);
}

void Mp4WriterFfmpeg::sendVideoAt(AVFrame* frame, std::int64_t time, std::int64_t duration) {
    // Time stamps in frame periods. Slots are distinct by construction; a
    // repeated one is moved on by one period rather than rejected by the
    // encoder, which needs strictly increasing time stamps.
    std::int64_t pts = toUnits(time, fps_);
    if (pts <= lastVideoPts_) {
        pts = lastVideoPts_ + 1;
    }
    const std::int64_t end = toUnits(time + duration, fps_);
    lastVideoPts_ = pts;
    videoDurations_[pts] = std::max<std::int64_t>(end - pts, 1);
    frame->pts = pts;
    sendVideo(frame);
}

void Mp4WriterFfmpeg::sendVideo(AVFrame* frame) {
    throwIfAvFailed(avcodec_send_frame(video_.get(), frame), kMessageMediaProcessing);
    drainPackets(*video_, *videoStream_, true);
}

void Mp4WriterFfmpeg::writeAudio(std::int32_t count, const SampleFill& fill, std::int64_t time,
                                 std::int64_t duration) {
    if (!begun_ || !audio_) {
        throwIfAvFailed(AVERROR(EINVAL), kMessageMediaProcessing);
    }
    const std::size_t bytes = static_cast<std::size_t>(count) * 4;
    std::vector<std::uint8_t> pcm(bytes);
    fill(pcm.data(), bytes);

    // The mix is continuous: a block that finds nothing pending starts the
    // next encoder frame at its own position; otherwise it follows on.
    if (pendingLeft_.empty()) {
        pendingPts_ = toUnits(time, kMp4AudioRate);
    }
    pendingLeft_.reserve(pendingLeft_.size() + count);
    pendingRight_.reserve(pendingRight_.size() + count);
    for (std::int32_t i = 0; i < count; ++i) {
        std::int16_t left = 0;
        std::int16_t right = 0;
        std::memcpy(&left, pcm.data() + 4 * i, 2);
        std::memcpy(&right, pcm.data() + 4 * i + 2, 2);
        pendingLeft_.push_back(static_cast<float>(left) / 32768.0f);
        pendingRight_.push_back(static_cast<float>(right) / 32768.0f);
    }
    encodePendingAudio(false);
}

void Mp4WriterFfmpeg::encodePendingAudio(bool flush) {
    const std::size_t frameSize = static_cast<std::size_t>(audio_->frame_size);
    while (pendingLeft_.size() >= frameSize || (flush && !pendingLeft_.empty())) {
        const std::size_t count = std::min(frameSize, pendingLeft_.size());
        UniqueFrame frame(av_frame_alloc());
        if (!frame) {
            throwIfAvFailed(AVERROR(ENOMEM), kMessageMediaProcessing);
        }
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = kMp4AudioRate;
        frame->nb_samples = static_cast<int>(count);
        throwIfAvFailed(av_channel_layout_copy(&frame->ch_layout, &audio_->ch_layout),
                        kMessageMediaProcessing);
        throwIfAvFailed(av_frame_get_buffer(frame.get(), 0), kMessageMediaProcessing);
        std::memcpy(frame->data[0], pendingLeft_.data(), count * sizeof(float));
        std::memcpy(frame->data[1], pendingRight_.data(), count * sizeof(float));
        pendingLeft_.erase(pendingLeft_.begin(), pendingLeft_.begin() + count);
        pendingRight_.erase(pendingRight_.begin(), pendingRight_.begin() + count);
        frame->pts = pendingPts_;
        pendingPts_ += static_cast<std::int64_t>(count);
        sendAudio(frame.get());
    }
}

void Mp4WriterFfmpeg::sendAudio(AVFrame* frame) {
    throwIfAvFailed(avcodec_send_frame(audio_.get(), frame), kMessageMediaProcessing);
    drainPackets(*audio_, *audioStream_, false);
}

void Mp4WriterFfmpeg::drainPackets(AVCodecContext& encoder, AVStream& stream, bool video) {
    for (;;) {
        const int received = avcodec_receive_packet(&encoder, packet_.get());
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
            return;
        }
        throwIfAvFailed(received, kMessageMediaProcessing);
        if (video) {
            // x264 leaves the duration to the caller; the last frame's would
            // otherwise be guessed by the muxer.
            const auto found = videoDurations_.find(packet_->pts);
            if (found != videoDurations_.end()) {
                packet_->duration = found->second;
                videoDurations_.erase(found);
            }
        }
        packet_->stream_index = stream.index;
        av_packet_rescale_ts(packet_.get(), encoder.time_base, stream.time_base);
        // Takes the packet's data whether or not it succeeds.
        throwIfAvFailed(av_interleaved_write_frame(format_.get(), packet_.get()),
                        kMessageMp4WriteFailed);
        writeFragments(kMessageMp4WriteFailed);
    }
}

void Mp4WriterFfmpeg::writeFragments(const wchar_t* message) {
    avio_flush(format_->pb);
    if (!fragments_->writeWhole()) {
        throwIfAvFailed(AVERROR(errno ? errno : EIO), message);
    }
}

void Mp4WriterFfmpeg::finalize() {
    const bool wasBegun = begun_;
    begun_ = false;
    try {
        if (!wasBegun || !format_) {
            throwIfAvFailed(AVERROR(EINVAL), kMessageMp4FinalizeFailed);
        }
        // The encoders' last frames, then the index ("moov") at the end.
        try {
            if (audio_) {
                encodePendingAudio(true);
                sendAudio(nullptr);
            }
            sendVideo(nullptr);
        } catch (const Failure& failure) {
            // Keep the error code of the step that failed.
            const std::size_t code = failure.message.rfind(L" (");
            fail(kMessageMp4FinalizeFailed +
                 (code == std::wstring::npos ? std::wstring() : failure.message.substr(code)));
        }
        throwIfAvFailed(av_write_trailer(format_.get()), kMessageMp4FinalizeFailed);
        avio_flush(format_->pb);
        if (!fragments_->finish()) {
            throwIfAvFailed(AVERROR(errno ? errno : EIO), kMessageMp4FinalizeFailed);
        }
    } catch (...) {
        closeFile();
        throw;
    }
    closeFile();
}

void Mp4WriterFfmpeg::release() {
    if (begun_) {
        try {
            finalize();
        } catch (const Failure&) {
            // Release after a failure: the file stays as far as it got.
        }
    }
    begun_ = false;
    closeFile();
}

void Mp4WriterFfmpeg::closeFile() {
    // The stream is ours (custom I/O): freed here, never closed as a file by
    // the context's owner.
    if (format_ && format_->pb) {
        // What the muxer still holds of a fragment stays out: the file ends
        // with its last whole one.
        av_freep(&format_->pb->buffer);
        avio_context_free(&format_->pb);
    }
    fileOpen_ = false;
    fragments_.reset();
    video_.reset();
    audio_.reset();
    packet_.reset();
    framePool_.reset();
    format_.reset();
    videoStream_ = nullptr;
    audioStream_ = nullptr;
    pendingLeft_.clear();
    pendingRight_.clear();
    videoDurations_.clear();
}

std::unique_ptr<Mp4Writer> createLibavMp4Writer() {
    // x264 encodes inside each write: on a thread of its own it does not
    // count as the recording loop's load.
    return std::make_unique<BackgroundMp4Writer>(std::make_unique<Mp4WriterFfmpeg>());
}

}  // namespace zelk
