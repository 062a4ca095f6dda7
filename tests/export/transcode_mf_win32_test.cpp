// The Media Foundation transcode driven through fakes of the source reader
// and of the MP4 writer's sink writer: the call sequence, every media type,
// the times of the written samples and the end rules. Wine has no MP4 sink
// writer, so the real run under Wine shows the failure path only.
#include "export/transcode_mf_win32.h"

#include <gtest/gtest.h>

#include <deque>

#include "base/diagnostics_log.h"
#include "tests/support/memory_log_folder.h"
#include "tests/support/mp4_writer_mf_fakes_win32.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

using test::adopt;
using test::AttributeMap;
using test::FakeComObject;
using test::FakeMediaFoundation;
using test::FakeMediaType;
using test::FakeSample;

// Media Foundation counts time in units of 100 ns, so one second is 10,000,000 of them. Integer
// division truncates: kSecond / 15 is 666,666 and kSecond / 50 is 200,000.
constexpr LONGLONG kSecond = 10'000'000;

// Media Foundation keeps a frame size or a ratio in one 64-bit attribute: width or numerator in
// the upper half, height or denominator in the lower. packed(1280, 720) gives 0x500000002D0. The
// cast has to come before the shift, because shifting a 32-bit value by 32 bits is undefined.
UINT64 packed(UINT32 high, UINT32 low) {
    return (static_cast<UINT64>(high) << 32) | low;
}

// An aggregate, so the order of the fields matters: SourceStream{MFMediaType_Audio} sets only
// major and leaves the rest at the defaults. The frame fields are read for video streams, channels
// and rate for the others.
struct SourceStream {
    GUID major = MFMediaType_Video;
    bool refusesNv12 = false;
    // What the current type carries once set; 0 leaves the attribute out.
    UINT64 frameSize = packed(1280, 720);
    UINT64 frameRate = packed(15, 1);
    UINT32 channels = 2;
    UINT32 rate = 48'000;
};

// One scripted answer of ReadSample, also filled by position: {0, 0,
// MF_SOURCE_READERF_ENDOFSTREAM, false} is an end mark without a sample. When result is a failure
// code the other fields are not delivered.
struct ReadEvent {
    DWORD stream;
    LONGLONG time;
    DWORD flags = 0;
    bool sample = true;
    HRESULT result = S_OK;
};

// What the fake reader answers and what it saw.
struct FakeReaderState {
    // The entry points are plain function pointers without a context argument, so
    // createSourceReader finds its state here. Returning a reference to the static pointer lets
    // the fixture install and clear it by assignment.
    static FakeReaderState*& current() {
        static FakeReaderState* state = nullptr;
        return state;
    }

    // A failure code here makes createSourceReader return it before any reader object exists.
    HRESULT create = S_OK;
    std::vector<SourceStream> streams;
    std::deque<ReadEvent> events;  // afterwards: MF_E_END_OF_STREAM
    // 0 makes GetPresentationAttribute answer that the attribute is missing.
    LONGLONG duration = 0;

    std::wstring path;
    std::vector<std::string> selections;  // "all off", "0 on", "1 off", …
    // Requests are recorded before they are judged, so a refused type is in this list too.
    std::vector<std::pair<DWORD, AttributeMap>> requestedTypes;
    bool seeked = false;
    VARTYPE seekType = VT_EMPTY;
    // -1 keeps a seek to position 0 apart from no seek at all.
    LONGLONG seekPosition = -1;
    GUID seekFormat = {};
    int reads = 0;
};

// Plays back the script in FakeReaderState and records what it is asked. The state belongs to the
// fixture and outlives the reader, so tests can inspect it after the run, and a second attempt
// goes on with whatever events the first one left.
class FakeSourceReader final : public FakeComObject<IMFSourceReader> {
public:
    // Both vectors are sized once, so the streams must be in the state before the reader is
    // opened. Each stream starts out selected, which makes a missing "all off" matter, and has no
    // current type until one is set.
    explicit FakeSourceReader(FakeReaderState& state) : state_(state) {
        selected_.assign(state.streams.size(), true);
        current_.resize(state.streams.size());
    }

    HRESULT STDMETHODCALLTYPE GetStreamSelection(DWORD index, WINBOOL* selected) override {
        if (index >= selected_.size()) {
            return MF_E_INVALIDSTREAMNUMBER;
        }
        *selected = selected_[index];
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetStreamSelection(DWORD index, WINBOOL selected) override {
        // The all-streams constant is not a real index and lies beyond any stream count, so it has
        // to be tested before the range check, which would reject it.
        if (index == static_cast<DWORD>(MF_SOURCE_READER_ALL_STREAMS)) {
            state_.selections.push_back(selected ? "all on" : "all off");
            selected_.assign(selected_.size(), selected != FALSE);
            return S_OK;
        }
        if (index >= selected_.size()) {
            return MF_E_INVALIDSTREAMNUMBER;
        }
        state_.selections.push_back(std::to_string(index) + (selected ? " on" : " off"));
        selected_[index] = selected != FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetNativeMediaType(DWORD index, DWORD typeIndex,
                                                 IMFMediaType** type) override {
        // The two errors mean different things to a caller walking the source: past the last
        // stream the number is invalid, while past the single native type of an existing stream
        // there are no more types.
        if (index >= state_.streams.size()) {
            return MF_E_INVALIDSTREAMNUMBER;
        }
        if (typeIndex != 0) {
            return MF_E_NO_MORE_TYPES;
        }
        // The new object leaves with its reference, which the caller must release; one that is
        // kept shows up in the live count that TearDown checks.
        auto* made = new FakeMediaType;
        made->values[MF_MT_MAJOR_TYPE] = state_.streams[index].major;
        made->values[MF_MT_SUBTYPE] = state_.streams[index].major == MFMediaType_Video
                                          ? MFVideoFormat_MJPG
                                          : MFAudioFormat_PCM;
        *type = made;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCurrentMediaType(DWORD index, IMFMediaType** type) override {
        // Asking for the current type before SetCurrentMediaType has succeeded for that stream is
        // an error, not an empty type.
        if (index >= current_.size() || !current_[index]) {
            return MF_E_INVALIDREQUEST;
        }
        *type = current_[index].Get();
        (*type)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCurrentMediaType(DWORD index, DWORD*,
                                                  IMFMediaType* type) override {
        // The cast holds because run() gives the transcode the fake's createMediaType, so the
        // types that reach this point are FakeMediaType objects.
        const AttributeMap& values = static_cast<FakeMediaType*>(type)->values;
        state_.requestedTypes.emplace_back(index, values);
        // at() throws on a stream number or a subtype that is not there, so a malformed request
        // stops the test instead of being taken as valid.
        const SourceStream& stream = state_.streams.at(index);
        const GUID subtype = std::get<GUID>(values.at(MF_MT_SUBTYPE));
        // A refusal returns before current_ is touched, so the stream keeps the type it had, or
        // none.
        if (stream.refusesNv12 && subtype == MFVideoFormat_NV12) {
            return MF_E_INVALIDMEDIATYPE;
        }
        // The current type is the request plus what the decoder knows about the stream. A request
        // for NV12 alone comes back with size 1280x720 and rate 15/1 added, and the writer then
        // gets that fuller type as its input.
        auto made = adopt(new FakeMediaType);
        made->values = values;
        if (stream.major == MFMediaType_Video) {
            if (stream.frameSize) {
                made->values[MF_MT_FRAME_SIZE] = stream.frameSize;
            }
            if (stream.frameRate) {
                made->values[MF_MT_FRAME_RATE] = stream.frameRate;
            }
        } else {
            if (stream.channels) {
                made->values[MF_MT_AUDIO_NUM_CHANNELS] = stream.channels;
            }
            if (stream.rate) {
                made->values[MF_MT_AUDIO_SAMPLES_PER_SECOND] = stream.rate;
            }
        }
        current_[index] = made;
        return S_OK;
    }
    // Only records the seek; the script is not moved. Samples from before the requested start
    // therefore still arrive, as they do when a real reader lands on an earlier key frame, and the
    // transcode has to drop them.
    HRESULT STDMETHODCALLTYPE SetCurrentPosition(REFGUID format, REFPROPVARIANT position) override {
        state_.seeked = true;
        state_.seekFormat = format;
        state_.seekType = position.vt;
        // Read whatever the variant's type says; the value means something only together with
        // seekType, which the range test checks as VT_I8.
        state_.seekPosition = position.hVal.QuadPart;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReadSample(DWORD, DWORD, DWORD* actual, DWORD* flags, LONGLONG* time,
                                         IMFSample** sample) override {
        // Counted before anything can return, so calls that end in an error are included.
        ++state_.reads;
        *sample = nullptr;
        *flags = 0;
        // A deselected stream delivers nothing more.
        while (!state_.events.empty() && state_.events.front().stream < selected_.size() &&
               !selected_[state_.events.front().stream]) {
            state_.events.pop_front();
        }
        // Tested after the skipping above, since that may have emptied the queue. An event for a
        // stream number beyond the source is not skipped but delivered, which the "unknown stream"
        // case depends on.
        if (state_.events.empty()) {
            return MF_E_END_OF_STREAM;
        }
        // A copy, because pop_front destroys the element that a reference would point to.
        const ReadEvent event = state_.events.front();
        state_.events.pop_front();
        // The failing event is already consumed, so a second attempt does not meet the same error
        // again but reads on behind it.
        if (FAILED(event.result)) {
            return event.result;
        }
        *actual = event.stream;
        *flags = event.flags;
        *time = event.time;
        // Without a sample the call still succeeds and hands over just the flags, with the sample
        // pointer left null. That is the shape of an end mark, so the caller must check the
        // pointer before using it.
        if (event.sample) {
            auto* made = new FakeSample;
            made->time = event.time;
            made->duration = kSecond / 15;
            *sample = made;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Flush(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetServiceForStream(DWORD, REFGUID, REFIID, void**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetPresentationAttribute(DWORD index, REFGUID key,
                                                       PROPVARIANT* value) override {
        // Answers for the duration of the media source alone; any other index or key counts as
        // missing.
        if (index != static_cast<DWORD>(MF_SOURCE_READER_MEDIASOURCE) || key != MF_PD_DURATION ||
            state_.duration == 0) {
            return MF_E_ATTRIBUTENOTFOUND;
        }
        PropVariantInit(value);
        // The duration travels as an unsigned 64-bit count of 100 ns units, so the variant type
        // and the member written must both be the unsigned ones.
        value->vt = VT_UI8;
        value->uhVal.QuadPart = static_cast<ULONGLONG>(state_.duration);
        return S_OK;
    }

protected:
    // Adds the reader's own interface; all other identifiers are left to the base class.
    bool answers(REFIID iid) const override {
        return iid == __uuidof(IMFSourceReader) || FakeComObject::answers(iid);
    }

private:
    FakeReaderState& state_;
    // Changed by SetStreamSelection and consulted by ReadSample, which drops the events of streams
    // that are off.
    std::vector<bool> selected_;
    std::vector<Microsoft::WRL::ComPtr<FakeMediaType>> current_;
};

// Number of fake COM objects alive when MFShutdown was called. -1 means it was not called, so a
// test expecting 0 also proves that the shutdown took place.
int liveAtShutdown = -1;

HRESULT WINAPI createSourceReader(LPCWSTR url, IMFAttributes* attributes,
                                  IMFSourceReader** reader) {
    FakeReaderState& state = *FakeReaderState::current();
    // The call is logged before the failure check, so a refused opening appears in the sequence as
    // well. The two texts differ so that the expected list also shows whether attributes were
    // passed.
    FakeMediaFoundation::current()->calls.push_back(
        attributes ? "MFCreateSourceReaderFromURL with attributes" : "MFCreateSourceReaderFromURL");
    state.path = url;
    if (FAILED(state.create)) {
        return state.create;
    }
    *reader = new FakeSourceReader(state);
    return S_OK;
}

// Takes the count before passing the call on. TearDown alone could not tell objects released in
// time from those released after the shutdown.
HRESULT WINAPI shutdownCounting() {
    liveAtShutdown = test::liveFakeComObjects();
    return test::fake_entry::shutdown();
}

// The complete attribute set expected on the encoded video stream. The maps are compared whole, so
// an extra attribute fails as surely as a missing one. The bit rate is the same for 1280x720 and
// for 640x360: these tests expect no scaling with the frame size.
AttributeMap videoOutput(UINT64 size, UINT64 rate) {
    return {{MF_MT_MAJOR_TYPE, MFMediaType_Video},
            {MF_MT_SUBTYPE, MFVideoFormat_H264},
            {MF_MT_FRAME_SIZE, size},
            {MF_MT_FRAME_RATE, rate},
            {MF_MT_PIXEL_ASPECT_RATIO, packed(1, 1)},
            {MF_MT_INTERLACE_MODE, UINT32{2}},
            {MF_MT_AVG_BITRATE, UINT32{1'250'000}}};
}

// The encoded audio type, again compared whole. 12,000 bytes per second are 96,000 bits per
// second, whatever the channels and rate passed in.
AttributeMap audioOutput(UINT32 channels, UINT32 rate) {
    return {{MF_MT_MAJOR_TYPE, MFMediaType_Audio},
            {MF_MT_SUBTYPE, MFAudioFormat_AAC},
            {MF_MT_AUDIO_BITS_PER_SAMPLE, UINT32{16}},
            {MF_MT_AUDIO_NUM_CHANNELS, channels},
            {MF_MT_AUDIO_SAMPLES_PER_SECOND, rate},
            {MF_MT_AUDIO_AVG_BYTES_PER_SECOND, UINT32{12'000}},
            {MF_MT_AAC_PAYLOAD_TYPE, UINT32{0}}};
}

class TranscodeMf : public ::testing::Test {
public:
    // Installs the fixture's own members as the current fakes and resets the global counters,
    // which would otherwise carry over from the test before. The default source has video as
    // stream 0 and audio as stream 1.
    void SetUp() override {
        FakeMediaFoundation::current() = &fake;
        FakeReaderState::current() = &reader;
        test::liveFakeComObjects() = 0;
        liveAtShutdown = -1;
        request.source = L"C:\\rec\\in.avi";
        request.output = folder.file(L"out.export.mp4");
        reader.streams = {SourceStream{}, SourceStream{MFMediaType_Audio}};
    }
    void TearDown() override {
        EXPECT_EQ(test::liveFakeComObjects(), 0) << "a Media Foundation object was not released";
        // The pointers lead into this fixture, which is about to be destroyed, so they must not
        // stay behind.
        FakeMediaFoundation::current() = nullptr;
        FakeReaderState::current() = nullptr;
    }

    // Runs one transcode against the fakes. With hardware set it may make two attempts, and the
    // callback runs once for each. Passing loads as false imitates entry points that cannot be
    // found.
    bool run(bool hardware, bool loads = true) {
        // A file the transcode must remove when it fails.
        test::writeFile(request.output, "old");
        return transcodeWithMediaFoundation(request, hardware, control, [&](TranscodeApi& api) {
            ++loads_;
            const MediaFoundationApi table = fake.api();
            api.startup = table.startup;
            // Two entries do not come from the shared table: the shutdown that counts live
            // objects, and the source reader defined in this file.
            api.shutdown = shutdownCounting;
            api.createMediaType = table.createMediaType;
            api.createAttributes = table.createAttributes;
            api.createSourceReaderFromUrl = createSourceReader;
            api.createSinkWriterFromUrl = table.createSinkWriterFromUrl;
            return loads;
        });
    }

    // (stream, time) of every written sample.
    std::vector<std::pair<DWORD, LONGLONG>> written() const {
        std::vector<std::pair<DWORD, LONGLONG>> result;
        for (const test::WrittenSample& sample : fake.samples) {
            result.emplace_back(sample.stream, sample.time);
        }
        return result;
    }

    FakeMediaFoundation fake;
    FakeReaderState reader;
    EncodeRequest request;
    ExportControl control;
    test::TempFolder folder;
    int loads_ = 0;
};

TEST_F(TranscodeMf, CallSequenceAndTypes) {
    // Video and audio alternate, then each stream gets its own end mark. The copying has to go on
    // after the first mark and stop after the second.
    reader.events = {{0, 0},
                     {1, 0},
                     {0, kSecond / 15},
                     {1, kSecond / 50},
                     {0, 0, MF_SOURCE_READERF_ENDOFSTREAM, false},
                     {1, 0, MF_SOURCE_READERF_ENDOFSTREAM, false}};
    ASSERT_TRUE(run(false));
    // Compared as an exact sequence. Each stream creates two media types, one for the request to
    // the reader and one for the writer, and both streams are added before either input type is
    // set.
    EXPECT_EQ(fake.calls,
              (std::vector<std::string>{
                  "MFStartup", "MFCreateAttributes", "MFCreateSourceReaderFromURL",
                  "MFCreateSinkWriterFromURL", "MFCreateMediaType", "MFCreateMediaType",
                  "AddStream video", "MFCreateMediaType", "MFCreateMediaType", "AddStream audio",
                  "SetInputMediaType 0", "SetInputMediaType 1", "BeginWriting", "WriteSample 0",
                  "WriteSample 1", "WriteSample 0", "WriteSample 1", "Finalize", "MFShutdown"}));
    EXPECT_EQ(fake.startupVersion, 0x20070u);
    EXPECT_EQ(fake.startupFlags, static_cast<DWORD>(MFSTARTUP_FULL));
    EXPECT_EQ(reader.path, request.source);
    EXPECT_EQ(fake.path, request.output);
    // Everything must be released before MFShutdown, not merely by the end of the test.
    EXPECT_EQ(liveAtShutdown, 0) << "objects still held at MFShutdown";
    EXPECT_EQ(loads_, 1);

    // Reader: everything off, then the two streams on with decoded types.
    EXPECT_EQ(reader.selections,
              (std::vector<std::string>{"all off", "0 on", "1 on", "0 off", "1 off"}));
    ASSERT_EQ(reader.requestedTypes.size(), 2u);
    EXPECT_EQ(reader.requestedTypes[0].second, (AttributeMap{{MF_MT_MAJOR_TYPE, MFMediaType_Video},
                                                             {MF_MT_SUBTYPE, MFVideoFormat_NV12}}));
    EXPECT_EQ(reader.requestedTypes[1].second,
              (AttributeMap{{MF_MT_MAJOR_TYPE, MFMediaType_Audio},
                            {MF_MT_SUBTYPE, MFAudioFormat_PCM},
                            {MF_MT_AUDIO_BITS_PER_SAMPLE, UINT32{16}}}));
    EXPECT_FALSE(reader.seeked);

    // Writer: the encoded types, the reader's current types as input, no
    // hardware attribute.
    ASSERT_EQ(fake.addedTypes.size(), 2u);
    EXPECT_EQ(fake.addedTypes[0], videoOutput(packed(1280, 720), packed(15, 1)));
    EXPECT_EQ(fake.addedTypes[1], audioOutput(2, 48'000));
    ASSERT_EQ(fake.inputTypes.size(), 2u);
    EXPECT_EQ(std::get<GUID>(fake.inputTypes[0].second.at(MF_MT_SUBTYPE)), MFVideoFormat_NV12);
    EXPECT_EQ(std::get<UINT64>(fake.inputTypes[0].second.at(MF_MT_FRAME_SIZE)), packed(1280, 720));
    EXPECT_EQ(std::get<GUID>(fake.inputTypes[1].second.at(MF_MT_SUBTYPE)), MFAudioFormat_PCM);
    ASSERT_EQ(fake.writerHadAttributes.size(), 1u);
    // The writer gets an attribute store even without hardware; what differs is the absence of the
    // key, not a null store.
    EXPECT_TRUE(fake.writerHadAttributes[0]);
    EXPECT_EQ(fake.writerAttributes[0].count(MF_READWRITE_ENABLE_HARDWARE_TRANSFORMS), 0u);
    EXPECT_EQ(written(), (std::vector<std::pair<DWORD, LONGLONG>>{
                             {0, 0}, {1, 0}, {0, kSecond / 15}, {1, kSecond / 50}}));
    EXPECT_TRUE(test::fileExists(request.output));  // the fake writer never touches it
}

// The source's audio values are set to 0 here, so the 2 channels and 48,000 Hz expected below come
// from the transcode's defaults, as does the frame rate of 30/1. The frame size is still taken
// from the source.
TEST_F(TranscodeMf, MissingRatesAndChannelsTakeTheDefaults) {
    reader.streams[0].frameRate = 0;
    reader.streams[0].frameSize = packed(640, 360);
    reader.streams[1].channels = 0;
    reader.streams[1].rate = 0;
    // No end mark follows, so the next read answers MF_E_END_OF_STREAM. Once a video sample has
    // been written, that counts as a normal end.
    reader.events = {{0, 0}};
    ASSERT_TRUE(run(false));
    EXPECT_EQ(fake.addedTypes[0], videoOutput(packed(640, 360), packed(30, 1)));
    EXPECT_EQ(fake.addedTypes[1], audioOutput(2, 48'000));
}

TEST_F(TranscodeMf, Rgb32WhenTheDecoderRefusesNv12) {
    reader.streams[0].refusesNv12 = true;
    reader.events = {{0, 0}};
    ASSERT_TRUE(run(false));
    // Three requests: NV12 refused, RGB32 accepted, then PCM for the audio.
    ASSERT_EQ(reader.requestedTypes.size(), 3u);
    EXPECT_EQ(std::get<GUID>(reader.requestedTypes[0].second.at(MF_MT_SUBTYPE)),
              MFVideoFormat_NV12);
    EXPECT_EQ(std::get<GUID>(reader.requestedTypes[1].second.at(MF_MT_SUBTYPE)),
              MFVideoFormat_RGB32);
    EXPECT_EQ(std::get<GUID>(fake.inputTypes[0].second.at(MF_MT_SUBTYPE)), MFVideoFormat_RGB32);
}

// The range includes its start and excludes its end: the sample at exactly 10 s is written at time
// 0, the one at exactly 12 s is not written. Each stream ends on its own, so audio from 11 s is
// still written after the video is done.
TEST_F(TranscodeMf, RangeDropsShiftsAndEnds) {
    request.startSeconds = 10;
    request.endSeconds = 12;
    reader.events = {
        {0, 9 * kSecond},                  // from the key frame before the start: dropped
        {1, 9 * kSecond + kSecond / 2},    // dropped
        {0, 10 * kSecond},                 // → 0
        {1, 10 * kSecond + 1000},          // → 1000
        {0, 11 * kSecond + kSecond / 2},   // → 1.5 s
        {0, 12 * kSecond},                 // the end: the video stream is done
        {0, 12 * kSecond + kSecond / 15},  // never read: deselected
        {1, 11 * kSecond},                 // → 1 s
        {1, 0, MF_SOURCE_READERF_ENDOFSTREAM, false},
        {1, 13 * kSecond},  // not reached: both streams are done
    };
    ASSERT_TRUE(run(false));
    EXPECT_TRUE(reader.seeked);
    EXPECT_EQ(reader.seekFormat, GUID_NULL);
    EXPECT_EQ(reader.seekType, VT_I8);
    // 10 s become 100,000,000 units. The same amount is subtracted from the written times, so 11.5
    // s turns into 15,000,000.
    EXPECT_EQ(reader.seekPosition, 10 * kSecond);
    EXPECT_EQ(written(), (std::vector<std::pair<DWORD, LONGLONG>>{
                             {0, 0}, {1, 1000}, {0, kSecond + kSecond / 2}, {1, kSecond}}));
    // The audio event at 13 s must still be in the queue. One more read would have dropped it, as
    // its stream is off by then, so this shows that the loop stopped without another call.
    EXPECT_EQ(reader.events.size(), 1u);
    EXPECT_EQ(fake.calls.back(), "MFShutdown");
}

TEST_F(TranscodeMf, SilentSourceGetsNoAudioStream) {
    reader.streams = {SourceStream{}};
    reader.events = {
        {0, 0}, {0, kSecond / 15}, {0, 0, MF_SOURCE_READERF_ENDOFSTREAM, false}, {0, kSecond}};
    ASSERT_TRUE(run(false));
    EXPECT_EQ(fake.addedTypes.size(), 1u);
    EXPECT_EQ(written().size(), 2u);
    // Two samples and the end mark. The fourth event stays unread because the only stream in use
    // has ended.
    EXPECT_EQ(reader.reads, 3);
}

TEST_F(TranscodeMf, AudioFirstAndOtherStreamsKeepTheirIndices) {
    // Audio at 0, a second video at 2 and a third stream kind are skipped.
    reader.streams = {SourceStream{MFMediaType_Audio}, SourceStream{}, SourceStream{},
                      SourceStream{MFMediaType_Audio}};
    reader.events = {{1, 0}, {0, 0}};
    ASSERT_TRUE(run(false));
    // The first audio and the first video stream are taken and streams 2 and 3 stay off. No "off"
    // entries follow, since this script has no end marks.
    EXPECT_EQ(reader.selections, (std::vector<std::string>{"all off", "0 on", "1 on"}));
    // Writer stream 0 is the AAC stream here.
    EXPECT_EQ(written(), (std::vector<std::pair<DWORD, LONGLONG>>{{1, 0}, {0, 0}}));
}

// Both samples lie at 5 s, before the start at 20 s, so nothing is written. The writer still
// finalizes without an error, and the run must fail all the same and remove the output.
TEST_F(TranscodeMf, NoVideoSampleIsAFailureAndTheOutputGoes) {
    request.startSeconds = 20;
    reader.events = {{0, 5 * kSecond},
                     {1, 5 * kSecond},
                     {0, 0, MF_SOURCE_READERF_ENDOFSTREAM, false},
                     {1, 0, MF_SOURCE_READERF_ENDOFSTREAM, false}};
    EXPECT_FALSE(run(false));
    EXPECT_TRUE(fake.samples.empty());
    // The last call is MFShutdown, so Finalize is the one before it.
    EXPECT_EQ(fake.calls.end()[-2], "Finalize");
    EXPECT_FALSE(test::fileExists(request.output));
}

// The first attempt fails while the input type is set, before anything is read. The single event
// is therefore still queued for the second attempt, which writes it.
TEST_F(TranscodeMf, HardwareFirstThenOnceWithout) {
    fake.refuseInputWithHardware = true;  // the hardware encoder refuses the input
    reader.events = {{0, 0}};
    ASSERT_TRUE(run(true));
    ASSERT_EQ(fake.writerAttributes.size(), 2u);
    EXPECT_EQ(
        std::get<UINT32>(fake.writerAttributes[0].at(MF_READWRITE_ENABLE_HARDWARE_TRANSFORMS)), 1u);
    EXPECT_EQ(fake.writerAttributes[1].count(MF_READWRITE_ENABLE_HARDWARE_TRANSFORMS), 0u);
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "MFStartup"), 2);
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "MFShutdown"), 2);
    EXPECT_EQ(loads_, 2);  // the entry points are looked up for every attempt
    EXPECT_EQ(written().size(), 1u);
}

// Every failure ends without the file, and the log names the call that
// failed and its code.
TEST_F(TranscodeMf, EveryFailureEndsWithoutTheFile) {
    // call is text that the first log line must contain, mostly the failing expression as it is
    // written in the transcode, so renaming a variable there changes what these cases must expect.
    // code is the result in hexadecimal.
    struct Case {
        const char* name;
        std::function<void(TranscodeMf&)> arrange;
        int attempts;  // with hardware on
        std::string call;
        const char* code;
    };
    const Case cases[] = {
        {"entry point missing", [](TranscodeMf&) {}, 2, "loading mfplat.dll and mfreadwrite.dll",
         "0x80004001"},
        {"startup", [](TranscodeMf& t) { t.fake.startup = E_FAIL; }, 2,
         "framework.start(api.startup, api.shutdown, MF_VERSION)", "0x80004005"},
        {"reader", [](TranscodeMf& t) { t.reader.create = MF_E_UNSUPPORTED_BYTESTREAM_TYPE; }, 2,
         "api.createSourceReaderFromUrl(request.source.c_str(), nullptr, reader.GetAddressOf())",
         "0xC00D36C4"},
        {"writer", [](TranscodeMf& t) { t.fake.createSinkWriter = E_INVALIDARG; }, 2,
         "api.createSinkWriterFromUrl(", "0x80070057"},
        {"no video", [](TranscodeMf& t) { t.reader.streams = {SourceStream{MFMediaType_Audio}}; },
         2, "no video stream in the source", "0x80070057"},
        {"add stream", [](TranscodeMf& t) { t.fake.addStream[1] = E_FAIL; }, 2,
         "writer.AddStream(writerType.Get(), &taken.writer)", "0x80004005"},
        // What Wine 10.0's sink writer answers.
        {"input type", [](TranscodeMf& t) { t.fake.setInputMediaType[0] = E_NOTIMPL; }, 2,
         "writer->SetInputMediaType(video.writer, video.current.Get(), nullptr)", "0x80004001"},
        {"begin", [](TranscodeMf& t) { t.fake.beginWriting = E_FAIL; }, 2, "writer->BeginWriting()",
         "0x80004005"},
        {"read error",
         [](TranscodeMf& t) {
             // The second read fails with E_UNEXPECTED, yet the logged code is that of E_FAIL:
             // copySamples reports its own failure, not the reader's code.
             t.reader.events = {{0, 0}, {0, 1, 0, true, E_UNEXPECTED}};
         },
         2, "copySamples(", "0x80004005"},
        {"error flag",
         [](TranscodeMf& t) {
             // The read itself succeeds and even carries a sample; the flag alone has to end the
             // transcode.
             t.reader.events = {{0, 0, MF_SOURCE_READERF_ERROR}};
         },
         2, "copySamples(", "0x80004005"},
        {"unknown stream",
         [](TranscodeMf& t) {
             // Stream 7 does not exist in a source of two streams, and a sample from it is an
             // error rather than something to skip.
             t.reader.events = {{0, 0}, {7, 0}};
         },
         2, "copySamples(", "0x80004005"},
        {"write", [](TranscodeMf& t) { t.fake.writeSample = E_FAIL; }, 2,
         "writer.WriteSample(stream.writer, sample.Get())", "0x80004005"},
        {"finalize", [](TranscodeMf& t) { t.fake.finalize = E_FAIL; }, 2, "writer->Finalize()",
         "0x80004005"},
        {"cancelled", [](TranscodeMf& t) { t.control.cancelRequested = true; }, 1, "copySamples(",
         "0x80004004"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigned in place, so the pointers installed by SetUp stay valid. All cases share one
        // fixture, and calls or events left from the previous case would falsify the counts below.
        fake = FakeMediaFoundation{};
        reader = FakeReaderState{};
        control.cancelRequested = false;
        reader.streams = {SourceStream{}, SourceStream{MFMediaType_Audio}};
        reader.events = {{0, 0}, {1, 0}};
        loads_ = 0;
        // Comes after the resets, which would otherwise wipe out the fault it sets up.
        c.arrange(*this);
        auto owned = std::make_unique<test::MemoryLogFolder>();
        // The reference is taken before the folder moves into the log, which owns it from then on.
        test::MemoryLogFolder& logged = *owned;
        replaceProcessLog(std::make_unique<DiagnosticsLog>(std::move(owned), "test", 1));
        // The missing entry point cannot be arranged through the fakes, so that case is picked out
        // by name and makes the lookup itself fail.
        EXPECT_FALSE(run(true, std::string(c.name) != "entry point missing"));
        // A copy of the text, made before the process log is replaced, because the folder belongs
        // to that log.
        const std::string log = logged.files.empty() ? "" : logged.files.begin()->second;
        replaceProcessLog(nullptr);
        EXPECT_FALSE(test::fileExists(request.output));
        // Cancelling is the one failure here that is not tried again without hardware, so it
        // expects a single attempt.
        EXPECT_EQ(loads_, c.attempts);
        EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "MFStartup"),
                  std::string(c.name) == "entry point missing" ? 0 : c.attempts);
        // MFShutdown pairs every MFStartup that succeeded.
        EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "MFShutdown"),
                  std::string(c.name) == "startup"
                      ? 0
                      : std::count(fake.calls.begin(), fake.calls.end(), "MFStartup"));
        EXPECT_EQ(test::liveFakeComObjects(), 0);
        // One line per attempt; the first, with hardware, names the call
        // (quoted when it holds spaces) and its code.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), c.attempts) << log;
        const std::string first = log.substr(0, log.find('\n'));
        EXPECT_NE(first.find(" export.transcode.failed hardware=1 call="), std::string::npos)
            << first;
        EXPECT_NE(first.find(c.call), std::string::npos) << first;
        EXPECT_NE(first.find(std::string(" code=") + c.code), std::string::npos) << first;
    }
}

// Under Wine the real entry points load and the reader opens, but no MP4
// sink writer exists: the transcode fails and leaves nothing.
TEST(TranscodeMfReal, WithoutAnMp4WriterNothingRemains) {
    test::TempFolder folder;
    TranscodeApi api;
    // Asserted separately, so that the failure expected below cannot come from entry points that
    // are missing.
    ASSERT_TRUE(lookUpTranscodeApi(api));
    EncodeRequest request{folder.file(L"нет.avi"), folder.file(L"out.export.mp4"), 0, 0};
    ExportControl control;
    // Called without a lookup callback, so none of the fakes take part.
    EXPECT_FALSE(transcodeWithMediaFoundation(request, true, control));
    EXPECT_FALSE(test::fileExists(request.output));
}

}  // namespace
}  // namespace zelk
