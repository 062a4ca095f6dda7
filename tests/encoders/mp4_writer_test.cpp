/*
 * Tests the MP4 writing layer without the platform: a fake writer logs the calls it gets and keeps
 * the samples it is handed. The opening cases compare the whole call log, so a step that is
 * missing, extra or out of order fails them. Vendor matching, bit rates and media types are
 * checked against literal tables. The sample fixtures open the fake at 4 × 2 first, since the size
 * given to create decides how large later video buffers are. The audio fixture adds an AVI backup
 * on a memory disk and a mixer holding two known frames.
 */
#include "encoders/mp4_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "base/audio_format.h"
#include "base/mix_buffer.h"
#include "encoders/avi_writer.h"
#include "encoders/mp4_media_types.h"
#include "engine/session/session.h"
#include "tests/support/memory_stream.h"

namespace zelk {
namespace {

using Bytes = std::vector<std::uint8_t>;

// ---------------------------------------------------------------------------
// A writer that records what the portable layer asks of the platform.

enum class CreateOutcome {
    Succeeds,
    FailsWithMessage,     // e.g. the hardware encoder refuses NV12
    FailsAfterBegun,      // a failure once writing has begun
    FailsWithoutMessage,  // not an engine failure: out of memory
};

// One sample as the writer received it. Times are in units of 100 ns, so a frame at 30 fps lasts
// about 333,333.
struct RecordedSample {
    std::int64_t time;
    std::int64_t duration;
    Bytes bytes;
};

// Tests set the public results before opening and read the logs afterwards. The begun_ flag
// follows the life of a file: create sets it, finalize and release clear it, and begun() reports
// it to the code under test.
class FakeMp4Writer final : public Mp4Writer {
public:
    // Zero is success; the tests store a failing HRESULT here to stop the opening at this step.
    HResult enterResult = 0;
    HResult startResult = 0;
    std::vector<CreateOutcome> createOutcomes;  // one per create call; Succeeds after the list
    EncoderKind kind = EncoderKind::IntelH264;

    // Holds the steps in order. Sample writes are not logged here but land in video and audio, so
    // the expected call lists stay short.
    std::vector<std::string> calls;
    std::vector<RecordedSample> video;
    std::vector<RecordedSample> audio;

    HResult enterThread() override {
        calls.push_back("enter");
        return enterResult;
    }
    void leaveThread() override { calls.push_back("leave"); }
    HResult startFramework() override {
        calls.push_back("start");
        return startResult;
    }
    void create(const std::wstring& path, std::int32_t width, std::int32_t height, std::int32_t fps,
                bool hasAudio, bool hardware) override {
        calls.push_back(hardware ? "create hardware" : "create software");
        // Kept because writeVideo receives no size of its own and must work out its buffer from
        // these two.
        width_ = width;
        height_ = height;
        // The index is taken before the counter moves on. With one listed outcome, the first
        // create gets it (index 0) and the second (index 1) is past the list and succeeds, which
        // is how a software fallback is made to work.
        const std::size_t index = creates_++;
        const CreateOutcome outcome =
            index < createOutcomes.size() ? createOutcomes[index] : CreateOutcome::Succeeds;
        switch (outcome) {
            case CreateOutcome::Succeeds:
                begun_ = true;
                return;
            case CreateOutcome::FailsWithMessage:
                // fail must not return: no break follows it, so control would otherwise run on
                // into the next case. Here begun_ is still false, which leaves the fallback open.
                fail(
                    L"Кодировщик H.264 недоступен. Проверьте компоненты мультимедиа Windows. "
                    L"(0xC00D36B4)");
            case CreateOutcome::FailsAfterBegun:
                // Set before failing, so that begun() already answers true when the caller handles
                // the failure and no second attempt is made.
                begun_ = true;
                fail(L"Не удалось начать запись MP4. (0x80004005)");
            case CreateOutcome::FailsWithoutMessage:
                // Not a Failure, so it passes handlers for that type and must reach the caller as
                // it is.
                throw std::bad_alloc();
        }
    }
    EncoderKind encoder() override {
        // Logged so that the cases can show that the encoder is asked for its kind after a
        // successful hardware create and not after a software one.
        calls.push_back("identify");
        return kind;
    }
    bool begun() const override { return begun_; }
    void writeVideo(const SampleFill& fill, std::int64_t time, std::int64_t duration) override {
        // Sized for the opened frame: 4 × 2 gives 8 luma and 4 chroma bytes, 12 in all. The sample
        // is stored only after fill returns, so a fill that throws leaves no entry in video.
        Bytes bytes(nv12FrameBytes(width_, height_));
        fill(bytes.data(), bytes.size());
        video.push_back({time, duration, std::move(bytes)});
    }
    void writeAudio(std::int32_t count, const SampleFill& fill, std::int64_t time,
                    std::int64_t duration) override {
        // Four bytes per frame: two channels of 16 bits, so 3 frames take 12 bytes. The cast comes
        // first so that the product is formed in size_t.
        Bytes bytes(static_cast<std::size_t>(count) * 4);
        fill(bytes.data(), bytes.size());
        audio.push_back({time, duration, std::move(bytes)});
    }
    void finalize() override {
        calls.push_back("finalize");
        begun_ = false;
    }
    void release() override {
        // The label shows whether a file was still being written. After a refused create or after
        // finalize it is the plain "release".
        calls.push_back(begun_ ? "release begun" : "release");
        begun_ = false;
    }

private:
    std::size_t creates_ = 0;
    bool begun_ = false;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
};

// ---------------------------------------------------------------------------
// openMp4Writer: apartment, start-up, creation, identification and the
// software fallback.

struct OpenCase {
    // Also becomes the test's name, so it must be unique and made of letters and digits.
    const char* name;
    bool hardware;
    std::vector<CreateOutcome> outcomes;
    std::vector<std::string> calls;
    std::int32_t encoder;    // the session's encoder afterwards (0: untouched)
    const wchar_t* failure;  // message raised, nullptr for none
};

// Found by GoogleTest through the argument's namespace; without it a failing case would be printed
// as raw bytes.
void PrintTo(const OpenCase& value, std::ostream* out) {
    *out << value.name;
}

class OpenMp4Writer : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenMp4Writer, FollowsTheOpeningSteps) {
    const OpenCase& c = GetParam();
    FakeMp4Writer writer;
    writer.createOutcomes = c.outcomes;
    // A new session for each case, so an encoder value of 0 afterwards means that nothing was
    // stored.
    Session session;

    // Stays empty when nothing is thrown, which matches the empty text used below for a null
    // failure.
    std::wstring raised;
    try {
        openMp4Writer(writer, L"/r/Зелк.partial.mp4", 1280, 720, 30, true, c.hardware,
                      {session.mp4EncoderStarted, session.encoder});
    } catch (const Failure& failure) {
        raised = failure.message;
    } catch (const std::bad_alloc&) {
        raised = L"bad_alloc";
    }

    EXPECT_EQ(raised, c.failure ? c.failure : L"");
    EXPECT_EQ(writer.calls, c.calls);
    EXPECT_EQ(session.encoder.load(), c.encoder);
    // Holds for the failing cases too: they fail in create, after the framework has started, and
    // the flag is not taken back.
    EXPECT_TRUE(session.mp4EncoderStarted);
}

// Must equal the text FakeMp4Writer raises for FailsWithMessage, character for character.
const wchar_t* const kRefused =
    L"Кодировщик H.264 недоступен. Проверьте компоненты мультимедиа Windows. (0xC00D36B4)";

// Each call list ends with "leave", whether the opening worked or not. In the refused hardware
// case the first create fails before writing began, the writer is released, the software create
// succeeds and the session gets 3 with no "identify". When both attempts fail, the second failure
// is the one raised and the encoder stays 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenMp4Writer,
    ::testing::Values(
        OpenCase{"SoftwareIsReportedAsCpu",
                 false,
                 {},
                 {"enter", "start", "create software", "leave"},
                 3,
                 nullptr},
        OpenCase{"HardwareIsIdentified",
                 true,
                 {},
                 {"enter", "start", "create hardware", "identify", "leave"},
                 6,
                 nullptr},
        OpenCase{"RefusedHardwareFallsBackSilently",
                 true,
                 {CreateOutcome::FailsWithMessage},
                 {"enter", "start", "create hardware", "release", "create software", "leave"},
                 3,
                 nullptr},
        OpenCase{"SoftwareFailurePassesOn",
                 false,
                 {CreateOutcome::FailsWithMessage},
                 {"enter", "start", "create software", "leave"},
                 0,
                 kRefused},
        OpenCase{"SecondAttemptFailurePassesOn",
                 true,
                 {CreateOutcome::FailsWithMessage, CreateOutcome::FailsWithMessage},
                 {"enter", "start", "create hardware", "release", "create software", "leave"},
                 0,
                 kRefused},
        OpenCase{"NoFallbackOnceWritingBegan",
                 true,
                 {CreateOutcome::FailsAfterBegun},
                 {"enter", "start", "create hardware", "leave"},
                 0,
                 L"Не удалось начать запись MP4. (0x80004005)"},
        OpenCase{"NoFallbackForOtherExceptions",
                 true,
                 {CreateOutcome::FailsWithoutMessage},
                 {"enter", "start", "create hardware", "leave"},
                 0,
                 L"bad_alloc"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenMp4WriterStart, ApartmentFailureLeavesNothingToUndo) {
    FakeMp4Writer writer;
    writer.enterResult = static_cast<HResult>(0x80010106);  // RPC_E_CHANGED_MODE
    Session session;
    try {
        openMp4Writer(writer, L"a.mp4", 640, 360, 15, false, false,
                      {session.mp4EncoderStarted, session.encoder});
        FAIL() << "nothing raised";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message, L"Ошибка обработки медиа. (0x80010106)");
    }
    // No "leave": only an apartment that was entered may be left, and entering failed.
    EXPECT_EQ(writer.calls, (std::vector<std::string>{"enter"}));
    EXPECT_FALSE(session.mp4EncoderStarted);
}

TEST(OpenMp4WriterStart, FrameworkFailureLeavesTheApartment) {
    FakeMp4Writer writer;
    writer.startResult = static_cast<HResult>(0x80004001);  // E_NOTIMPL: not loadable
    Session session;
    try {
        openMp4Writer(writer, L"a.mp4", 640, 360, 15, false, true,
                      {session.mp4EncoderStarted, session.encoder});
        FAIL() << "nothing raised";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message,
                  L"Не удалось открыть компоненты мультимедиа Windows. (0x80004001)");
    }
    // Entering succeeded here, so the failed start must still be followed by "leave", and create
    // is not reached.
    EXPECT_EQ(writer.calls, (std::vector<std::string>{"enter", "start", "leave"}));
    EXPECT_FALSE(session.mp4EncoderStarted);
    EXPECT_EQ(session.encoder.load(), 0);
}

// ---------------------------------------------------------------------------
// The vendor rules, first match wins.

TEST(EncoderKindOf, VendorRulesInTheirOrder) {
    const struct {
        const wchar_t* text;
        bool hardwareUrl;
        // nullopt means that no rule matched, as opposed to a match on a general kind such as
        // H264Gpu.
        std::optional<EncoderKind> kind;
    } cases[] = {
        {L"NVIDIA H.264 ENCODER MFT", true, EncoderKind::NvidiaNvenc},
        {L"VEN_10DE", false, EncoderKind::NvidiaNvenc},
        // The NVIDIA test comes before the AMD vendor id.
        {L"VEN_1002NVIDIA", true, EncoderKind::NvidiaNvenc},
        {L"INTEL® QUICK SYNC VIDEO H.264 ENCODER MFT", true, EncoderKind::IntelH264},
        {L"VEN_8086", false, EncoderKind::IntelH264},
        {L"VEN_8086AMD", true, EncoderKind::IntelH264},
        {L"AMDH264ENCODER", true, EncoderKind::AmdH264},
        {L"VEN_1002", false, EncoderKind::AmdH264},
        {L"{SOME-URL}VEN_1AF4QEMU ENCODER", true, EncoderKind::H264Gpu},
        // A hardware URL outranks the Microsoft name.
        {L"URLMICROSOFT H.264 ENCODER MFT", true, EncoderKind::H264Gpu},
        {L"H264 ENCODER MFTMICROSOFT H.264 ENCODER MFT", false, EncoderKind::H264Cpu},
        {L"MICROSOFT H.264 ENCODER MFT", false, EncoderKind::H264Cpu},
        {L"MICROSOFT H264 ENCODER", false, std::nullopt},
        {L"", false, std::nullopt},
        // The caller upper-cases; the rules compare upper case only.
        {L"nvidia", false, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encoderKindOf(c.text, c.hardwareUrl), c.kind)
            << std::string(c.text, c.text + std::wcslen(c.text));
    }
}

// ---------------------------------------------------------------------------
// The media types.

TEST(Mp4VideoBitRate, ScalesWithSizeAndRateWithinLimits) {
    // The expected values are width × height × 4 at 30 fps and × 3 at 15 and 60, kept between
    // 1,500,000 and 8,500,000. So 1280 × 720 = 921,600 gives 3,686,400 at 30, while 640 × 360 at
    // 30 would give 921,600 and is raised to the lower limit.
    const struct {
        std::int32_t width, height, fps;
        std::uint32_t bitRate;
    } cases[] = {
        {1920, 1080, 30, 8'294'400}, {1280, 720, 30, 3'686'400},  {1280, 720, 15, 2'764'800},
        {960, 540, 15, 1'555'200},   {640, 360, 15, 1'500'000},   {640, 360, 30, 1'500'000},
        {1280, 720, 60, 2'764'800},  {2560, 1440, 30, 8'500'000}, {3840, 2160, 15, 8'500'000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mp4VideoBitRate(c.width, c.height, c.fps), c.bitRate)
            << c.width << "x" << c.height << "@" << c.fps;
    }
}

using A = Mp4Attribute;

// Attribute values are plain 64-bit integers in these tables, so the enum needs an explicit
// conversion.
std::uint64_t g(Mp4Guid value) {
    return static_cast<std::uint64_t>(value);
}

TEST(Mp4MediaTypes, MatchTheTable) {
    // Pairs are packed into one value, the first number in the upper 32 bits. The operand must be
    // 64 bits wide before the shift, as shifting a 32-bit value by 32 is undefined.
    const std::uint64_t size = (std::uint64_t{1920} << 32) | 1080;
    const std::uint64_t rate = (std::uint64_t{30} << 32) | 1;
    const std::uint64_t square = (std::uint64_t{1} << 32) | 1;
    EXPECT_EQ(h264OutputType(1920, 1080, 30),
              (Mp4MediaType{{A::MajorType, g(Mp4Guid::MediaTypeVideo)},
                            {A::Subtype, g(Mp4Guid::VideoFormatH264)},
                            {A::FrameSize, size},
                            {A::FrameRate, rate},
                            {A::PixelAspectRatio, square},
                            {A::InterlaceMode, 2},
                            {A::AvgBitrate, 8'294'400}}));
    // Differs from the output type in its subtype and last entry: a stride instead of a bit rate.
    // NV12 luma takes one byte per pixel, hence 1920.
    EXPECT_EQ(nv12InputType(1920, 1080, 30),
              (Mp4MediaType{{A::MajorType, g(Mp4Guid::MediaTypeVideo)},
                            {A::Subtype, g(Mp4Guid::VideoFormatNv12)},
                            {A::FrameSize, size},
                            {A::FrameRate, rate},
                            {A::PixelAspectRatio, square},
                            {A::InterlaceMode, 2},
                            {A::DefaultStride, 1920}}));
    // 16,000 bytes per second is 128 kbit/s of compressed audio, so it does not follow from the
    // sample rate and width as the PCM figure does.
    EXPECT_EQ(aacOutputType(), (Mp4MediaType{{A::MajorType, g(Mp4Guid::MediaTypeAudio)},
                                             {A::Subtype, g(Mp4Guid::AudioFormatAac)},
                                             {A::AudioNumChannels, 2},
                                             {A::AudioSamplesPerSecond, 48'000},
                                             {A::AudioBitsPerSample, 16},
                                             {A::AudioAvgBytesPerSecond, 16'000},
                                             {A::AacPayloadType, 0},
                                             {A::AacAudioProfileLevelIndication, 0x29}}));
    // A block is 2 channels × 2 bytes = 4, and 48,000 × 4 = 192,000 bytes per second.
    EXPECT_EQ(pcmInputType(), (Mp4MediaType{{A::MajorType, g(Mp4Guid::MediaTypeAudio)},
                                            {A::Subtype, g(Mp4Guid::AudioFormatPcm)},
                                            {A::AudioNumChannels, 2},
                                            {A::AudioSamplesPerSecond, 48'000},
                                            {A::AudioBitsPerSample, 16},
                                            {A::AudioAvgBytesPerSecond, 192'000},
                                            {A::AudioBlockAlignment, 4}}));
}

// ---------------------------------------------------------------------------
// Samples: conversion on the way, queued blocks, audio into both files.

class Mp4Samples : public ::testing::Test {
protected:
    // The session ends with this function, so the writer must not depend on it later; the tests
    // need only the opened writer and its 4 × 2 size.
    void SetUp() override {
        Session session;
        openMp4Writer(writer, L"a.mp4", 4, 2, 30, true, false,
                      {session.mp4EncoderStarted, session.encoder});
    }
    FakeMp4Writer writer;
};

TEST_F(Mp4Samples, CapturedFrameIsConvertedToNv12) {
    FrameStorage storage(4, 2);
    FrameBuffer frame = storage.view();
    std::memset(frame.bits, 255, frame.byteSize());  // white
    // The second frame at 30 fps: it starts at 333,333 and ends at 666,667, so its length is one
    // unit more than its start.
    writeVideoSample(writer, frame, 333'333, 333'334);

    ASSERT_EQ(writer.video.size(), 1u);
    EXPECT_EQ(writer.video[0].time, 333'333);
    EXPECT_EQ(writer.video[0].duration, 333'334);
    EXPECT_EQ(writer.video[0].bytes, (Bytes{235, 235, 235, 235, 235, 235, 235, 235,  // luma
                                            128, 128, 128, 128}));                   // chroma
}

// A 2 × 2 frame makes 6 bytes, but the open file expects 12 per sample, so it must be refused
// before a sample is stored.
TEST_F(Mp4Samples, FrameOfAnotherSizeIsRefused) {
    FrameStorage storage(2, 2);
    EXPECT_THROW(writeVideoSample(writer, storage.view(), 0, 1), Failure);
    EXPECT_TRUE(writer.video.empty());
}

TEST_F(Mp4Samples, QueuedBlockIsCopied) {
    const Bytes block{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // A bare pointer carries no length: the block must already be NV12 of the opened size, 12
    // bytes here.
    writeVideoSample(writer, block.data(), 0, 333'333);
    ASSERT_EQ(writer.video.size(), 1u);
    EXPECT_EQ(writer.video[0].bytes, block);
}

using test::MemoryDisk;
using test::MemoryStream;

class Mp4AudioBlocks : public Mp4Samples {
protected:
    void SetUp() override {
        // GoogleTest calls only the most derived SetUp, so the base one has to be called here or
        // the writer would not be open.
        Mp4Samples::SetUp();
        backup.open(L"backup.avi", 4, 2, 2, true);
        // One stereo float frame (0.5, −0.25) at position 0, one (1.5, −2) at 1.
        const float packet[] = {0.5f, -0.25f, 1.5f, -2.0f};
        mix.mixPacket(SampleFormat{2, 4, 48'000, true}, packet, 2, 0);
    }

    // Declared before backup, which uses it through the stream, so it is also destroyed after it.
    // Sharing it lets the tests read the written bytes and change the capacity.
    std::shared_ptr<MemoryDisk> file = std::make_shared<MemoryDisk>();
    AviWriter backup{[this](const std::wstring&) { return std::make_unique<MemoryStream>(file); }};
    MixBuffer mix;
};

// Writes the low byte first: 16383 (0x3FFF) becomes FF 3F and −8191 (0xE001) becomes 01 E0.
Bytes pcm(std::initializer_list<std::int16_t> samples) {
    Bytes bytes;
    for (std::int16_t s : samples) {
        bytes.push_back(static_cast<std::uint8_t>(s & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
    }
    return bytes;
}

TEST_F(Mp4AudioBlocks, SamePcmGoesIntoTheMp4AndTheBackup) {
    writeAudioBlock(writer, 0, 625, 3, mix, &backup);

    // Samples are scaled by 32,767 and the fraction dropped: 0.5 gives 16383.5, so 16383, and
    // −0.25 gives −8191.75, so −8191. 1.5 and −2 are limited to ±1 first, hence −32767 and not
    // −32768. The third frame was never mixed and reads as silence.
    const Bytes expected = pcm({16383, -8191, 32767, -32767, 0, 0});
    ASSERT_EQ(writer.audio.size(), 1u);
    EXPECT_EQ(writer.audio[0].time, 0);
    EXPECT_EQ(writer.audio[0].duration, 625);
    EXPECT_EQ(writer.audio[0].bytes, expected);
    // The position moves by the full block, including the frame that had no data.
    EXPECT_EQ(mix.readPos(), 3);

    EXPECT_EQ(backup.audioFrames, 3u);
    ASSERT_EQ(backup.index().size(), 1u);
    // The id is a four-character code, so the length is given instead of relying on a terminator.
    EXPECT_EQ(std::string(backup.index()[0].id, 4), "01wb");
    EXPECT_EQ(backup.index()[0].length, 12u);
    // The first chunk follows the file headers; its own header of 8 bytes (id and length) comes
    // before the samples.
    const std::size_t data = kAviHeaderBytesWithAudio + 8;
    ASSERT_GE(file->bytes.size(), data + 12);
    EXPECT_EQ(Bytes(file->bytes.begin() + data, file->bytes.begin() + data + 12), expected);
}

TEST_F(Mp4AudioBlocks, WithoutBackupOnlyTheMp4GetsThePcm) {
    writeAudioBlock(writer, 0, 625, 3, mix, nullptr);
    ASSERT_EQ(writer.audio.size(), 1u);
    EXPECT_EQ(backup.audioFrames, 0u);
}

TEST_F(Mp4AudioBlocks, BackupFailurePassesOnAndNoSampleIsWritten) {
    // Set after SetUp has opened the backup, so it is the audio write that fails and not the
    // opening.
    file->capacity = 0;  // every write refused
    try {
        writeAudioBlock(writer, 0, 625, 3, mix, &backup);
        FAIL() << "nothing raised";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message, kMessageAviWrite);
    }
    EXPECT_TRUE(writer.audio.empty());
    EXPECT_EQ(backup.audioFrames, 0u);
    // The backup outlives the test body, so the limit is lifted for whatever it still writes when
    // it is destroyed.
    file->capacity = std::numeric_limits<std::size_t>::max();
}

TEST_F(Mp4AudioBlocks, EmptyBlockWritesNothing) {
    writeAudioBlock(writer, 0, 0, 0, mix, &backup);
    EXPECT_TRUE(writer.audio.empty());
    EXPECT_EQ(mix.readPos(), 0);
}

TEST_F(Mp4AudioBlocks, FinalizeAndReleaseReachTheWriter) {
    finalizeMp4(writer);
    releaseMp4Writer(writer);
    // Plain "release" also proves the order: without the finalize before it, the fake would have
    // logged "release begun".
    EXPECT_EQ(writer.calls.back(), "release");
    EXPECT_EQ(writer.calls[writer.calls.size() - 2], "finalize");
}

}  // namespace
}  // namespace zelk
