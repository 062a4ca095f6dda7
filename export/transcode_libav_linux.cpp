/*
 * Re-encodes a range of a recording to an H.264/AAC MP4 inside the process, and reads a file's
 * duration. Packets go from the input through decode to takeVideo or takeAudio, which cut them to
 * the range and convert them; encode then passes the results to the muxer. Times are compared in
 * 100 ns from the start of the file, while the encoders count in frame slots and samples. Failed
 * libav calls throw LibavError, which transcodeOnLibav turns into false after deleting the partial
 * file.
 */
#include "export/transcode_libav_linux.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/ticks.h"
#include "encoders/libav_owners_linux.h"

namespace zelk {

namespace {

// The same rates as the 1250k and 96k in ffmpegExportArguments; keep them equal so that a copy's
// size does not depend on which encoder made it.
constexpr std::int64_t kVideoBitRate = 1'250'000;
constexpr std::int64_t kAudioBitRate = 96'000;
// The largest value, so the tests for time >= end_ need no special case. Arithmetic on end_ would
// overflow with it and has to test for it first.
constexpr std::int64_t kNoEnd = std::numeric_limits<std::int64_t>::max();

// The log level is global to the process, so it is set once, however many threads get here.
void silenceLibav() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

using Codec = UniqueCodecContext;
using Frame = UniqueFrame;
using Packet = UniquePacket;

// A libav call that failed; the transcode then ends without a file.
struct LibavError {};

// libav reports errors as negative results. AVERROR(EAGAIN) and AVERROR_EOF are negative too, so
// callers that expect them test for them before calling this.
void check(int result) {
    if (result < 0) {
        throw LibavError{};
    }
}

template <typename T>
T* checked(T* pointer) {
    if (!pointer) {
        throw LibavError{};
    }
    return pointer;
}

// One sample of any interleaved or planar PCM layout as float.
float sampleAt(const AVFrame& frame, int channel, int index, int channels) {
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    // Planar audio has one plane per channel; interleaved audio has all channels in plane 0. In
    // interleaved stereo, sample 3 of channel 1 is at position 3 * 2 + 1 = 7.
    const int plane = planar ? channel : 0;
    const int position = planar ? index : index * channels + channel;
    // extended_data also reaches the planes of planar audio with more channels than the fixed data
    // array holds.
    const std::uint8_t* data = frame.extended_data[plane];
    switch (av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_U8:
            // Unsigned 8-bit audio has its silence at 128: 0 becomes -1 and 255 becomes about
            // 0.99.
            return (static_cast<float>(data[position]) - 128.0f) / 128.0f;
        case AV_SAMPLE_FMT_S16: {
            std::int16_t value;
            std::memcpy(&value, data + 2 * position, 2);
            return static_cast<float>(value) / 32768.0f;
        }
        case AV_SAMPLE_FMT_S32: {
            std::int32_t value;
            std::memcpy(&value, data + 4 * position, 4);
            return static_cast<float>(value) / 2147483648.0f;
        }
        case AV_SAMPLE_FMT_FLT: {
            float value;
            std::memcpy(&value, data + 4 * position, 4);
            return value;
        }
        case AV_SAMPLE_FMT_DBL: {
            double value;
            std::memcpy(&value, data + 8 * position, 8);
            return static_cast<float>(value);
        }
        default:
            // Other sample formats, such as 64-bit integers, end the whole transcode.
            throw LibavError{};
    }
}

Codec openDecoder(const AVStream& stream) {
    const AVCodec* codec = checked(avcodec_find_decoder(stream.codecpar->codec_id));
    Codec context(checked(avcodec_alloc_context3(codec)));
    check(avcodec_parameters_to_context(context.get(), stream.codecpar));
    // frameTime converts the decoder's timestamps with this time base, and the copied codec
    // parameters do not carry it.
    context->pkt_timebase = stream.time_base;
    context->thread_count = 0;  // as many as the machine has
    check(avcodec_open2(context.get(), codec, nullptr));
    return context;
}

// One transcode, for a single call of run. When run returns false or throws, the caller has to
// call discard to get rid of the partial file.
class LibavTranscode {
public:
    LibavTranscode(const EncodeRequest& request, ExportControl& control)
        : request_(request), control_(control) {}

    bool run() {
        openInput();
        // Needs the input open first: the encoders take their size, sample rate and channel count
        // from the decoders.
        openOutput();
        start_ = static_cast<std::int64_t>(request_.startSeconds) * kTicksPerSecond;
        end_ = request_.endSeconds == 0
                   ? kNoEnd
                   : static_cast<std::int64_t>(request_.endSeconds) * kTicksPerSecond;
        if (request_.startSeconds != 0) {
            // To the key frame at or before the start; what lies before it
            // is decoded and dropped. The result does not matter: without a
            // seek everything before the start is dropped the same way.
            const std::int64_t target =
                static_cast<std::int64_t>(request_.startSeconds) * AV_TIME_BASE + origin_;
            // Stream -1 means that the target is in AV_TIME_BASE units, and the file's own start
            // time is part of it: 30 s in a file that starts at 1,400,000 gives 31,400,000. The
            // target is also the upper limit, so the seek does not land after it.
            avformat_seek_file(input_.get(), -1, std::numeric_limits<std::int64_t>::min(), target,
                               target, 0);
        }
        Packet packet(checked(av_packet_alloc()));
        // Ends early once both streams have passed the end of the range. Without an audio stream
        // audioDone_ is set from the start, so the video alone decides.
        while (!(videoDone_ && audioDone_)) {
            if (control_.cancelRequested) {
                return false;
            }
            const int read = av_read_frame(input_.get(), packet.get());
            if (read == AVERROR_EOF) {
                break;
            }
            check(read);
            if (packet->stream_index == videoIndex_ && !videoDone_) {
                decode(*videoDecoder_, packet.get(), true);
            } else if (packet->stream_index == audioIndex_ && !audioDone_) {
                decode(*audioDecoder_, packet.get(), false);
            }
            // The packet is reused, so its data is released before the next read.
            av_packet_unref(packet.get());
        }
        // What the decoders still hold belongs to the copy too.
        if (!videoDone_) {
            // A null packet makes the decoder hand out the frames it holds back for reordering. A
            // stream that is already done has passed the end and needs none of them.
            decode(*videoDecoder_, nullptr, true);
        }
        if (audioDecoder_ && !audioDone_) {
            decode(*audioDecoder_, nullptr, false);
        }
        // No frame fell into the range, for example because the start lies after the end of the
        // video. Audio alone does not make a copy.
        if (videoFrames_ == 0) {
            return false;
        }
        if (audioEncoder_) {
            // The remainder goes in before the null frame, since an encoder accepts no more frames
            // after that.
            encodePendingAudio(true);
            encode(*audioEncoder_, *audioStream_, nullptr);
        }
        encode(*videoEncoder_, *videoStream_, nullptr);
        // The mp4 muxer moves the index in front of the data here.
        check(av_write_trailer(output_.get()));
        // Checked because buffered data may reach the disk only now, so a full disk can first show
        // up here.
        check(avio_closep(&output_->pb));
        return true;
    }

private:
    void openInput() {
        // The "file:" prefix keeps libav from reading a colon in the path as the end of a protocol
        // name.
        const std::string file = "file:" + toUtf8(request_.source);
        AVFormatContext* input = nullptr;
        check(avformat_open_input(&input, file.c_str(), nullptr, nullptr));
        // Owned from here on, so the checks below can throw without leaking it.
        input_.reset(input);
        check(avformat_find_stream_info(input, nullptr));
        for (unsigned i = 0; i < input->nb_streams; ++i) {
            const AVStream& stream = *input->streams[i];
            const AVMediaType type = stream.codecpar->codec_type;
            // A cover picture is listed as a video stream too; taking it would export a still
            // image.
            if (type == AVMEDIA_TYPE_VIDEO && videoIndex_ < 0 &&
                !(stream.disposition & AV_DISPOSITION_ATTACHED_PIC)) {
                videoIndex_ = static_cast<int>(i);
            } else if (type == AVMEDIA_TYPE_AUDIO && audioIndex_ < 0) {
                audioIndex_ = static_cast<int>(i);
            }
        }
        if (videoIndex_ < 0) {
            throw LibavError{};
        }
        // Some files start at a time other than zero. frameTime subtracts this origin and the seek
        // in run adds it.
        origin_ = input->start_time != AV_NOPTS_VALUE ? input->start_time : 0;
        videoDecoder_ = openDecoder(*input->streams[videoIndex_]);
        if (audioIndex_ >= 0) {
            audioDecoder_ = openDecoder(*input->streams[audioIndex_]);
        } else {
            audioDone_ = true;
        }
        AVRational rate = av_guess_frame_rate(input, input->streams[videoIndex_], nullptr);
        // The output has a constant whole rate: 30000/1001 becomes 30 and 24000/1001 becomes 24.
        // An unknown rate counts as 30, and the clamp keeps the time base 1/fps_ valid.
        fps_ = rate.num > 0 && rate.den > 0 ? static_cast<int>(std::lround(av_q2d(rate))) : 30;
        fps_ = std::clamp(fps_, 1, 240);
        // Used for progress alone; it stays 0 when the file does not tell its length.
        if (input->duration != AV_NOPTS_VALUE && input->duration > 0) {
            sourceDuration_ = av_rescale(input->duration, kTicksPerSecond, AV_TIME_BASE);
        }
    }

    void openOutput() {
        outputPath_ = toUtf8(request_.output);
        const std::string file = "file:" + outputPath_;
        AVFormatContext* output = nullptr;
        check(avformat_alloc_output_context2(&output, nullptr, "mp4", file.c_str()));
        output_.reset(checked(output));
        check(avio_open(&output_->pb, file.c_str(), AVIO_FLAG_WRITE));
        // Set only after the open succeeded, so discard does not delete a file that this transcode
        // never opened for writing.
        created_ = true;

        openVideoEncoder();
        if (audioDecoder_) {
            openAudioEncoder();
        }
        AVDictionary* options = nullptr;
        av_dict_set(&options, "movflags", "+faststart", 0);
        // The streams must be complete by now. The muxer may replace their time bases here, which
        // is why encode rescales every packet.
        const int written = avformat_write_header(output_.get(), &options);
        // Freed before the check, because a throw would leak it.
        av_dict_free(&options);
        check(written);
    }

    void openVideoEncoder() {
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (!codec) {
            codec = checked(avcodec_find_encoder_by_name("libopenh264"));
        }
        videoStream_ = checked(avformat_new_stream(output_.get(), nullptr));
        videoEncoder_.reset(checked(avcodec_alloc_context3(codec)));
        AVCodecContext& context = *videoEncoder_;
        // 4:2:0 needs even sizes; an odd source loses its last row or column.
        context.width = videoDecoder_->width & ~1;
        context.height = videoDecoder_->height & ~1;
        // A source one pixel wide or high rounds down to 0 and cannot be encoded.
        if (context.width <= 0 || context.height <= 0) {
            throw LibavError{};
        }
        context.pix_fmt = AV_PIX_FMT_YUV420P;
        // One unit is one frame, so a video pts is simply the number of a frame slot.
        context.time_base = AVRational{1, fps_};
        context.framerate = AVRational{fps_, 1};
        context.sample_aspect_ratio = AVRational{1, 1};
        context.field_order = AV_FIELD_PROGRESSIVE;
        context.bit_rate = kVideoBitRate;
        // MP4 keeps the codec's parameter sets in the file header, not in the stream. The flag has
        // to be set before the encoder is opened.
        if (output_->oformat->flags & AVFMT_GLOBALHEADER) {
            context.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        AVDictionary* options = nullptr;
        // An encoder without this option leaves it in the dictionary and still opens, so the
        // fallback encoder can share this code.
        av_dict_set(&options, "preset", "veryfast", 0);
        const int opened = avcodec_open2(&context, codec, &options);
        av_dict_free(&options);
        check(opened);
        // Done after the open, because the encoder fills in its header data there.
        check(avcodec_parameters_from_context(videoStream_->codecpar, &context));
        videoStream_->time_base = context.time_base;
        videoStream_->avg_frame_rate = context.framerate;
        scaled_.reset(checked(av_frame_alloc()));
    }

    void openAudioEncoder() {
        const AVCodec* codec = checked(avcodec_find_encoder_by_name("aac"));
        audioStream_ = checked(avformat_new_stream(output_.get(), nullptr));
        audioEncoder_.reset(checked(avcodec_alloc_context3(codec)));
        AVCodecContext& context = *audioEncoder_;
        // The aac encoder takes planar float; this is why sampleAt converts every format and
        // pending_ has one queue per channel.
        context.sample_fmt = AV_SAMPLE_FMT_FLTP;
        // The source's rate is kept, so samples pass through without resampling.
        context.sample_rate = audioDecoder_->sample_rate > 0 ? audioDecoder_->sample_rate : 48'000;
        const int channels = audioDecoder_->ch_layout.nb_channels > 0
                                 ? std::min(audioDecoder_->ch_layout.nb_channels, 8)
                                 : 2;
        av_channel_layout_default(&context.ch_layout, channels);
        context.bit_rate = kAudioBitRate;
        context.time_base = AVRational{1, context.sample_rate};
        if (output_->oformat->flags & AVFMT_GLOBALHEADER) {
            context.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        check(avcodec_open2(&context, codec, nullptr));
        // A frame size of 0 would keep the loop in encodePendingAudio running forever without
        // taking a sample.
        if (context.frame_size <= 0) {
            throw LibavError{};
        }
        check(avcodec_parameters_from_context(audioStream_->codecpar, &context));
        audioStream_->time_base = context.time_base;
        // The number of queues is the encoder's channel count; takeAudio and encodePendingAudio
        // loop over it.
        pending_.assign(static_cast<std::size_t>(channels), {});
    }

    // The frame's time in 100 ns from the start of the file.
    std::int64_t frameTime(const AVFrame& frame, const AVCodecContext& decoder) const {
        // The decoder's best estimate comes first, since damaged or odd files can lack a plain
        // pts. With neither, the frame has no place in the copy and the callers drop it.
        std::int64_t pts = frame.best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) {
            pts = frame.pts;
        }
        if (pts == AV_NOPTS_VALUE) {
            return AV_NOPTS_VALUE;
        }
        const std::int64_t ticks = av_rescale_q(pts, decoder.pkt_timebase,
                                                AVRational{1, static_cast<int>(kTicksPerSecond)});
        // A pts of 216,000 at 1/90,000 is 24,000,000 ticks; with an origin of 1,400,000
        // (14,000,000 ticks) the frame lies 1 s into the file.
        return ticks - av_rescale(origin_, kTicksPerSecond, AV_TIME_BASE);
    }

    // Sends one packet, or null to drain, and takes every frame that is ready before returning, so
    // the decoder has room for the next packet.
    void decode(AVCodecContext& decoder, const AVPacket* packet, bool video) {
        const int sent = avcodec_send_packet(&decoder, packet);
        // A damaged packet costs one frame, not the copy.
        if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_EOF &&
            sent != AVERROR_INVALIDDATA) {
            check(sent);
        }
        Frame frame(checked(av_frame_alloc()));
        for (;;) {
            const int received = avcodec_receive_frame(&decoder, frame.get());
            // EAGAIN: the decoder wants another packet. EOF: it has been drained.
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
                return;
            }
            if (received == AVERROR_INVALIDDATA) {
                continue;
            }
            check(received);
            if (video) {
                takeVideo(*frame);
            } else {
                takeAudio(*frame);
            }
            av_frame_unref(frame.get());
            // The frame just taken was past the end, so those after it are not wanted either.
            if (video ? videoDone_ : audioDone_) {
                return;
            }
        }
    }

    void takeVideo(const AVFrame& frame) {
        const std::int64_t time = frameTime(frame, *videoDecoder_);
        if (time == AV_NOPTS_VALUE) {
            return;
        }
        // The end is exclusive. Frames leave the decoder in display order, so the first one at or
        // after it finishes the stream.
        if (time >= end_) {
            videoDone_ = true;
            return;
        }
        // Called before the start test: frames decoded on the way from the key frame to the start
        // report 0.
        reportProgress(time);
        if (time < start_) {
            return;
        }
        // Frame slots: a second frame in the same slot is dropped, as a
        // constant-rate player would.
        const std::int64_t pts =
            (time - start_) * fps_ / kTicksPerSecond +
            (((time - start_) * fps_ % kTicksPerSecond) * 2 >= kTicksPerSecond ? 1 : 0);
        // pts is the nearest slot, with halves rounded up: at 30 fps a frame 0.05 s after the
        // start gives 1 and a remainder of 5,000,000, so slot 2. Skipped slots are fine, as the
        // frame before them is shown for longer, but the encoder needs rising numbers.
        if (pts <= lastVideoPts_) {
            return;
        }
        lastVideoPts_ = pts;

        AVCodecContext& encoder = *videoEncoder_;
        // The whole picture is scaled to the encoder's size, even if the source changes size
        // midway. The call reuses the old context or frees it and makes a new one, hence release
        // before reset.
        scale_.reset(sws_getCachedContext(scale_.release(), frame.width, frame.height,
                                          static_cast<AVPixelFormat>(frame.format), encoder.width,
                                          encoder.height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr,
                                          nullptr, nullptr));
        checked(scale_.get());
        // The encoder may still hold the previous picture, so each frame gets a new buffer and
        // does not write over the old one.
        av_frame_unref(scaled_.get());
        scaled_->format = AV_PIX_FMT_YUV420P;
        scaled_->width = encoder.width;
        scaled_->height = encoder.height;
        check(av_frame_get_buffer(scaled_.get(), 0));
        check(sws_scale(scale_.get(), frame.data, frame.linesize, 0, frame.height, scaled_->data,
                        scaled_->linesize));
        scaled_->pts = pts;
        ++videoFrames_;
        encode(encoder, *videoStream_, scaled_.get());
    }

    void takeAudio(const AVFrame& frame) {
        const std::int64_t time = frameTime(frame, *audioDecoder_);
        if (time == AV_NOPTS_VALUE || frame.nb_samples <= 0) {
            return;
        }
        if (time >= end_) {
            audioDone_ = true;
            return;
        }
        const std::int64_t rate = frame.sample_rate > 0 ? frame.sample_rate : 48'000;
        // Whole samples before the start are cut off, and those at or after
        // the end.
        std::int64_t first = 0;
        if (time < start_) {
            // Rounded up, so a sample that begins before the start is cut: 100 ticks at 48,000 Hz
            // are 0.48 samples, and first becomes 1.
            first = ((start_ - time) * rate + kTicksPerSecond - 1) / kTicksPerSecond;
        }
        std::int64_t last = frame.nb_samples;
        // Without an end the product below would overflow.
        if (end_ != kNoEnd) {
            last = std::min<std::int64_t>(
                last, ((end_ - time) * rate + kTicksPerSecond - 1) / kTicksPerSecond);
        }
        // The whole frame lies outside the range, as happens between the seek position and the
        // start.
        if (first >= last) {
            return;
        }
        if (!audioStarted_) {
            // Audio that begins after the start of the range keeps its delay and stays in step
            // with the picture: 0.5 s at 48,000 Hz gives a first pts of 24,000. Later pts values
            // follow from the number of samples.
            const std::int64_t firstTime = time + first * kTicksPerSecond / rate - start_;
            pendingPts_ = av_rescale(std::max<std::int64_t>(firstTime, 0),
                                     audioEncoder_->sample_rate, kTicksPerSecond);
            audioStarted_ = true;
        }
        const int sourceChannels =
            frame.ch_layout.nb_channels > 0 ? frame.ch_layout.nb_channels : 1;
        for (std::size_t channel = 0; channel < pending_.size(); ++channel) {
            // A frame with fewer channels than the encoder repeats its last one, so mono fills
            // both sides of stereo. Surplus source channels are left out.
            const int from = std::min(static_cast<int>(channel), sourceChannels - 1);
            for (std::int64_t i = first; i < last; ++i) {
                pending_[channel].push_back(
                    sampleAt(frame, from, static_cast<int>(i), sourceChannels));
            }
        }
        encodePendingAudio(false);
    }

    // Cuts the queues into frames of the encoder's size. With 2500 samples waiting and a size of
    // 1024, two frames go out and 452 samples stay for the next call; flush sends these as a short
    // last frame.
    void encodePendingAudio(bool flush) {
        AVCodecContext& encoder = *audioEncoder_;
        const std::size_t frameSize = static_cast<std::size_t>(encoder.frame_size);
        // Queue 0 speaks for all of them, since takeAudio adds the same number of samples to each.
        while (!pending_.empty() &&
               (pending_[0].size() >= frameSize || (flush && !pending_[0].empty()))) {
            const std::size_t count = std::min(frameSize, pending_[0].size());
            Frame frame(checked(av_frame_alloc()));
            frame->format = AV_SAMPLE_FMT_FLTP;
            frame->sample_rate = encoder.sample_rate;
            frame->nb_samples = static_cast<int>(count);
            check(av_channel_layout_copy(&frame->ch_layout, &encoder.ch_layout));
            check(av_frame_get_buffer(frame.get(), 0));
            for (std::size_t channel = 0; channel < pending_.size(); ++channel) {
                std::memcpy(frame->data[channel], pending_[channel].data(), count * sizeof(float));
                pending_[channel].erase(pending_[channel].begin(),
                                        pending_[channel].begin() + count);
            }
            frame->pts = pendingPts_;
            pendingPts_ += static_cast<std::int64_t>(count);
            encode(encoder, *audioStream_, frame.get());
        }
    }

    // Sends one frame, or null to flush, and writes every packet that is ready. Video and audio
    // share it, with the stream telling where the packets go.
    void encode(AVCodecContext& encoder, AVStream& stream, const AVFrame* frame) {
        check(avcodec_send_frame(&encoder, frame));
        // One packet serves both encoders, because the muxer takes over its contents on each write
        // and leaves it blank.
        if (!packet_) {
            packet_.reset(checked(av_packet_alloc()));
        }
        for (;;) {
            const int received = avcodec_receive_packet(&encoder, packet_.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
                return;
            }
            check(received);
            if (packet_->duration == 0 && &encoder == videoEncoder_.get()) {
                packet_->duration = 1;  // one frame period: the last frame's length
            }
            packet_->stream_index = stream.index;
            av_packet_rescale_ts(packet_.get(), encoder.time_base, stream.time_base);
            // The muxer holds packets back until it can write both streams in time order, so the
            // two encoders need not run in step.
            check(av_interleaved_write_frame(output_.get(), packet_.get()));
        }
    }

    void reportProgress(std::int64_t time) {
        const std::int64_t end = end_ != kNoEnd ? end_ : sourceDuration_;
        // With neither an end nor a known length the progress stays as it was. Otherwise, in a
        // range of 30 to 90 s, a frame at 45 s gives 250.
        if (end <= start_) {
            return;
        }
        const std::int64_t done = std::clamp<std::int64_t>(time - start_, 0, end - start_);
        control_.progressPermille = static_cast<std::int32_t>(done * 1000 / (end - start_));
    }

public:
    // Closes everything; a file that was not finished is deleted.
    void discard() {
        // Closed before the file is removed.
        output_.reset();
        if (created_) {
            ::unlink(outputPath_.c_str());
        }
    }

private:
    // A reference, so the caller's request must outlive this object.
    const EncodeRequest& request_;
    ExportControl& control_;
    UniqueInputFormat input_;
    UniqueOutputFormat output_;
    Codec videoDecoder_;
    Codec audioDecoder_;
    Codec videoEncoder_;
    Codec audioEncoder_;
    UniqueScaler scale_;
    Frame scaled_;
    Packet packet_;
    // Both streams belong to output_ and are gone once it is reset.
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    int videoIndex_ = -1;
    int audioIndex_ = -1;
    std::int64_t origin_ = 0;  // the file's start time, AV_TIME_BASE units
    int fps_ = 30;
    // The range in 100 ns from the start of the file, set by run before the first frame is
    // decoded.
    std::int64_t start_ = 0;
    std::int64_t end_ = kNoEnd;
    std::int64_t sourceDuration_ = 0;
    // Set when a stream has passed the end of the range; its further packets are then skipped.
    bool videoDone_ = false;
    bool audioDone_ = false;
    // -1 lets slot 0 pass the test for rising numbers.
    std::int64_t lastVideoPts_ = -1;
    std::int64_t videoFrames_ = 0;
    bool audioStarted_ = false;
    // Decoded samples waiting for a full encoder frame, one queue per channel, all equally long.
    std::vector<std::vector<float>> pending_;
    // The pts of the first waiting sample, counted in samples from the start of the range.
    std::int64_t pendingPts_ = 0;
    std::string outputPath_;
    bool created_ = false;
};

}  // namespace

std::int64_t mediaDurationOnLibav(const std::wstring& path) {
    silenceLibav();
    const std::string file = "file:" + toUtf8(path);
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, file.c_str(), nullptr, nullptr) < 0) {
        return 0;
    }
    UniqueInputFormat input(opened);
    // The container's header often has the duration already. Stream info costs reading into the
    // file, so it is tried only when the header has none.
    if (input->duration == AV_NOPTS_VALUE || input->duration <= 0) {
        if (avformat_find_stream_info(input.get(), nullptr) < 0 ||
            input->duration == AV_NOPTS_VALUE || input->duration <= 0) {
            return 0;
        }
    }
    // From microseconds to 100 ns: 1,500,000 becomes 15,000,000.
    return av_rescale(input->duration, kTicksPerSecond, AV_TIME_BASE);
}

bool transcodeOnLibav(const EncodeRequest& request, ExportControl& control) {
    silenceLibav();
    LibavTranscode transcode(request, control);
    bool done = false;
    try {
        // All exceptions end here, failed allocations included, so each failure takes the same
        // path through discard as a cancel.
        done = transcode.run();
    } catch (...) {
        done = false;
    }
    if (!done) {
        transcode.discard();
    }
    return done;
}

}  // namespace zelk
