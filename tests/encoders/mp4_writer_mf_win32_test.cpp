/*
 * Drives the Media Foundation MP4 writer against a scripted fake, so each call, media type, sample
 * and failure message can be compared exactly. The shared fixture points the fake's global pointer
 * at its own instance, builds the writer from the fake's function table and afterwards checks that
 * no COM object is still alive. Tests set a failing result or a refusal on the fake first, then
 * run the writer through creation, samples and finalizing or release, and read back what the fake
 * recorded. Some tests also go through the real file on disk, with flushes observed by a probe.
 * The last two tests use the Media Foundation of the machine they run on and accept that it may be
 * missing or incomplete.
 */
#include "encoders/mp4_writer_mf_win32.h"

#include <gtest/gtest.h>

#include <codecapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/mix_buffer.h"
#include "base/text.h"
#include "encoders/nv12.h"
#include "engine/session/session.h"
#include "tests/support/failure_of.h"
#include "tests/support/mp4_writer_mf_fakes_win32.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace zelk {
namespace {

using test::AttributeMap;
using test::FakeMediaFoundation;
using test::liveFakeComObjects;
using test::TransformSlot;
using Calls = std::vector<std::string>;

using test::failureOf;

// Builds the full text a failure is expected to carry: the message followed by the suffix the
// production code makes from the HRESULT. Comparing whole strings checks the message and the code
// together.
std::wstring withCode(const wchar_t* message, HRESULT hr) {
    return message + hresultSuffix(static_cast<HResult>(hr));
}

// Gives a braced list a type. A bare list cannot be an operand of the conditional operator, which
// is how one of the comparisons below picks its expected map.
AttributeMap attributes(std::initializer_list<std::pair<const GUID, test::AttributeValue>> list) {
    return AttributeMap(list);
}

// What every writer is asked for first: low latency and fragments of at
// least half a second.
const AttributeMap kFragmentedLowLatency =
    attributes({{MF_LOW_LATENCY, UINT32{1}},
                {MF_TRANSCODE_CONTAINERTYPE, kContainerFragmentedMp4},
                {kMpeg4SinkMinFragmentDuration, UINT64{5'000'000}}});

// The fake must be reachable through its global pointer before the writer makes its first call,
// and must stay so until the writer is gone. SetUp and TearDown keep that order.
class Mp4WriterMf : public ::testing::Test {
protected:
    void SetUp() override {
        FakeMediaFoundation::current() = &fake;
        api = fake.api();
        // The loader reads the fixture's flag when it is called, not when the writer is made, so a
        // test can still set loads to false after SetUp has run.
        writer = std::make_unique<Mp4WriterMediaFoundation>(api, [this] { return loads; });
    }
    void TearDown() override {
        // The writer goes first because it holds the COM objects counted on the next line.
        // Clearing the global pointer comes last, since releasing those objects may still reach
        // the fake.
        writer.reset();
        EXPECT_EQ(liveFakeComObjects(), 0) << "a Media Foundation object was not released";
        FakeMediaFoundation::current() = nullptr;
    }

    void create(bool hasAudio, bool hardware = false) {
        createSinkWriter(*writer, path, 1920, 1080, 30, hasAudio, hardware);
    }

    test::TempFolder folder;
    // Built from the folder, so the folder has to be declared before it. The Cyrillic name makes
    // each test that uses the path carry non-ASCII characters through to the file system.
    const std::wstring path = folder.file(L"Зелк.partial.mp4");
    FakeMediaFoundation fake;
    MediaFoundationApi api;
    bool loads = true;
    std::unique_ptr<Mp4WriterMediaFoundation> writer;
};

// ---------------------------------------------------------------------------
// Creation: the call sequence and the media types read back from the fakes.

TEST_F(Mp4WriterMf, CreatesBothStreamsWithTheTypesOfTheTable) {
    fake.firstStreamIndex = 3;  // the writer must use the indices it was given
    create(true);

    // The order matters as much as the calls: both output streams are added before either input
    // type is set, and BeginWriting comes last. The second attribute store holds the encoder
    // parameters, which go with the video input and not with the audio input.
    EXPECT_EQ(fake.calls, (Calls{"MFCreateAttributes", "MFCreateMFByteStreamOnStream",
                                 "MFCreateSinkWriterFromURL with byte stream", "MFCreateMediaType",
                                 "AddStream video", "MFCreateMediaType", "AddStream audio",
                                 "MFCreateAttributes", "MFCreateMediaType",
                                 "SetInputMediaType 3 with parameters", "MFCreateMediaType",
                                 "SetInputMediaType 4", "BeginWriting"}));
    EXPECT_EQ(fake.path, L"") << "the writer writes into its own file";
    EXPECT_TRUE(writer->durable());
    ASSERT_EQ(fake.writerAttributes.size(), 1u);
    EXPECT_EQ(fake.writerAttributes[0], kFragmentedLowLatency);
    // A key frame every second, where the fragments start.
    ASSERT_EQ(fake.encodingParameters.size(), 2u);
    EXPECT_EQ(fake.encodingParameters[0], attributes({{CODECAPI_AVEncMPVGOPSize, UINT32{30}}}));
    // The fake records an entry for the audio input as well, empty because no parameters were
    // passed. Each complete creation with sound therefore adds two entries, video before audio.
    EXPECT_EQ(fake.encodingParameters[1], AttributeMap{});
    EXPECT_TRUE(writer->fragmented());
    EXPECT_TRUE(writer->begun());
    EXPECT_EQ(writer->videoStream(), 3u);
    EXPECT_EQ(writer->audioStream(), 4u);

    // Media Foundation packs such pairs into one 64-bit attribute with the first value in the high
    // half: width over height, numerator over denominator. Swapping the halves would describe a
    // 1080 by 1920 picture.
    const UINT64 size = (UINT64{1920} << 32) | 1080;
    const UINT64 rate = (UINT64{30} << 32) | 1;
    const UINT64 square = (UINT64{1} << 32) | 1;
    ASSERT_EQ(fake.addedTypes.size(), 2u);
    // The expected bit rate equals 1920 × 1080 × 4: 2,073,600 pixels times 4 gives 8,294,400 bits
    // per second.
    EXPECT_EQ(fake.addedTypes[0], attributes({{MF_MT_MAJOR_TYPE, MFMediaType_Video},
                                              {MF_MT_SUBTYPE, MFVideoFormat_H264},
                                              {MF_MT_FRAME_SIZE, size},
                                              {MF_MT_FRAME_RATE, rate},
                                              {MF_MT_PIXEL_ASPECT_RATIO, square},
                                              {MF_MT_INTERLACE_MODE, UINT32{2}},
                                              {MF_MT_AVG_BITRATE, UINT32{8'294'400}}}));
    // The AAC rate is given in bytes, so 16,000 bytes per second is a 128 kbit/s stream. The
    // channel count and sample rate have to agree with the PCM input type checked below.
    EXPECT_EQ(fake.addedTypes[1],
              attributes({{MF_MT_MAJOR_TYPE, MFMediaType_Audio},
                          {MF_MT_SUBTYPE, MFAudioFormat_AAC},
                          {MF_MT_AUDIO_NUM_CHANNELS, UINT32{2}},
                          {MF_MT_AUDIO_SAMPLES_PER_SECOND, UINT32{48'000}},
                          {MF_MT_AUDIO_BITS_PER_SAMPLE, UINT32{16}},
                          {MF_MT_AUDIO_AVG_BYTES_PER_SECOND, UINT32{16'000}},
                          {MF_MT_AAC_PAYLOAD_TYPE, UINT32{0}},
                          {MF_MT_AAC_AUDIO_PROFILE_LEVEL_INDICATION, UINT32{0x29}}}));
    ASSERT_EQ(fake.inputTypes.size(), 2u);
    // The input repeats the size, rate and aspect ratio of the output type but has a stride in
    // place of a bit rate. NV12 has one byte per luma pixel, so the stride of 1920 equals the
    // width, with no padding at the row ends.
    EXPECT_EQ(fake.inputTypes[0].second, attributes({{MF_MT_MAJOR_TYPE, MFMediaType_Video},
                                                     {MF_MT_SUBTYPE, MFVideoFormat_NV12},
                                                     {MF_MT_FRAME_SIZE, size},
                                                     {MF_MT_FRAME_RATE, rate},
                                                     {MF_MT_PIXEL_ASPECT_RATIO, square},
                                                     {MF_MT_INTERLACE_MODE, UINT32{2}},
                                                     {MF_MT_DEFAULT_STRIDE, UINT32{1920}}}));
    // The derived values follow from the format: 2 channels × 2 bytes make a block of 4 bytes, and
    // 48,000 blocks of 4 bytes make 192,000 bytes per second.
    EXPECT_EQ(fake.inputTypes[1].second,
              attributes({{MF_MT_MAJOR_TYPE, MFMediaType_Audio},
                          {MF_MT_SUBTYPE, MFAudioFormat_PCM},
                          {MF_MT_AUDIO_NUM_CHANNELS, UINT32{2}},
                          {MF_MT_AUDIO_SAMPLES_PER_SECOND, UINT32{48'000}},
                          {MF_MT_AUDIO_BITS_PER_SAMPLE, UINT32{16}},
                          {MF_MT_AUDIO_AVG_BYTES_PER_SECOND, UINT32{192'000}},
                          {MF_MT_AUDIO_BLOCK_ALIGNMENT, UINT32{4}}}));
}

TEST_F(Mp4WriterMf, WithoutAudioThereIsNoAacStream) {
    create(false);
    EXPECT_EQ(fake.calls, (Calls{"MFCreateAttributes", "MFCreateMFByteStreamOnStream",
                                 "MFCreateSinkWriterFromURL with byte stream", "MFCreateMediaType",
                                 "AddStream video", "MFCreateAttributes", "MFCreateMediaType",
                                 "SetInputMediaType 0 with parameters", "BeginWriting"}));
    MixBuffer mix;
    // A block of 1024 frames at 48 kHz lasts 213,333 units of 100 ns. The refusal has to come
    // before the mix is read: the read position stays at 0, so a rejected block uses up no sound.
    EXPECT_EQ(failureOf([&] { writeAudioBlock(*writer, 0, 213'333, 1024, mix, nullptr); }),
              withCode(kMessageMediaProcessing, MF_E_INVALIDSTREAMNUMBER));
    EXPECT_EQ(mix.readPos(), 0);
}

TEST_F(Mp4WriterMf, HardwareIsRequestedThroughTheWriterAttributes) {
    create(true, true);
    ASSERT_EQ(fake.writerAttributes.size(), 1u);
    // The hardware flag is added to the usual attributes and replaces none of them, so low latency
    // and fragments are requested from a hardware encoder too.
    AttributeMap expected = kFragmentedLowLatency;
    expected[MF_READWRITE_ENABLE_HARDWARE_TRANSFORMS] = UINT32{1};
    EXPECT_EQ(fake.writerAttributes[0], expected);
}

// Where the system refuses a way of writing the file, the next one is taken:
// fragments into the writer's own file, fragments into a file the sink
// writer makes itself, the plain container into the own file, the plain
// container as before fragments. Only a refused container or byte stream
// moves on.
TEST_F(Mp4WriterMf, WhereAWayOfWritingIsRefusedTheNextIsTaken) {
    // A byte stream brings no file name whose extension could choose the container, so this
    // attempt still names plain MP4 in its attributes. The last resort has a path and leaves the
    // container type out.
    const AttributeMap plainIntoOwnFile =
        attributes({{MF_LOW_LATENCY, UINT32{1}}, {MF_TRANSCODE_CONTAINERTYPE, kContainerMp4}});
    const AttributeMap plain = attributes({{MF_LOW_LATENCY, UINT32{1}}});
    const std::string overStream = "MFCreateSinkWriterFromURL with byte stream";
    const std::string ofItsOwn = "MFCreateSinkWriterFromURL";
    // The creations list the sink writer calls in order, and the attempts list the attributes
    // passed to each. Both have one entry per way tried, so they must have the same length within
    // a case.
    struct Case {
        const char* name;
        std::function<void(FakeMediaFoundation&)> refuse;
        std::vector<std::string> creations;
        std::vector<AttributeMap> attempts;
        bool fragmented;
        bool durable;
    };
    // Where the byte stream cannot be made, the ways that need it are passed over without a sink
    // writer call, which leaves a single creation. Where fragments are refused, both fragmented
    // ways are tried before the plain container, because the refusal alone does not tell whether
    // the other way would work.
    const std::vector<Case> cases = {
        {"fragments, when the writer is made",
         [](FakeMediaFoundation& f) { f.refuseFragments = MF_E_UNSUPPORTED_FORMAT; },
         {overStream, ofItsOwn, overStream},
         {kFragmentedLowLatency, kFragmentedLowLatency, plainIntoOwnFile},
         false,
         true},
        {"fragments, when writing begins",
         [](FakeMediaFoundation& f) { f.beginFragments = MF_E_UNSUPPORTED_FORMAT; },
         {overStream, ofItsOwn, overStream},
         {kFragmentedLowLatency, kFragmentedLowLatency, plainIntoOwnFile},
         false,
         true},
        {"a writer over a byte stream",
         [](FakeMediaFoundation& f) { f.refuseByteStream = E_INVALIDARG; },
         {overStream, ofItsOwn},
         {kFragmentedLowLatency, kFragmentedLowLatency},
         true,
         false},
        {"a byte stream over the file",
         [](FakeMediaFoundation& f) { f.createByteStream = E_NOTIMPL; },
         {ofItsOwn},
         {kFragmentedLowLatency},
         true,
         false},
        {"a system without byte streams over streams",
         [](FakeMediaFoundation& f) { f.byteStreams = false; },
         {ofItsOwn},
         {kFragmentedLowLatency},
         true,
         false},
        {"fragments and byte streams",
         [](FakeMediaFoundation& f) {
             // With both refused, all four ways run in turn. The last one succeeds because it asks
             // for neither fragments nor a byte stream.
             f.refuseFragments = MF_E_UNSUPPORTED_FORMAT;
             f.refuseByteStream = E_INVALIDARG;
         },
         {overStream, ofItsOwn, overStream, ofItsOwn},
         {kFragmentedLowLatency, kFragmentedLowLatency, plainIntoOwnFile, plain},
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous writer is dropped before the fake is reset, so its releases are not
        // recorded as part of the new case. The fake is assigned in place, which keeps the global
        // pointer valid, and the refusal is set before the function table is taken from it.
        writer.reset();
        fake = {};
        c.refuse(fake);
        api = fake.api();
        writer = std::make_unique<Mp4WriterMediaFoundation>(api, [this] { return loads; });
        create(true);
        EXPECT_TRUE(writer->begun());
        EXPECT_EQ(writer->fragmented(), c.fragmented);
        EXPECT_EQ(writer->durable(), c.durable);
        Calls creations;
        std::copy_if(fake.calls.begin(), fake.calls.end(), std::back_inserter(creations),
                     [](const std::string& call) {
                         // A search limited to position 0 is a prefix test. It matches the call
                         // with and without a byte stream, because both recorded names start the
                         // same way.
                         return call.rfind("MFCreateSinkWriterFromURL", 0) == 0;
                     });
        EXPECT_EQ(creations, c.creations);
        EXPECT_EQ(fake.writerAttributes, c.attempts);
        // The video's input type of the writer that began (the sound's follows).
        ASSERT_GE(fake.encodingParameters.size(), 2u);
        // Counting from the end skips the entries of abandoned attempts. When fragments are
        // refused only at BeginWriting, three attempts leave six entries, and the video of the
        // last attempt is at index 4. The key frame interval is expected only with fragments, as
        // the plain container sets no parameters.
        EXPECT_EQ(
            fake.encodingParameters[fake.encodingParameters.size() - 2],
            c.fragmented ? attributes({{CODECAPI_AVEncMPVGOPSize, UINT32{30}}}) : AttributeMap{});
        // An abandoned attempt never began writing successfully, so it is released without being
        // finalized.
        EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "Finalize"), 0);
    }
    // A refusal that has nothing to do with the container is not retried.
    writer.reset();
    fake = {};
    api = fake.api();
    writer = std::make_unique<Mp4WriterMediaFoundation>(api, [this] { return loads; });
    // An encoder that rejects its input type would reject it in any container. The single recorded
    // attempt shows that the error is raised at once, with the encoder's message instead of one
    // about the file.
    fake.setInputMediaType[0] = MF_E_INVALIDMEDIATYPE;
    EXPECT_EQ(failureOf([&] { create(true); }),
              withCode(kMessageH264EncoderUnavailable, MF_E_INVALIDMEDIATYPE));
    EXPECT_EQ(fake.writerAttributes.size(), 1u);
}

TEST_F(Mp4WriterMf, WithoutAnAttributeStoreTheWriterIsStillCreated) {
    // This makes every attribute store fail, not only the first. The stores carry preferences, so
    // the sink writer is created with none and recording goes on.
    fake.createAttributes = E_OUTOFMEMORY;
    create(true);
    ASSERT_EQ(fake.writerHadAttributes.size(), 1u);
    EXPECT_FALSE(fake.writerHadAttributes[0]);
    EXPECT_TRUE(writer->begun());
}

// ---------------------------------------------------------------------------
// The recording's own file.

// Whether the file could be opened by nobody else: no handle of the writer
// is left open on it.
bool closedByAll(const std::wstring& path) {
    // Share mode 0 asks for exclusive access, which Windows refuses while another handle to the
    // file is open. OPEN_EXISTING makes a missing file count as a failure as well, so true also
    // means that the file exists.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(file);
    return true;
}

// Counts the flushes of the recording's file and answers with `error` (0:
// the real flush).
struct FlushProbe {
    // The fields are atomic because the flush runs on a thread of the writer's while the test's
    // thread reads and sets them.
    std::atomic<int> count = 0;
    std::atomic<bool> onWritingThread = false;
    std::atomic<DWORD> error = 0;
    // Taken when the probe is constructed, so the probe has to be made on the thread that will
    // write the samples.
    const DWORD writingThread = GetCurrentThreadId();

    FileFlush flush() {
        // The function keeps a pointer to this probe, so the probe has to outlive any flush of the
        // writer it is given to.
        return [this](HANDLE file) {
            ++count;
            if (GetCurrentThreadId() == writingThread) {
                onWritingThread = true;
            }
            // A set error replaces the real flush instead of following it, so the writer sees a
            // failing disk while the file itself stays intact.
            return error != 0 ? error.load() : flushFileBuffers(file);
        };
    }
};

// What Media Foundation writes goes into a file the writer owns; while it
// records, a thread of the writer's makes it durable, at most once a second;
// the finished file is flushed once more and closed.
TEST_F(Mp4WriterMf, TheFileIsMadeDurableWhileItRecords) {
    FlushProbe probe;
    // The fixture's writer has the default flush, so it is replaced before anything is opened. The
    // probe can only be passed in at construction.
    writer = std::make_unique<Mp4WriterMediaFoundation>(
        api, [this] { return loads; }, probe.flush());
    const auto started = std::chrono::steady_clock::now();
    createSinkWriter(*writer, path, 64, 32, 30, true, false);
    ASSERT_TRUE(writer->durable());
    // NV12 takes one and a half bytes per pixel: 64 × 32 × 3 / 2 is 3072 bytes, all of the same
    // value.
    const std::vector<std::uint8_t> block(nv12FrameBytes(64, 32), 128);
    MixBuffer mix;
    writeVideoSample(*writer, block.data(), 0, 333'333);
    ASSERT_TRUE(test::waitUntil([&] { return probe.count > 0; }, 10'000))
        << "a flush follows the first writes";
    // Frame 0 is already written, so the loop adds frames 1 to 59. The sound runs one block behind
    // with n - 1, which gives blocks 0 to 58 starting at time 0: 60 video samples and 59 audio
    // samples in all.
    for (std::int64_t n = 1; n < 60; ++n) {
        writeVideoSample(*writer, block.data(), n * 333'333, 333'333);
        writeAudioBlock(*writer, (n - 1) * 213'333, 213'333, 1024, mix, nullptr);
    }
    // The count is read before the clock. In the other order, a flush arriving between the two
    // readings could exceed a limit computed from too short a time.
    const int whileRecording = probe.count;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // One flush may come straight away and one more for each full second: a run of 0.4 seconds
    // allows 1, a run of 2.3 seconds allows 3.
    EXPECT_LE(whileRecording, 1 + static_cast<int>(seconds)) << "at most once a second";
    EXPECT_FALSE(probe.onWritingThread) << "the writes never wait for a flush";

    finalizeMp4(*writer);
    EXPECT_GT(probe.count, whileRecording);
    EXPECT_TRUE(closedByAll(path));
    const std::string bytes = test::readFile(path);
    // An MP4 box starts with a four-byte size followed by its four-character type, so the type of
    // the first box is found at offset 4.
    EXPECT_EQ(bytes.substr(4, 4), "ftyp");
    std::size_t fragments = 0;
    // Each search resumes 4 bytes after the last match, past the tag just counted. The expected
    // total is 120.
    for (std::size_t at = bytes.find("moof"); at != std::string::npos;
         at = bytes.find("moof", at + 4)) {
        ++fragments;
    }
    EXPECT_EQ(fragments, 60u + 59u + 1u) << "each sample the fake wrote, and the priming";
}

// A failed flush (the disk or the drive gone) ends the recording with the
// MP4's write message and the flush's own code at the next sample, or fails
// the finish; the file is closed either way.
TEST_F(Mp4WriterMf, AFailedFlushEndsTheRecordingWithItsCause) {
    const std::vector<std::uint8_t> block(nv12FrameBytes(64, 32), 128);
    for (const bool atTheEnd : {false, true}) {
        SCOPED_TRACE(atTheEnd ? "the finished file" : "while recording");
        FlushProbe probe;
        // The earlier writer is released before the new one opens the same path, so that no handle
        // from the first round is left on the file.
        writer.reset();
        writer = std::make_unique<Mp4WriterMediaFoundation>(
            api, [this] { return loads; }, probe.flush());
        if (!atTheEnd) {
            // Set before the file is opened, so the first flush in the background already fails.
            // In the other round the error is set after the sample is written, so that the finish
            // reports it.
            probe.error = ERROR_IO_DEVICE;
        }
        createSinkWriter(*writer, path, 64, 32, 30, false, false);
        writeVideoSample(*writer, block.data(), 0, 333'333);
        if (atTheEnd) {
            probe.error = ERROR_DISK_FULL;
            EXPECT_EQ(failureOf([&] { finalizeMp4(*writer); }),
                      withCode(kMessageMp4FinalizeFailed, HRESULT_FROM_WIN32(ERROR_DISK_FULL)));
        } else {
            // The flush fails on another thread. Without this wait the next sample could be
            // written before the failure is recorded, and no error would be raised.
            ASSERT_TRUE(test::waitUntil([&] { return writer->file()->failure() != 0; }, 10'000));
            EXPECT_EQ(failureOf([&] { writeVideoSample(*writer, block.data(), 333'333, 1); }),
                      withCode(kMessageMp4WriteFailed, HRESULT_FROM_WIN32(ERROR_IO_DEVICE)));
            // A failed write leaves the recording to its caller, which has to release it. A failed
            // finish has already released everything, so the other branch needs no such call.
            releaseMp4Writer(*writer);
        }
        EXPECT_FALSE(writer->begun());
        EXPECT_TRUE(closedByAll(path));
    }
}

// A file that cannot be made is reported as such: no other way of writing
// it is tried.
TEST_F(Mp4WriterMf, AFileThatCannotBeMadeIsReported) {
    // The folder in this path is never created, so Windows reports a missing path and not a
    // missing file. The writer makes its own file before any sink writer, hence the expected count
    // of 0.
    const std::wstring nowhere = folder.file(L"missing\\Зелк.partial.mp4");
    EXPECT_EQ(failureOf([&] { createSinkWriter(*writer, nowhere, 64, 32, 30, true, false); }),
              withCode(kMessageMp4CreateFailed, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)));
    EXPECT_EQ(std::count_if(fake.calls.begin(), fake.calls.end(),
                            [](const std::string& call) {
                                return call.rfind("MFCreateSinkWriterFromURL", 0) == 0;
                            }),
              0);
}

// Every failing step: its message with the HRESULT, nothing begun, and the
// release that follows does not finalise.
struct CreateFailure {
    const char* name;
    // A plain function pointer is enough, because the lambdas of the table capture nothing and
    // convert to it. Each sets its failure on the fake before creation starts.
    void (*inject)(FakeMediaFoundation&);
    HRESULT hr;
    const wchar_t* message;
};

// GoogleTest finds this by argument-dependent lookup and prints the name. Without it, a failing
// case would be shown as the raw bytes of the struct.
void PrintTo(const CreateFailure& value, std::ostream* out) {
    *out << value.name;
}

class Mp4WriterMfCreateFailure : public Mp4WriterMf,
                                 public ::testing::WithParamInterface<CreateFailure> {};

TEST_P(Mp4WriterMfCreateFailure, RaisesItsMessageAndReleasesWithoutFinalize) {
    const CreateFailure& c = GetParam();
    c.inject(fake);
    EXPECT_EQ(failureOf([&] { create(true); }), withCode(c.message, c.hr));
    EXPECT_FALSE(writer->begun());
    releaseMp4Writer(*writer);
    EXPECT_EQ(writer->sinkWriter(), nullptr);
    // Finalizing is reserved for a writer that has begun. Here creation stopped earlier, so
    // release has to drop the objects without that call.
    for (const std::string& call : fake.calls) {
        EXPECT_NE(call, "Finalize");
    }
}

// A failure while a media type is being built gets the general processing message, whereas a
// refused stream or input type gets its own. The media types are numbered from 0, so number 2 is
// the third, the video input after the two output types. The payload case sets no result and
// relies on the fake's default, E_OUTOFMEMORY.
INSTANTIATE_TEST_SUITE_P(
    Steps, Mp4WriterMfCreateFailure,
    ::testing::Values(
        CreateFailure{"SinkWriter",
                      [](FakeMediaFoundation& f) { f.createSinkWriter = E_INVALIDARG; },
                      E_INVALIDARG, kMessageMp4CreateFailed},
        CreateFailure{"VideoStream", [](FakeMediaFoundation& f) { f.addStream[0] = E_FAIL; },
                      E_FAIL, kMessageH264StreamFailed},
        CreateFailure{"AudioStream", [](FakeMediaFoundation& f) { f.addStream[1] = E_FAIL; },
                      E_FAIL, kMessageAacStreamFailed},
        CreateFailure{
            "VideoInput",
            [](FakeMediaFoundation& f) { f.setInputMediaType[0] = MF_E_INVALIDMEDIATYPE; },
            MF_E_INVALIDMEDIATYPE, kMessageH264EncoderUnavailable},
        CreateFailure{
            "AudioInput",
            [](FakeMediaFoundation& f) { f.setInputMediaType[1] = MF_E_INVALIDMEDIATYPE; },
            MF_E_INVALIDMEDIATYPE, kMessageAacEncoderUnavailable},
        CreateFailure{"BeginWriting", [](FakeMediaFoundation& f) { f.beginWriting = E_FAIL; },
                      E_FAIL, kMessageMp4BeginFailed},
        CreateFailure{"FirstMediaType",
                      [](FakeMediaFoundation& f) { f.createMediaType = E_OUTOFMEMORY; },
                      E_OUTOFMEMORY, kMessageMediaProcessing},
        CreateFailure{"ThirdMediaType", [](FakeMediaFoundation& f) { f.failMediaTypeNumber = 2; },
                      E_OUTOFMEMORY, kMessageMediaProcessing},
        CreateFailure{"FrameSizeSetter",
                      [](FakeMediaFoundation& f) {
                          // The failure is tied to one attribute key, so the setters before it
                          // succeed. This shows that the results of single setters are checked,
                          // not just that of creating the type.
                          f.failingSetterKey = MF_MT_FRAME_SIZE;
                          f.failingSetterResult = E_INVALIDARG;
                      },
                      E_INVALIDARG, kMessageMediaProcessing},
        CreateFailure{"AacPayloadSetter",
                      [](FakeMediaFoundation& f) { f.failingSetterKey = MF_MT_AAC_PAYLOAD_TYPE; },
                      E_OUTOFMEMORY, kMessageMediaProcessing}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Samples.

TEST_F(Mp4WriterMf, VideoSampleCarriesTheConvertedFrame) {
    // The smallest useful picture keeps the expected bytes readable: 4 × 2 pixels give 8 luma
    // bytes and 4 chroma bytes, 12 in all.
    createSinkWriter(*writer, path, 4, 2, 30, true, false);
    FrameStorage storage(4, 2);
    FrameBuffer frame = storage.view();
    std::memset(frame.bits, 0, frame.byteSize());  // black
    writeVideoSample(*writer, frame, 666'666, 333'334);

    ASSERT_EQ(fake.samples.size(), 1u);
    const test::WrittenSample& sample = fake.samples[0];
    EXPECT_EQ(sample.stream, 0u);
    // Start and duration add up to exactly 1,000,000 units, a tenth of a second, where the third
    // frame ends at 30 frames per second. The odd last digit keeps rounding from building up over
    // a recording.
    EXPECT_EQ(sample.time, 666'666);
    EXPECT_EQ(sample.duration, 333'334);
    EXPECT_EQ(sample.length, 12u);
    EXPECT_EQ(sample.bufferCount, 1);
    // The buffer must be unlocked again before the sample is handed over, so no lock may be
    // outstanding when the fake receives it.
    EXPECT_EQ(sample.outstandingLocks, 0);
    // Black in limited-range video is luma 16 with neutral chroma 128, not zero. Eight luma bytes
    // come first, then two interleaved chroma pairs.
    EXPECT_EQ(sample.bytes,
              (std::vector<BYTE>{16, 16, 16, 16, 16, 16, 16, 16, 128, 128, 128, 128}));
}

TEST_F(Mp4WriterMf, QueuedBlockAndAudioGoToTheirStreams) {
    createSinkWriter(*writer, path, 4, 2, 30, true, false);
    const std::vector<std::uint8_t> block{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    writeVideoSample(*writer, block.data(), 0, 333'333);
    MixBuffer mix;  // never written: silence
    writeAudioBlock(*writer, 213'333, 213'334, 1024, mix, nullptr);

    ASSERT_EQ(fake.samples.size(), 2u);
    EXPECT_EQ(fake.samples[0].bytes, std::vector<BYTE>(block.begin(), block.end()));
    EXPECT_EQ(fake.samples[1].stream, 1u);
    EXPECT_EQ(fake.samples[1].time, 213'333);
    EXPECT_EQ(fake.samples[1].duration, 213'334);
    // 1024 frames of 2 channels with 2 bytes each make 4096 bytes.
    EXPECT_EQ(fake.samples[1].length, 4096u);
    EXPECT_EQ(fake.samples[1].bytes, std::vector<BYTE>(4096, 0));
    // The position counts frames, not bytes or single samples. It moves on by the whole block even
    // when the mix holds no sound, which keeps the audio in step with its timestamps.
    EXPECT_EQ(mix.readPos(), 1024);
}

TEST_F(Mp4WriterMf, SampleFailuresHaveTheirMessages) {
    createSinkWriter(*writer, path, 4, 2, 30, false, false);
    const std::vector<std::uint8_t> block(12);
    const auto write = [&] { writeVideoSample(*writer, block.data(), 0, 1); };

    // Each error is put back to S_OK before the next is set, so one step fails at a time. Only the
    // refused write has the write message; failures while preparing the sample or its buffer have
    // the general one.
    fake.writeSample = static_cast<HRESULT>(0x80070070);  // ERROR_DISK_FULL
    EXPECT_EQ(failureOf(write), withCode(kMessageMp4WriteFailed, 0x80070070));
    fake.writeSample = S_OK;
    fake.createSample = E_OUTOFMEMORY;
    EXPECT_EQ(failureOf(write), withCode(kMessageMediaProcessing, E_OUTOFMEMORY));
    fake.createSample = S_OK;
    fake.createMemoryBuffer = E_OUTOFMEMORY;
    EXPECT_EQ(failureOf(write), withCode(kMessageMediaProcessing, E_OUTOFMEMORY));
}

TEST_F(Mp4WriterMf, FrameOfAnotherSizeLeavesTheBufferUnlocked) {
    createSinkWriter(*writer, path, 4, 2, 30, false, false);
    // The writer was opened for 4 × 2 and gets a frame of 8 × 2. The message has no code behind
    // it, and nothing reaches the sink writer.
    FrameStorage storage(8, 2);
    EXPECT_EQ(failureOf([&] { writeVideoSample(*writer, storage.view(), 0, 1); }),
              kMessageMediaProcessing);
    EXPECT_TRUE(fake.samples.empty());
}

// ---------------------------------------------------------------------------
// Finalize and release.

TEST_F(Mp4WriterMf, FinalizeCompletesAndReleases) {
    create(true);
    finalizeMp4(*writer);
    EXPECT_EQ(fake.calls.back(), "Finalize");
    EXPECT_FALSE(writer->begun());
    EXPECT_EQ(writer->sinkWriter(), nullptr);
    // Releasing after a finish must do nothing more. The count of 1 shows that the file is not
    // finalized a second time.
    releaseMp4Writer(*writer);
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "Finalize"), 1);
}

TEST_F(Mp4WriterMf, FailedFinalizeIsReportedAndStillReleases) {
    create(true);
    fake.finalize = E_FAIL;
    EXPECT_EQ(failureOf([&] { finalizeMp4(*writer); }),
              withCode(kMessageMp4FinalizeFailed, E_FAIL));
    // The error is raised only after the cleanup, so a caller that catches it has no sink writer
    // left to release.
    EXPECT_EQ(writer->sinkWriter(), nullptr);
    EXPECT_FALSE(writer->begun());
}

TEST_F(Mp4WriterMf, ReleaseOfABegunWriterFinalizesIgnoringTheResult) {
    create(true);
    // Release serves as cleanup, where raising an error could hide the one that led to it. A begun
    // recording is still finalized, and the failing result is dropped.
    fake.finalize = E_FAIL;
    EXPECT_NO_THROW(releaseMp4Writer(*writer));
    EXPECT_EQ(fake.calls.back(), "Finalize");
    EXPECT_EQ(writer->sinkWriter(), nullptr);
}

// ---------------------------------------------------------------------------
// identifyEncoder over the transforms of the video stream.

TransformSlot named(const std::wstring& friendly, const std::wstring& vendor = L"",
                    const std::wstring& url = L"") {
    TransformSlot slot;
    slot.strings[MFT_FRIENDLY_NAME_Attribute] = friendly;
    // An empty argument leaves the attribute unset instead of storing an empty string, so lookups
    // of it find nothing.
    if (!vendor.empty()) {
        slot.strings[kMftEnumHardwareVendorIdAttribute] = vendor;
    }
    if (!url.empty()) {
        slot.strings[MFT_ENUM_HARDWARE_URL_Attribute] = url;
    }
    return slot;
}

TransformSlot converter() {
    // The name alone would match the NVIDIA rule. The category marks it as a video processor, so a
    // search that ignored categories would take the converter for the encoder.
    TransformSlot slot = named(L"NVIDIA colour converter");
    slot.category = MFT_CATEGORY_VIDEO_PROCESSOR;
    return slot;
}

// The transforms are listed in the order the writer enumerates them, which decides which match
// comes first. Setting exposeEx to false hides the interface the enumeration needs.
struct IdentifyCase {
    const char* name;
    std::vector<TransformSlot> transforms;
    EncoderKind kind;
    bool exposeEx = true;
};

void PrintTo(const IdentifyCase& value, std::ostream* out) {
    *out << value.name;
}

class Mp4WriterMfIdentify : public Mp4WriterMf,
                            public ::testing::WithParamInterface<IdentifyCase> {};

TEST_P(Mp4WriterMfIdentify, AppliesTheVendorRules) {
    const IdentifyCase& c = GetParam();
    fake.transforms = c.transforms;
    fake.exposeSinkWriterEx = c.exposeEx;
    // A video stream index other than 0 shows that the queries use the index the sink writer
    // assigned.
    fake.firstStreamIndex = 2;
    create(true, true);
    EXPECT_EQ(identifyEncoder(*writer), c.kind);
    for (DWORD stream : fake.transformQueries) {
        EXPECT_EQ(stream, 2u);
    }
    // The search has a fixed upper limit, so a long list of transforms cannot keep it running.
    EXPECT_LE(fake.transformQueries.size(), kMaxEncoderTransforms);
}

// These have neither a known name nor a vendor or URL, so no rule applies and the search moves on.
// They serve to place a recognisable encoder at an exact index.
std::vector<TransformSlot> unmatched(std::size_t count) {
    return std::vector<TransformSlot>(count, named(L"Unknown encoder"));
}

std::vector<TransformSlot> thenNvidia(std::vector<TransformSlot> slots) {
    slots.push_back(named(L"NVIDIA H.264 Encoder MFT"));
    return slots;
}

// A recognisable encoder follows the failing slot, yet the expected result is the general one.
// This shows that a failing query ends the search instead of being skipped.
IdentifyCase failingAt(const char* name, TransformSlot failing) {
    return {name, {failing, named(L"NVIDIA H.264 Encoder MFT")}, EncoderKind::H264Windows};
}

// The NVIDIA rule is applied before the AMD one, so an NVIDIA name wins over an AMD vendor id on
// the same transform. Twelve unmatched slots put the NVIDIA encoder at index 12, which is no
// longer looked at; eleven put it at index 11, the last one that counts. A name of 605 characters
// is dropped whole, so its leading Intel does not match and the next transform decides.
INSTANTIATE_TEST_SUITE_P(
    Rules, Mp4WriterMfIdentify,
    ::testing::Values(
        IdentifyCase{"NoSinkWriterEx", {named(L"NVIDIA")}, EncoderKind::H264Windows, false},
        IdentifyCase{"NoTransforms", {}, EncoderKind::H264Windows},
        IdentifyCase{"Nvidia", {named(L"NVIDIA H.264 Encoder MFT")}, EncoderKind::NvidiaNvenc},
        IdentifyCase{"NvidiaBeforeAmdVendor",
                     {named(L"NVIDIA H.264 Encoder MFT", L"VEN_1002", L"{url}")},
                     EncoderKind::NvidiaNvenc},
        IdentifyCase{
            "NvidiaVendorId", {named(L"H264 Encoder", L"ven_10de")}, EncoderKind::NvidiaNvenc},
        IdentifyCase{
            "Intel", {named(L"Intel® Quick Sync Video H.264 Encoder MFT")}, EncoderKind::IntelH264},
        IdentifyCase{
            "IntelVendorId", {named(L"H264 Encoder", L"VEN_8086")}, EncoderKind::IntelH264},
        IdentifyCase{"Amd", {named(L"AMDh264Encoder")}, EncoderKind::AmdH264},
        IdentifyCase{"AmdVendorId", {named(L"H264 Encoder", L"VEN_1002")}, EncoderKind::AmdH264},
        IdentifyCase{
            "OtherHardware", {named(L"Encoder", L"VEN_1AF4", L"{ABC}")}, EncoderKind::H264Gpu},
        IdentifyCase{"MicrosoftSoftware",
                     {named(L"Microsoft H.264 Video Encoder MFT")},
                     EncoderKind::H264Cpu},
        IdentifyCase{"OtherCategoriesAreSkipped",
                     {converter(), named(L"Microsoft H.264 Video Encoder MFT")},
                     EncoderKind::H264Cpu},
        IdentifyCase{"NothingWithinTwelve", thenNvidia(unmatched(12)), EncoderKind::H264Windows},
        IdentifyCase{"TwelfthStillCounts", thenNvidia(unmatched(11)), EncoderKind::NvidiaNvenc},
        IdentifyCase{"TooLongAttributeAddsNothing",
                     {named(L"Intel" + std::wstring(600, L'x')), named(L"AMD")},
                     EncoderKind::AmdH264},
        IdentifyCase{"EmptyUrlIsNotHardware",
                     {named(L"Encoder", L"", L""), named(L"AMD")},
                     EncoderKind::AmdH264},
        failingAt("QueryFails",
                  [] {
                      TransformSlot slot;
                      slot.result = E_FAIL;
                      return slot;
                  }()),
        IdentifyCase{"NoTransformIsSkipped",
                     {[] {
                          // The query succeeds but returns no transform. Unlike a failed query
                          // this passes over the one slot, so the AMD encoder behind it is found.
                          TransformSlot slot = named(L"NVIDIA");
                          slot.noTransform = true;
                          return slot;
                      }(),
                      named(L"AMD")},
                     EncoderKind::AmdH264},
        IdentifyCase{"AttributesFailureIsSkipped",
                     {[] {
                          // Here the transform exists but its attributes cannot be read, so its
                          // NVIDIA name stays unknown and the search goes on to the next slot.
                          TransformSlot slot = named(L"NVIDIA");
                          slot.getAttributesResult = E_NOTIMPL;
                          return slot;
                      }(),
                      named(L"AMD")},
                     EncoderKind::AmdH264}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EncoderDescription, ReadsUrlVendorAndNameInOrderUpperCased) {
    // A new COM object starts with one reference, which adopt hands to the smart pointer without
    // adding another. A second reference would leave the object alive.
    const Microsoft::WRL::ComPtr<test::FakeAttributes> attributes =
        test::adopt(new test::FakeAttributes);
    // The values are stored in the reverse of the order expected in the text, so the result shows
    // the order in which they are read. The accented letter checks that upper-casing goes beyond
    // ASCII, and the lower-case vendor id that the rules need to match one spelling only.
    attributes->values[MFT_FRIENDLY_NAME_Attribute] = std::wstring(L"Name é");
    attributes->values[kMftEnumHardwareVendorIdAttribute] = std::wstring(L"ven_1002");
    attributes->values[MFT_ENUM_HARDWARE_URL_Attribute] = std::wstring(L"url");
    bool hasUrl = false;
    EXPECT_EQ(encoderDescription(*attributes.Get(), hasUrl), L"URLVEN_1002NAME É");
    EXPECT_TRUE(hasUrl);

    // A URL that is present but empty counts as none. The flag is still true from the call before,
    // so this also checks that it is set back to false.
    attributes->values[MFT_ENUM_HARDWARE_URL_Attribute] = std::wstring();
    EXPECT_EQ(encoderDescription(*attributes.Get(), hasUrl), L"VEN_1002NAME É");
    EXPECT_FALSE(hasUrl);
}

// ---------------------------------------------------------------------------
// openMp4Writer through the Media Foundation writer.

class Mp4WriterMfOpen : public Mp4WriterMf {
protected:
    void open(bool hardware) {
        // Unlike create, this goes through the whole opening: it starts Media Foundation, falls
        // back from hardware to software and reports through the two session fields passed at the
        // end.
        openMp4Writer(*writer, path, 1280, 720, 30, true, hardware,
                      {session.mp4EncoderStarted, session.encoder});
    }
    Session session;
};

TEST_F(Mp4WriterMfOpen, StartsMediaFoundationWithTheFullStartUp) {
    open(false);
    EXPECT_EQ(fake.calls.front(), "MFStartup");
    EXPECT_EQ(fake.startupVersion, 0x20070u);
    EXPECT_EQ(fake.startupFlags, static_cast<DWORD>(MFSTARTUP_FULL));
    EXPECT_TRUE(session.mp4EncoderStarted);
    EXPECT_EQ(session.encoder.load(), 3);
}

TEST_F(Mp4WriterMfOpen, TheWriterShutsMediaFoundationDownOnceAfterItsObjects) {
    fake.refuseInputWithHardware = true;  // the fallback releases a half-made writer
    open(true);
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "MFShutdown"), 0)
        << "not while the writer lives";
    writer.reset();
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "MFShutdown"), 1);
    EXPECT_EQ(fake.calls.back(), "MFShutdown");
    // Media Foundation objects have to be released before MFShutdown. The fake notes how many are
    // alive at that call, which covers the half-made writer of the hardware attempt as well.
    EXPECT_EQ(fake.liveObjectsAtShutdown, 0);
}

TEST_F(Mp4WriterMfOpen, AFailedStartUpIsNotShutDown) {
    // MFShutdown pairs with a successful MFStartup. Calling it after a failed one would upset the
    // balance, so destroying the writer must leave it out.
    fake.startup = MF_E_BAD_STARTUP_VERSION;
    EXPECT_THROW(open(false), Failure);
    writer.reset();
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "MFShutdown"), 0);
}

TEST_F(Mp4WriterMfOpen, RefusedHardwareEncoderFallsBackToSoftwareSilently) {
    fake.refuseInputWithHardware = true;
    // An NVIDIA transform is on offer, yet the session gets 3, the same value as a plain software
    // start. After the fallback the encoder is not named from the transforms.
    fake.transforms = {named(L"NVIDIA H.264 Encoder MFT")};
    EXPECT_NO_THROW(open(true));
    EXPECT_EQ(session.encoder.load(), 3);
    EXPECT_TRUE(writer->begun());
    // One hardware and one software attempt. The refused input is not a container problem, so the
    // other ways of writing the file are not tried in between.
    ASSERT_EQ(fake.writerAttributes.size(), 2u);
    AttributeMap hardware = kFragmentedLowLatency;
    hardware[MF_READWRITE_ENABLE_HARDWARE_TRANSFORMS] = UINT32{1};
    EXPECT_EQ(fake.writerAttributes[0], hardware);
    EXPECT_EQ(fake.writerAttributes[1], kFragmentedLowLatency);
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "Finalize"), 0);
    // The hardware attempt stopped at its input type, before BeginWriting. The one call belongs to
    // the software writer, and nothing needed finalizing.
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "BeginWriting"), 1);
}

TEST_F(Mp4WriterMfOpen, HardwareEncoderIsIdentified) {
    fake.transforms = {named(L"Intel® Quick Sync Video H.264 Encoder MFT", L"VEN_8086", L"{x}")};
    open(true);
    EXPECT_EQ(session.encoder.load(), static_cast<std::int32_t>(EncoderKind::IntelH264));
}

TEST_F(Mp4WriterMfOpen, MissingMediaFoundationIsNotImplemented) {
    // When the libraries do not load there is no HRESULT to pass on, so the failure carries
    // E_NOTIMPL. The empty call list shows that none of the entry points was used.
    loads = false;
    EXPECT_EQ(failureOf([&] { open(false); }),
              withCode(kMessageMediaFrameworkUnavailable, E_NOTIMPL));
    EXPECT_FALSE(session.mp4EncoderStarted);
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(Mp4WriterMfOpen, FailedStartUpCarriesItsResult) {
    fake.startup = MF_E_BAD_STARTUP_VERSION;
    EXPECT_EQ(failureOf([&] { open(true); }),
              withCode(kMessageMediaFrameworkUnavailable, MF_E_BAD_STARTUP_VERSION));
    EXPECT_FALSE(session.mp4EncoderStarted);
}

// ---------------------------------------------------------------------------
// The real Media Foundation of this system.

TEST(Mp4WriterMfSystem, LoadsEveryEntryPointFromTheSystemFolder) {
    MediaFoundationApi api;
    if (!loadMediaFoundation(api)) {
        GTEST_SKIP() << "this system has no Media Foundation";
    }
    EXPECT_TRUE(api.startup && api.shutdown && api.createMediaType && api.createAttributes &&
                api.createMemoryBuffer && api.createSample && api.createSinkWriterFromUrl);
    EXPECT_TRUE(api.createByteStreamOnStream) << "the recording's own file needs it";
    wchar_t system[MAX_PATH] = {};
    wchar_t loaded[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    GetModuleFileNameW(api.mfplat, loaded, MAX_PATH);
    // Compares the start of the loaded module's path with the system folder, ignoring case as
    // Windows paths do. A copy of the library picked up from the program's own folder would fail
    // here.
    EXPECT_EQ(_wcsnicmp(loaded, system, wcslen(system)), 0) << toUtf8(loaded);
    // Loading again reuses the modules.
    const HMODULE mfplat = api.mfplat;
    // The second call must succeed and leave the handle unchanged, so loading into a filled table
    // is allowed.
    EXPECT_TRUE(loadMediaFoundation(api));
    EXPECT_EQ(api.mfplat, mfplat);
}

TEST(Mp4WriterMfSystem, OpensOrReportsWhyNot) {
    test::TempFolder folder;
    const std::wstring path = folder.file(L"Зелк.partial.mp4");
    // The file already exists and is empty when the writer opens it, so opening has to accept an
    // existing file.
    test::writeFile(path, "");
    Session session;
    std::wstring message;
    bool ownFile = false;
    {
        // The inner block destroys the writer before the file is examined, whether opening
        // succeeded or threw. The message and the flag are declared outside so that they survive
        // it.
        std::unique_ptr<Mp4Writer> writer = createMp4Writer();
        try {
            openMp4Writer(*writer, path, 640, 360, 15, true, true,
                          {session.mp4EncoderStarted, session.encoder});
            // The cast yields null if another implementation was created. The flag then stays
            // false instead of the null pointer being used.
            const auto* system = dynamic_cast<const Mp4WriterMediaFoundation*>(writer.get());
            ownFile = system && system->durable();
            // A system with the MP4 sink: one frame, then a complete file.
            std::vector<std::uint8_t> block(nv12FrameBytes(640, 360), 128);
            // At 15 frames per second one frame lasts 666,666 units of 100 ns.
            writeVideoSample(*writer, block.data(), 0, 666'666);
            finalizeMp4(*writer);
        } catch (const Failure& failure) {
            message = failure.message;
        }
    }
    if (message.empty()) {
        EXPECT_GE(session.encoder.load(), 2);
        EXPECT_TRUE(ownFile) << "the file is made durable while it records";
        EXPECT_TRUE(closedByAll(path));
        EXPECT_GT(test::readFile(path).size(), 0u);
        return;
    }
    // Wine 8: no MP4 container factory, so the sink writer is refused with
    // E_INVALIDARG for both the hardware and the software attempt.
    EXPECT_TRUE(session.mp4EncoderStarted);
    // The session is marked as started although opening failed, since the flag follows Media
    // Foundation's start-up and not the file. The encoder stays at 0 because no attempt got as far
    // as choosing one.
    EXPECT_EQ(message, withCode(kMessageMp4CreateFailed, static_cast<HRESULT>(0x80070057)));
    EXPECT_EQ(session.encoder.load(), 0);
}

}  // namespace
}  // namespace zelk
