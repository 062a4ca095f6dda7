#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "encoders/libav_owners_linux.h"
#include "encoders/mp4_writer.h"

struct AVStream;

namespace zelk {

class FragmentFile;

// The MP4 writer on Debian's FFmpeg libraries: libavformat's mp4 muxer, H.264
// through libx264 (libopenh264 where x264 is missing) and libavcodec's own AAC
// encoder, at the bit rates of the Windows writer.
// The file is written as fragments (a fragmented MP4, one at least every
// second) through a FragmentFile, so that a recording killed at any moment
// plays up to its last second; completeMp4 gives it its full index at the end.
class Mp4WriterFfmpeg final : public Mp4Writer {
public:
    // H.264 encoders tried in order; the first one libavcodec has is used.
    // Tests name others to reach the planar input path and the missing-encoder
    // failure.
    explicit Mp4WriterFfmpeg(std::vector<std::string> videoEncoders = {"libx264", "libopenh264"});
    ~Mp4WriterFfmpeg() override;
    Mp4WriterFfmpeg(const Mp4WriterFfmpeg&) = delete;
    Mp4WriterFfmpeg& operator=(const Mp4WriterFfmpeg&) = delete;

    HResult enterThread() override { return 0; }
    void leaveThread() override {}
    HResult startFramework() override { return 0; }
    void create(const std::wstring& path, std::int32_t width, std::int32_t height, std::int32_t fps,
                bool hasAudio, bool hardware) override;
    // libavcodec offers no hardware vendor to tell apart here: always H264Cpu.
    EncoderKind encoder() override { return EncoderKind::H264Cpu; }
    bool begun() const override { return begun_; }
    void writeVideo(const SampleFill& fill, std::int64_t time, std::int64_t duration) override;
    // Frames from the encoder's buffer pool (NV12 encoders only): the picture
    // is converted straight into the buffer the encoder reads.
    std::unique_ptr<LentVideoFrame> lendVideoFrame() override;
    void writeLentVideo(std::unique_ptr<LentVideoFrame> frame, std::int64_t time,
                        std::int64_t duration) override;
    void writeAudio(std::int32_t count, const SampleFill& fill, std::int64_t time,
                    std::int64_t duration) override;
    void finalize() override;
    void release() override;

    // The name of the H.264 encoder in use ("libx264"), empty before create.
    const std::string& videoEncoderName() const { return videoEncoderName_; }

private:
    void openVideoEncoder(std::int32_t width, std::int32_t height, std::int32_t fps);
    void openAudioEncoder();
    // The planar (I420) path: fill an NV12 frame, split its chroma on the way.
    void writePlanarVideo(const SampleFill& fill, std::int64_t time, std::int64_t duration);
    // Time stamp and duration in frame periods, then into the encoder.
    void sendVideoAt(AVFrame* frame, std::int64_t time, std::int64_t duration);
    void sendVideo(AVFrame* frame);
    void sendAudio(AVFrame* frame);
    // Moves every packet the encoder has ready into the file.
    void drainPackets(AVCodecContext& encoder, AVStream& stream, bool video);
    void encodePendingAudio(bool flush);
    // Hands what the muxer wrote to the file; raises message when that fails.
    void writeFragments(const wchar_t* message);
    void closeFile();

    std::vector<std::string> videoEncoders_;
    std::string videoEncoderName_;
    std::unique_ptr<FragmentFile> fragments_;
    UniqueOutputFormat format_;
    UniqueCodecContext video_;
    UniqueCodecContext audio_;
    UniquePacket packet_;
    UniqueBufferPool framePool_;
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    bool planarInput_ = false;  // the encoder takes I420: NV12 chroma is split on the way
    std::vector<std::uint8_t> nv12Scratch_;
    bool fileOpen_ = false;
    bool begun_ = false;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t fps_ = 0;

    // Video: the last frame's time stamp (in frames) and the duration of every
    // frame inside the encoder, by time stamp, for the packets it returns.
    std::int64_t lastVideoPts_ = -1;
    std::map<std::int64_t, std::int64_t> videoDurations_;

    // Audio: PCM not yet handed to the encoder, one float plane per channel
    // (libavcodec's AAC encoder takes 1 024-frame planar float frames), and
    // the 48 kHz position of its first frame.
    std::vector<float> pendingLeft_;
    std::vector<float> pendingRight_;
    std::int64_t pendingPts_ = 0;
};

// createMp4Writer on FFmpeg's libraries, reached through the platform's table.
std::unique_ptr<Mp4Writer> createLibavMp4Writer();

// The Windows texts of these two send the user to Windows' media
// components; here FFmpeg's libraries are what to check.
constexpr const wchar_t* kMessageLibavMp4CreateFailed =
    L"Не удалось создать файл MP4. Проверьте папку и библиотеки FFmpeg (libavformat).";
constexpr const wchar_t* kMessageLibavH264Unavailable =
    L"Кодировщик H.264 недоступен. Проверьте, что в библиотеках FFmpeg есть libx264 или "
    L"OpenH264.";

}  // namespace zelk
