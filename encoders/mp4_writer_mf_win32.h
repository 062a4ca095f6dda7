#pragma once

#include "encoders/media_foundation_win32.h"

#include <wrl/client.h>

#include <functional>

#include "encoders/durable_file_stream_win32.h"
#include "encoders/mp4_media_types.h"
#include "encoders/mp4_writer.h"

namespace zelk {

// The MP4 writer on the Media Foundation sink writer: Media Foundation picks
// the H.264 and AAC encoders and the MP4 multiplexer. The writer owns its
// MFStartup: MFShutdown follows when it is destroyed.
class Mp4WriterMediaFoundation final : public Mp4Writer {
public:
    // api holds the entry points (the process's table in the product, fakes in
    // tests); load fills it and answers whether every entry point was found.
    // flush makes the recording's file durable (empty: FlushFileBuffers).
    Mp4WriterMediaFoundation(const MediaFoundationApi& api, std::function<bool()> load,
                             FileFlush flush = {});
    ~Mp4WriterMediaFoundation() override;
    Mp4WriterMediaFoundation(const Mp4WriterMediaFoundation&) = delete;
    Mp4WriterMediaFoundation& operator=(const Mp4WriterMediaFoundation&) = delete;

    HResult enterThread() override;
    void leaveThread() override;
    HResult startFramework() override;
    void create(const std::wstring& path, std::int32_t width, std::int32_t height, std::int32_t fps,
                bool hasAudio, bool hardware) override;
    EncoderKind encoder() override;
    bool begun() const override { return begun_; }
    void writeVideo(const SampleFill& fill, std::int64_t time, std::int64_t duration) override;
    void writeAudio(std::int32_t count, const SampleFill& fill, std::int64_t time,
                    std::int64_t duration) override;
    void finalize() override;
    void release() override;

    IMFSinkWriter* sinkWriter() const { return sinkWriter_.Get(); }
    // The file is written as fragments (false: the system refused the
    // fragmented container and the file is a plain MP4, finished at the end).
    bool fragmented() const { return fragmented_; }
    // The file is the writer's own (DurableFileStream), made durable once a
    // second while it records (false: the sink writer made it itself, as
    // where Media Foundation cannot write into a stream).
    bool durable() const { return file_ != nullptr; }
    DurableFileStream* file() const { return file_.Get(); }
    DWORD videoStream() const { return videoStream_; }
    DWORD audioStream() const { return audioStream_; }

private:
    Microsoft::WRL::ComPtr<IMFMediaType> buildType(const Mp4MediaType& description) const;
    void createWith(const std::wstring& path, std::int32_t width, std::int32_t height,
                    std::int32_t fps, bool hasAudio, bool hardware, bool fragmented, bool ownFile);
    void openOwnFile(const std::wstring& path, IMFByteStream** byteStream);
    // The first failure of the own file, as an HRESULT; S_OK when none.
    HRESULT fileFailure();
    void closeFile();
    void writeSample(DWORD stream, DWORD size, const SampleFill& fill, std::int64_t time,
                     std::int64_t duration);

    const MediaFoundationApi& api_;
    std::function<bool()> load_;
    // Started by startFramework; ends after the sink writer has gone.
    MediaFoundationSession framework_;
    FileFlush flush_;
    // Declared before the sink writer, which holds a reference to it: closed
    // once the writer is done with it.
    Microsoft::WRL::ComPtr<DurableFileStream> file_;
    Microsoft::WRL::ComPtr<IMFSinkWriter> sinkWriter_;
    DWORD videoStream_ = 0;
    DWORD audioStream_ = 0;
    bool hasAudio_ = false;
    bool begun_ = false;
    bool fragmented_ = false;
    // The last attempt failed where a refused container shows.
    bool containerRefused_ = false;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
};

// The text identifyEncoder reads from one transform's attributes: hardware URL,
// vendor id and friendly name, each through a buffer of 512 characters (a value
// that does not fit or cannot be read adds nothing), upper-cased.
std::wstring encoderDescription(IMFAttributes& attributes, bool& hasHardwareUrl);

// The fragmented MPEG-4 container (Windows 8 and later) and the shortest
// fragment its sink writes, as mingw's headers and libmfuuid may lack them.
// {9BA876F1-419F-4B77-A1E0-35959D9D4004}
constexpr GUID kContainerFragmentedMp4 = {
    0x9ba876f1, 0x419f, 0x4b77, {0xa1, 0xe0, 0x35, 0x95, 0x9d, 0x9d, 0x40, 0x04}};
// The plain MPEG-4 container, named for a sink writer over a byte stream.
// {DC6CD05D-B9D0-40EF-BD35-FA622C1AB28A}
constexpr GUID kContainerMp4 = {
    0xdc6cd05d, 0xb9d0, 0x40ef, {0xbd, 0x35, 0xfa, 0x62, 0x2c, 0x1a, 0xb2, 0x8a}};
// {A30B570C-8EFD-45E8-94FE-27C84B5BDFF6}
constexpr GUID kMpeg4SinkMinFragmentDuration = {
    0xa30b570c, 0x8efd, 0x45e8, {0x94, 0xfe, 0x27, 0xc8, 0x4b, 0x5b, 0xdf, 0xf6}};
// A key frame every second: the fragmented sink starts a fragment at a key
// frame once the shortest fragment has passed, so a fragment ends every second.
constexpr UINT64 kMinFragmentDuration = 5'000'000;

// The vendor id attribute is missing from mingw's headers and libmfuuid.
// {3AECB0CC-035B-4BCC-8185-2B8D551EF3AF}
constexpr GUID kMftEnumHardwareVendorIdAttribute = {
    0x3aecb0cc, 0x035b, 0x4bcc, {0x81, 0x85, 0x2b, 0x8d, 0x55, 0x1e, 0xf3, 0xaf}};

}  // namespace zelk
