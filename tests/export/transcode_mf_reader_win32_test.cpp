// The Media Foundation transcode with the real source reader (under Wine it
// decodes through GStreamer) on an AVI of our own writers, and a sink writer
// that only records what it is given: Wine cannot write H.264 or MP4.
#include <gtest/gtest.h>

#include <mferror.h>
#include <wrl/client.h>

#include <string>
#include <vector>

#include "export/transcode_mf_win32.h"
#include "tests/export/test_recordings.h"
#include "tests/support/mp4_writer_mf_fakes_win32.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

// Media Foundation counts time in units of 100 ns.
constexpr LONGLONG kSecond = 10'000'000;

// The attributes the checks compare, copied out of a media type so that the type itself need not
// be kept alive.
struct StreamTypes {
    GUID major = GUID_NULL;
    GUID subtype = GUID_NULL;
    UINT64 frameSize = 0;
    UINT64 frameRate = 0;
    UINT32 bitRate = 0;
    UINT32 channels = 0;
    UINT32 rate = 0;
    UINT32 bytesPerSecond = 0;
};

// Serves video and audio types alike. Getters for attributes of the other kind fail, which is
// expected, so their results are not checked.
StreamTypes readTypes(IMFMediaType& type) {
    StreamTypes types;
    type.GetGUID(MF_MT_MAJOR_TYPE, &types.major);
    type.GetGUID(MF_MT_SUBTYPE, &types.subtype);
    type.GetUINT64(MF_MT_FRAME_SIZE, &types.frameSize);
    type.GetUINT64(MF_MT_FRAME_RATE, &types.frameRate);
    type.GetUINT32(MF_MT_AVG_BITRATE, &types.bitRate);
    type.GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &types.channels);
    type.GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &types.rate);
    type.GetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, &types.bytesPerSecond);
    return types;
}

// What the sink writer was given, kept outside it so that it can be examined after the transcode
// has released the writer. Entry i of samples and of sampleBytes describes the same WriteSample
// call.
struct Recorded {
    std::vector<StreamTypes> added;
    std::vector<StreamTypes> inputs;
    std::vector<std::pair<DWORD, LONGLONG>> samples;
    std::vector<DWORD> sampleBytes;
    bool begun = false;
    bool finalized = false;
    // The function that creates the writer has a fixed signature with no room for a context, so it
    // finds the current test's record through this pointer.
    static Recorded*& current() {
        static Recorded* recorded = nullptr;
        return recorded;
    }
};

// A sink writer that reads what it gets through the Media Foundation
// interfaces only, so that it can take the real reader's types and samples.
class RecordingSinkWriter final : public test::FakeComObject<IMFSinkWriter> {
public:
    explicit RecordingSinkWriter(Recorded& recorded) : recorded_(recorded) {}

    // The index is the position in the list of added streams: the first stream gets 0 and the
    // second 1. The checks rely on this to tell video from sound.
    HRESULT STDMETHODCALLTYPE AddStream(IMFMediaType* type, DWORD* index) override {
        recorded_.added.push_back(readTypes(*type));
        *index = static_cast<DWORD>(recorded_.added.size() - 1);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetInputMediaType(DWORD, IMFMediaType* type,
                                                IMFAttributes*) override {
        recorded_.inputs.push_back(readTypes(*type));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE BeginWriting() override {
        recorded_.begun = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE WriteSample(DWORD index, IMFSample* sample) override {
        // Stays −1 when the sample carries no time, a value that valid samples from time 0 on do
        // not have.
        LONGLONG time = -1;
        sample->GetSampleTime(&time);
        DWORD bytes = 0;
        sample->GetTotalLength(&bytes);
        recorded_.samples.emplace_back(index, time);
        recorded_.sampleBytes.push_back(bytes);
        return S_OK;
    }
    // Recording needs none of the remaining interface methods except Finalize, so they answer that
    // they are not implemented.
    HRESULT STDMETHODCALLTYPE SendStreamTick(DWORD, LONGLONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PlaceMarker(DWORD, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NotifyEndOfSegment(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Flush(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Finalize() override {
        recorded_.finalized = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetServiceForStream(DWORD, REFGUID, REFIID, void**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetStatistics(DWORD, MF_SINK_WRITER_STATISTICS*) override {
        return E_NOTIMPL;
    }

protected:
    // Adds the sink writer interface to those the base class already answers for.
    bool answers(REFIID iid) const override {
        return iid == __uuidof(IMFSinkWriter) || FakeComObject::answers(iid);
    }

private:
    Recorded& recorded_;
};

// Ignores the path and the attributes, so no output file is created through it. The new object
// passes to the caller, who releases it as usual in COM.
HRESULT WINAPI createRecordingWriter(LPCWSTR, IMFByteStream*, IMFAttributes*,
                                     IMFSinkWriter** writer) {
    *writer = new RecordingSinkWriter(*Recorded::current());
    return S_OK;
}

class TranscodeMfReader : public ::testing::Test {
protected:
    // The record must be in place before run(), since the created writer dereferences the pointer.
    // The source is an AVI of 4 seconds at 15 fps with sound.
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        Recorded::current() = &recorded;
        source = folder.file(L"Зелк 12-00-00.avi");
        test::writeTestRecording(source, {false, true, 320, 240, 15, 4});
    }
    // Clears the pointer because the record it points to dies with the fixture, and balances the
    // COM initialisation of SetUp.
    void TearDown() override {
        Recorded::current() = nullptr;
        CoUninitialize();
    }

    // The look-up fills in the real functions first and only then is the creation of the sink
    // writer replaced. In the other order the look-up could put the real one back. The source
    // reader stays real.
    bool run(std::int32_t start, std::int32_t end) {
        EncodeRequest request{source, folder.file(L"out.mp4"), start, end};
        return transcodeWithMediaFoundation(request, false, control, [](TranscodeApi& api) {
            const bool found = lookUpTranscodeApi(api);
            api.createSinkWriterFromUrl = createRecordingWriter;
            return found;
        });
    }

    // Times of one stream in the order of writing, without the samples of the other stream that
    // lie between them.
    std::vector<LONGLONG> times(DWORD stream) const {
        std::vector<LONGLONG> result;
        for (const auto& [index, time] : recorded.samples) {
            if (index == stream) {
                result.push_back(time);
            }
        }
        return result;
    }

    // Wine's reader runs through GStreamer; without its decoders it cannot
    // open the file at all.
    bool readerWorks() {
        // Tries the one step that depends on the machine, opening the source, so that missing
        // decoders lead to a skip and not to a failure.
        TranscodeApi api;
        if (!lookUpTranscodeApi(api) || FAILED(api.startup(MF_VERSION, MFSTARTUP_FULL))) {
            return false;
        }
        bool works = false;
        {
            // The inner block releases the reader before the shutdown below, as Media Foundation
            // objects must not outlive the platform they came from.
            Microsoft::WRL::ComPtr<IMFSourceReader> reader;
            works = SUCCEEDED(api.createSourceReaderFromUrl(source.c_str(), nullptr, &reader));
        }
        api.shutdown();
        return works;
    }

    test::TempFolder folder;
    std::wstring source;
    Recorded recorded;
    ExportControl control;
};

TEST_F(TranscodeMfReader, OurAviDecodesIntoTheWriterTypesAndTheRange) {
    if (!readerWorks()) {
        GTEST_SKIP() << "the source reader cannot open AVI here (GStreamer decoders missing)";
    }
    ASSERT_TRUE(run(1, 3));
    ASSERT_EQ(recorded.added.size(), 2u);
    const StreamTypes& video = recorded.added[0];
    EXPECT_EQ(video.major, MFMediaType_Video);
    EXPECT_EQ(video.subtype, MFVideoFormat_H264);
    // Media Foundation packs two 32-bit values into one: the width in the upper half and the
    // height in the lower. The frame rate uses the same layout for numerator and denominator, here
    // 15 / 1.
    EXPECT_EQ(video.frameSize, (UINT64{320} << 32) | 240);
    EXPECT_EQ(video.frameRate, (UINT64{15} << 32) | 1);
    EXPECT_EQ(video.bitRate, 1'250'000u);
    const StreamTypes& audio = recorded.added[1];
    EXPECT_EQ(audio.subtype, MFAudioFormat_AAC);
    EXPECT_EQ(audio.channels, 2u);
    EXPECT_EQ(audio.rate, 48'000u);
    // Bytes and not bits: 12000 bytes per second are 96 kbit/s. The video rate above is in bits.
    EXPECT_EQ(audio.bytesPerSecond, 12'000u);
    ASSERT_EQ(recorded.inputs.size(), 2u);
    // Either uncompressed format is accepted, as it depends on what the reader can deliver.
    EXPECT_TRUE(recorded.inputs[0].subtype == MFVideoFormat_NV12 ||
                recorded.inputs[0].subtype == MFVideoFormat_RGB32);
    EXPECT_EQ(recorded.inputs[1].subtype, MFAudioFormat_PCM);
    EXPECT_TRUE(recorded.begun);
    EXPECT_TRUE(recorded.finalized);

    // Two seconds of 15 fps video from time 0 (the reader's time stamps may
    // start a frame late), and sound over the same span.
    const std::vector<LONGLONG> frames = times(0);
    ASSERT_FALSE(frames.empty());
    EXPECT_LE(frames.front(), kSecond / 15 + kSecond / 100);
    EXPECT_GE(frames.size(), 28u);
    EXPECT_LE(frames.size(), 31u);
    for (std::size_t i = 1; i < frames.size(); ++i) {
        EXPECT_GT(frames[i], frames[i - 1]);
    }
    EXPECT_LT(frames.back(), 2 * kSecond);
    const std::vector<LONGLONG> sound = times(1);
    ASSERT_FALSE(sound.empty());
    EXPECT_GE(sound.front(), 0);
    EXPECT_LT(sound.front(), kSecond / 10);
    // A time is where a sample starts, so the last one must lie before second 2, but no more than
    // 0.2 s before it, or the sound would stop early.
    EXPECT_LT(sound.back(), 2 * kSecond);
    EXPECT_GT(sound.back(), 2 * kSecond - kSecond / 5);
    // The first sample written has to be video. NV12 takes 1.5 bytes per pixel, 115200 for this
    // size. For RGB32 the added 192000 bring it to 307200, which is 4 bytes per pixel.
    EXPECT_EQ(recorded.sampleBytes[0],
              320u * 240 * 3 / 2 +
                  (recorded.inputs[0].subtype == MFVideoFormat_RGB32 ? 320u * 240 * 5 / 2 : 0u));
}

// An end of 0 leaves the range open, and second 6 lies past the 4-second source. The transcode
// must report failure without having written a sample, yet it still finalizes the writer.
TEST_F(TranscodeMfReader, AStartAfterTheEndWritesNoSample) {
    if (!readerWorks()) {
        GTEST_SKIP() << "the source reader cannot open AVI here (GStreamer decoders missing)";
    }
    EXPECT_NEAR(static_cast<double>(mediaDurationWithMediaFoundation(source)), 4.0 * kSecond,
                kSecond / 5.0);
    // A missing file gives a length of 0, the same answer as from the Linux counterpart.
    EXPECT_EQ(mediaDurationWithMediaFoundation(folder.file(L"нет.avi")), 0);
    EXPECT_FALSE(run(6, 0));
    EXPECT_TRUE(recorded.samples.empty());
    EXPECT_TRUE(recorded.finalized);
}

}  // namespace
}  // namespace zelk
