/*
 * Exercises the WASAPI audio source twice: against in-memory COM fakes, and against Wine's real
 * audio driver with a private PulseAudio server. In the fake half, an enumerator hands out a
 * device, the device a client and the client a capture client; they share one CallLog, which
 * records calls and injects failures, and the tests compare that log, the reference counts and the
 * mixed samples. Times are in 100 ns units and positions in 48 kHz frames counted from the start
 * time passed to readSource. In the device half, a test writes a shell script that reruns this
 * executable with an environment variable set, and the child-only suites run there.
 */
#include <gtest/gtest.h>

#include "engine/sound/audio_source_wasapi_win32.h"

#include <objbase.h>

#include <cstring>
#include <algorithm>
#include <deque>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/failure.h"
#include "engine/sound/audio_source.h"
#include "tests/engine/late_tone.h"
#include "tests/support/fake_com_win32.h"
#include "tests/support/sound_check.h"

namespace zelk {
namespace {

using Microsoft::WRL::ComPtr;

// Every call the fakes receive, in order, so the tests can check what
// openSource asks of the platform and that everything is released.
struct CallLog {
    // Name and detail are joined by one space, as in "GetService capture". The tests compare these
    // strings exactly, so changing a detail's wording in a fake means changing the expected lists
    // too.
    std::vector<std::string> calls;
    std::map<std::string, HRESULT> failures;  // call name → result to return

    // The call is logged before its result is looked up, so a failing call still appears in the
    // log. Failures are keyed by the bare name without the detail: an entry for "Activate" applies
    // whatever interface was asked for, and stays in force until the test removes it.
    HRESULT call(const std::string& name, const std::string& detail = "") {
        calls.push_back(detail.empty() ? name : name + " " + detail);
        const auto found = failures.find(name);
        return found == failures.end() ? S_OK : found->second;
    }
};

// Reference counting without deleting: the fakes live in the test, which
// checks that every reference handed out came back.
template <typename Interface>
class FakeCom : public test::FakeCom<Interface, Interface> {
public:
    // The count starts at zero because the test itself holds no reference. A total of zero at the
    // end of a test therefore means that what was handed out has been given back.
    FakeCom(CallLog& log, const char* name)
        : test::FakeCom<Interface, Interface>(0), log_(log), name_(name) {}

protected:
    // Releases go into the same list as the calls, so a test can check their order against Start
    // and Stop. The entry carries only the object's name, with no way to inject a failure.
    void lastReleased() override { log_.calls.push_back(std::string(name_) + " released"); }

    CallLog& log_;
    const char* name_;
};

// Follows the COM rule for out parameters: the reference is added before the pointer leaves, and
// the receiver must release it. Returning Interface* matters where the result is stored in a
// void**, because the pointer must be that of the requested interface.
template <typename Interface>
Interface* handOut(FakeCom<Interface>& fake) {
    fake.AddRef();
    return &fake;
}

class FakeCaptureClient : public FakeCom<IAudioCaptureClient> {
public:
    struct Packet {
        UINT32 frames = 0;
        DWORD flags = 0;
        UINT64 qpc = 0;
        std::vector<BYTE> bytes;
    };

    using FakeCom::FakeCom;

    // GetBuffer takes packets from the front, and tests append at the back. A packet leaves the
    // queue when it is fetched, not when it is released, so an injected ReleaseBuffer failure does
    // not bring it back.
    std::deque<Packet> packets;
    bool emptyOnGetBuffer = false;  // the packet vanished between the two calls
    // Frame counts passed to ReleaseBuffer, noted even when that call is set to fail.
    std::vector<UINT32> released;

    HRESULT STDMETHODCALLTYPE GetBuffer(BYTE** data, UINT32* frames, DWORD* flags,
                                        UINT64* devicePosition, UINT64* qpcPosition) override {
        // The detail "device" would show up in the log if the source asked for a device position,
        // and the exact comparison of calls would then fail.
        const HRESULT hr = log_.call("GetBuffer", devicePosition == nullptr ? "" : "device");
        // An injected failure returns before the queue is touched, so the packet stays queued and
        // the out parameters are left unwritten.
        if (FAILED(hr)) {
            return hr;
        }
        if (emptyOnGetBuffer || packets.empty()) {
            *data = nullptr;
            *frames = 0;
            // AUDCLNT_S_BUFFER_EMPTY is a success code, so FAILED() does not catch it. The source
            // has to tell it apart from S_OK and must not release a buffer it did not get.
            return AUDCLNT_S_BUFFER_EMPTY;
        }
        // The packet moves into a member because the caller reads through *data after this call
        // returns. The bytes stay valid until the next successful fetch replaces them; a local
        // packet would leave the pointer dangling.
        current_ = std::move(packets.front());
        packets.pop_front();
        *data = current_.bytes.empty() ? nullptr : current_.bytes.data();
        *frames = current_.frames;
        *flags = current_.flags;
        *qpcPosition = current_.qpc;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(UINT32 frames) override {
        released.push_back(frames);
        return log_.call("ReleaseBuffer");
    }
    HRESULT STDMETHODCALLTYPE GetNextPacketSize(UINT32* frames) override {
        const HRESULT hr = log_.call("GetNextPacketSize");
        *frames = packets.empty() ? 0 : packets.front().frames;
        // Announces 480 frames whatever the queue holds, so the source goes on to GetBuffer and
        // finds nothing there.
        if (emptyOnGetBuffer) {
            *frames = 480;
        }
        return hr;
    }

private:
    Packet current_;
};

// Stands in for the stream's client. The reference to the capture client is a plain C++ one and is
// not counted; only GetService hands out counted references.
class FakeAudioClient : public FakeCom<IAudioClient> {
public:
    FakeAudioClient(CallLog& log, FakeCaptureClient& capture)
        : FakeCom(log, "client"), capture_(capture) {}

    WAVEFORMATEXTENSIBLE mixFormat{};
    bool initialized = false;
    WAVEFORMATEX initializedWith{};  // a copy: the caller frees its format afterwards

    HRESULT STDMETHODCALLTYPE Initialize(AUDCLNT_SHAREMODE mode, DWORD flags,
                                         REFERENCE_TIME duration, REFERENCE_TIME periodicity,
                                         const WAVEFORMATEX* format, LPCGUID session) override {
        // Set before the injected result is looked up, so it means that Initialize was called, not
        // that it succeeded. The mix format test relies on this to show that a refused format does
        // not get as far as this call.
        initialized = true;
        // Copies only the WAVEFORMATEX part. The extension behind it, with the subformat and
        // channel mask, is not kept and cannot be checked from here.
        initializedWith = *format;
        std::ostringstream detail;
        detail << (mode == AUDCLNT_SHAREMODE_SHARED ? "shared" : "exclusive") << " flags=0x"
               << std::hex << flags << std::dec << " duration=" << duration
               << " periodicity=" << periodicity << " session=" << (session ? "set" : "null");
        return log_.call("Initialize", detail.str());
    }
    HRESULT STDMETHODCALLTYPE GetBufferSize(UINT32*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetStreamLatency(REFERENCE_TIME*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCurrentPadding(UINT32*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsFormatSupported(AUDCLNT_SHAREMODE, const WAVEFORMATEX*,
                                                WAVEFORMATEX**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetMixFormat(WAVEFORMATEX** format) override {
        const HRESULT hr = log_.call("GetMixFormat");
        if (FAILED(hr)) {
            return hr;
        }
        // COM requires the format to come from CoTaskMemAlloc, since the caller frees it with
        // CoTaskMemFree; a pointer to the member would break that. The full extensible block is
        // copied even when cbSize says 0, so a case can change the tag and size without changing
        // the allocation.
        auto* copy = static_cast<WAVEFORMATEXTENSIBLE*>(CoTaskMemAlloc(sizeof mixFormat));
        *copy = mixFormat;
        *format = &copy->Format;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDevicePeriod(REFERENCE_TIME*, REFERENCE_TIME*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Start() override { return log_.call("Start"); }
    HRESULT STDMETHODCALLTYPE Stop() override { return log_.call("Stop"); }
    HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetEventHandle(HANDLE) override { return E_NOTIMPL; }
    // The capture client is handed out whatever interface was requested. A wrong request is
    // noticed through the log, where it reads "GetService other". On failure the out pointer is
    // null, so no reference is left to release.
    HRESULT STDMETHODCALLTYPE GetService(REFIID iid, void** out) override {
        const HRESULT hr =
            log_.call("GetService", iid == __uuidof(IAudioCaptureClient) ? "capture" : "other");
        *out = SUCCEEDED(hr) ? handOut<IAudioCaptureClient>(capture_) : nullptr;
        return hr;
    }

private:
    FakeCaptureClient& capture_;
};

// Stands in for the default endpoint. Activate records three things in one string: the interface,
// whether the context was CLSCTX_ALL, and whether activation parameters were passed. The expected
// "Activate IAudioClient all" thus also says that there were none.
class FakeDevice : public FakeCom<IMMDevice> {
public:
    FakeDevice(CallLog& log, FakeAudioClient& client) : FakeCom(log, "device"), client_(client) {}

    HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD context, PROPVARIANT* parameters,
                                       void** out) override {
        const bool audioClient = iid == __uuidof(IAudioClient);
        const HRESULT hr =
            log_.call("Activate", std::string(audioClient ? "IAudioClient" : "other") +
                                      (context == CLSCTX_ALL ? " all" : " some") +
                                      (parameters == nullptr ? "" : " parameters"));
        *out = SUCCEEDED(hr) ? handOut<IAudioClient>(client_) : nullptr;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD, IPropertyStore**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetId(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetState(DWORD*) override { return E_NOTIMPL; }

private:
    FakeAudioClient& client_;
};

// The entry point of the fakes and the object that tests pass to openWasapiSource. It logs the
// data flow and role, which is how the tests tell loopback, which asks for the render endpoint,
// from the microphone, which asks for the capture endpoint.
class FakeEnumerator : public FakeCom<IMMDeviceEnumerator> {
public:
    FakeEnumerator(CallLog& log, FakeDevice& device)
        : FakeCom(log, "enumerator"), device_(device) {}

    HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow, DWORD, IMMDeviceCollection**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow flow, ERole role,
                                                      IMMDevice** out) override {
        const HRESULT hr =
            log_.call("GetDefaultAudioEndpoint", std::string(flow == eRender    ? "render"
                                                             : flow == eCapture ? "capture"
                                                                                : "all") +
                                                     (role == eConsole ? " console" : " other"));
        *out = SUCCEEDED(hr) ? handOut<IMMDevice>(device_) : nullptr;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR, IMMDevice**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE
    RegisterEndpointNotificationCallback(IMMNotificationClient*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    UnregisterEndpointNotificationCallback(IMMNotificationClient*) override {
        return E_NOTIMPL;
    }

private:
    FakeDevice& device_;
};

// KSDATAFORMAT_SUBTYPE_* without linking ksuser.
constexpr GUID subtypeFloat = {
    0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr GUID subtypePcmGuid = {
    0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// The usual shared-mode mix format and the starting point for the format cases. Its numbers must
// agree with each other: 2 channels of 32 bits make a block of 2 × 4 = 8 bytes. cbSize counts the
// bytes after WAVEFORMATEX: 2 for the valid bits, 4 for the channel mask and 16 for the GUID, 22
// in all.
WAVEFORMATEXTENSIBLE floatStereo48() {
    WAVEFORMATEXTENSIBLE format{};
    format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    format.Format.nChannels = 2;
    format.Format.nSamplesPerSec = 48000;
    format.Format.wBitsPerSample = 32;
    format.Format.nBlockAlign = 8;
    format.Format.nAvgBytesPerSec = 48000 * 8;
    format.Format.cbSize = 22;
    format.Samples.wValidBitsPerSample = 32;
    format.dwChannelMask = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
    format.SubFormat = subtypeFloat;
    return format;
}

// The whole fake audio stack of one default device.
struct FakeStack {
    // The order of the members matters. The log comes first because the fakes keep a reference to
    // it, and each later fake refers to the one before it. Destruction runs backwards, so the log
    // outlives them.
    CallLog log;
    FakeCaptureClient capture{log, "capture"};
    FakeAudioClient client{log, capture};
    FakeDevice device{log, client};
    FakeEnumerator enumerator{log, device};

    FakeStack() { client.mixFormat = floatStereo48(); }

    // Sums the outstanding references of the four fakes. Tests expect 0 once a source is closed or
    // has failed to open; a leak in any of them makes the sum positive.
    long references() const {
        return static_cast<long>(capture.references() + client.references() + device.references() +
                                 enumerator.references());
    }
};

// Returns the failure text, or the marker "<opened>" on success. The opened source is an unnamed
// temporary that is destroyed at the end of its statement, without startSource or closeSource, so
// callers that then expect zero references also check that plain destruction releases everything.
std::wstring failureOf(FakeStack& stack, bool loopback) {
    try {
        openWasapiSource(stack.enumerator, loopback);
    } catch (const Failure& failure) {
        return failure.message;
    }
    return L"<opened>";
}

TEST(WasapiOpen, CallsTheDeviceInOrderAndReleasesOnClose) {
    for (const bool loopback : {true, false}) {
        SCOPED_TRACE(loopback ? "loopback" : "microphone");
        FakeStack stack;
        std::unique_ptr<AudioSource> source = openWasapiSource(stack.enumerator, loopback);
        EXPECT_EQ(source->format.channels, 2);
        EXPECT_EQ(source->format.rate, 48000);
        EXPECT_TRUE(source->format.isFloat);
        // -1 means that no packet has been placed yet. The device tests below wait for this value
        // to turn non-negative.
        EXPECT_EQ(source->nextPos, -1);
        EXPECT_EQ(source->message, sourceMessage(loopback));
        // Initialize receives the device's own mix format.
        ASSERT_TRUE(stack.client.initialized);
        EXPECT_EQ(stack.client.initializedWith.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
        EXPECT_EQ(stack.client.initializedWith.nSamplesPerSec, 48000u);
        startSource(*source);
        closeSource(source);

        // The device is released before Start, since only the two clients are needed once the
        // stream is open. 0x20000 is the loopback stream flag, used when recording from a render
        // endpoint. The duration is in 100 ns units: 5000000 is half a second of buffer.
        const std::vector<std::string> expected = {
            std::string("GetDefaultAudioEndpoint ") + (loopback ? "render" : "capture") +
                " console",
            "Activate IAudioClient all",
            "GetMixFormat",
            std::string("Initialize shared flags=0x") + (loopback ? "20000" : "0") +
                " duration=5000000 periodicity=0 session=null",
            "GetService capture",
            "device released",
            "Start",
            "Stop",
            "capture released",
            "client released",
        };
        EXPECT_EQ(stack.log.calls, expected);
        EXPECT_EQ(stack.references(), 0);
    }
}

TEST(WasapiOpen, EveryFailingStepGivesTheSourceMessageWithItsResult) {
    const char* steps[] = {"GetDefaultAudioEndpoint", "Activate", "GetMixFormat", "Initialize",
                           "GetService"};
    for (const bool loopback : {true, false}) {
        for (const char* step : steps) {
            SCOPED_TRACE(std::string(step) + (loopback ? " loopback" : " microphone"));
            FakeStack stack;
            // The value only has to be a failing HRESULT that can be recognised in the message.
            // The cast is needed because the literal is unsigned while HRESULT is signed.
            stack.log.failures[step] = static_cast<HRESULT>(0x88890003);
            EXPECT_EQ(failureOf(stack, loopback), sourceMessage(loopback) + L" (0x88890003)");
            // Each later step fails with more objects already acquired. A GetService failure, for
            // instance, comes after the device and the client were handed out, and both must be
            // given back.
            EXPECT_EQ(stack.references(), 0);
        }
    }
    // Start is tested apart from the other steps because it is not part of opening: the source
    // exists by then, still holds its clients after the failure, and must be closed by its owner.
    FakeStack stack;
    stack.log.failures["Start"] = E_ACCESSDENIED;
    std::unique_ptr<AudioSource> source = openWasapiSource(stack.enumerator, false);
    try {
        startSource(*source);
        ADD_FAILURE() << "started";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message, sourceMessage(false) + L" (0x80070005)");
    }
    closeSource(source);
    EXPECT_EQ(stack.references(), 0);
}

// Each case edits the valid float format in place and then opens it. For a refused format the test
// also checks that Initialize was not reached and that the references taken up to GetMixFormat
// came back.
TEST(WasapiOpen, MixFormatsTheMixerCannotReadAreRefusedBeforeInitialize) {
    const struct {
        const char* name;
        void (*change)(WAVEFORMATEXTENSIBLE&);
        bool accepted;
    } cases[] = {
        {"extensible float", [](WAVEFORMATEXTENSIBLE&) {}, true},
        {"plain float",
         [](WAVEFORMATEXTENSIBLE& f) {
             f.Format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
             f.Format.cbSize = 0;
         },
         true},
        {"16-bit pcm 44.1 kHz mono",
         [](WAVEFORMATEXTENSIBLE& f) { f.Format = {WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0}; },
         true},
        {"extensible 24-bit pcm",
         [](WAVEFORMATEXTENSIBLE& f) {
             // Packed 24-bit stereo has blocks of 2 × 3 = 6 bytes. The byte rate and the valid bit
             // count keep their float values here, so this case also depends on opening without
             // comparing those two fields.
             f.Format.wBitsPerSample = 24;
             f.Format.nBlockAlign = 6;
             f.SubFormat = subtypePcmGuid;
         },
         true},
        {"short extension", [](WAVEFORMATEXTENSIBLE& f) { f.Format.cbSize = 8; }, false},
        {"8-bit pcm",
         [](WAVEFORMATEXTENSIBLE& f) { f.Format = {WAVE_FORMAT_PCM, 2, 48000, 96000, 2, 8, 0}; },
         false},
        {"wrong block align", [](WAVEFORMATEXTENSIBLE& f) { f.Format.nBlockAlign = 12; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeStack stack;
        // The format has to change before failureOf runs, because GetMixFormat copies it at the
        // moment of the call.
        c.change(stack.client.mixFormat);
        const std::wstring result = failureOf(stack, true);
        if (c.accepted) {
            EXPECT_EQ(result, L"<opened>");
        } else {
            EXPECT_EQ(result,
                      L"Формат звука не поддерживается. Выберите стерео 48 кГц в "
                      L"параметрах Windows.");
            EXPECT_FALSE(stack.client.initialized);
        }
        EXPECT_EQ(stack.references(), 0);
    }
}

// A source around the fake capture client, on a clock the test sets.
struct WasapiPackets {
    FakeStack stack;
    // The time the source sees through its clock, in 100 ns units. It moves only when a test
    // assigns it, which makes positions derived from "now" exact.
    std::int64_t now = 0;
    std::unique_ptr<AudioSource> source;

    WasapiPackets() {
        source = openWasapiSource(stack.enumerator, false);
        // The lambda captures this, so the fixture must stay where it was built; a copy or a move
        // would leave the clock reading another object's time.
        source->clock = [this] { return now; };
        // Drops the calls made while opening, so that a test's log starts with its first
        // readSource. The source is not started here, and no Start entry appears.
        stack.log.calls.clear();
    }
    ~WasapiPackets() { closeSource(source); }

    // Queues a packet whose samples all have one value. A frame is 8 bytes, two 32-bit floats: 480
    // frames give 960 samples and 3840 bytes. This layout has to match the default mix format of
    // the stack.
    void queue(UINT32 frames, UINT64 qpc, DWORD flags, float value) {
        FakeCaptureClient::Packet packet;
        packet.frames = frames;
        packet.qpc = qpc;
        packet.flags = flags;
        packet.bytes.resize(frames * 8);
        std::vector<float> samples(frames * 2, value);
        std::memcpy(packet.bytes.data(), samples.data(), packet.bytes.size());
        stack.capture.packets.push_back(std::move(packet));
    }
};

// Drains count frames and keeps the left channel. The mix comes out as 16-bit little-endian
// stereo, 4 bytes to a frame, with the left sample first. The bytes FF 3F give 0x3FFF, or 16383;
// the final cast restores the sign of negative samples.
std::vector<std::int16_t> leftChannel(MixBuffer& mix, std::int64_t count) {
    const std::vector<std::uint8_t> pcm = drain(mix, count);
    std::vector<std::int16_t> left;
    for (std::size_t i = 0; i < pcm.size(); i += 4) {
        left.push_back(static_cast<std::int16_t>(pcm[i] | pcm[i + 1] << 8));
    }
    return left;
}

TEST(WasapiPacketsTest, FlagsAndQpcPositionsReachTheMixer) {
    WasapiPackets p;
    const std::int64_t t0 = 1'000'000'000;
    p.now = t0 + 2'000'000;
    // A position is the time since t0 multiplied by 48000 / 10'000'000: 1'000'000 units are 100
    // ms, or frame 4800. The silent packet still carries 0.5 samples, so silence at its place
    // shows that the flag counts and not the data. The last packet has no usable time stamp and is
    // placed to end at now, 200 ms or frame 9600, which makes it start at 9120.
    p.queue(480, t0 + 1'000'000, 0, 0.5f);                           // frames 4800…
    p.queue(480, t0 + 1'100'000, AUDCLNT_BUFFERFLAGS_SILENT, 0.5f);  // …5280: not mixed
    p.queue(480, t0 + 1'200'000, AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY, 0.25f);  // 5760…
    p.queue(480, 0, AUDCLNT_BUFFERFLAGS_TIMESTAMP_ERROR, 0.5f);  // ends now: 9120…9599
    MixBuffer mix;
    readSource(*p.source, mix, t0, false);
    EXPECT_EQ(p.stack.capture.released, (std::vector<UINT32>{480, 480, 480, 480}));
    // No device position is asked for; the loop ends on an empty queue.
    const std::vector<std::string> pass = {"GetNextPacketSize", "GetBuffer", "ReleaseBuffer",
                                           "GetNextPacketSize", "GetBuffer", "ReleaseBuffer",
                                           "GetNextPacketSize", "GetBuffer", "ReleaseBuffer",
                                           "GetNextPacketSize", "GetBuffer", "ReleaseBuffer",
                                           "GetNextPacketSize"};
    // Four packets with three calls each, plus the last size query that returns 0, make 13
    // entries.
    EXPECT_EQ(p.stack.log.calls, pass);

    const std::vector<std::int16_t> left = leftChannel(mix, 9600);
    // Full scale is 32767 with the fraction dropped: 0.5 gives 16383.5, stored as 16383, and 0.25
    // gives 8191.75, stored as 8191. The first and last frame of each packet are checked, so a
    // shift of a single frame shows up.
    EXPECT_EQ(left[4800], 16383);
    EXPECT_EQ(left[5279], 16383);
    EXPECT_EQ(left[5280], 0);
    EXPECT_EQ(left[5759], 0);
    EXPECT_EQ(left[5760], 8191);
    EXPECT_EQ(left[6239], 8191);
    EXPECT_EQ(left[9119], 0);
    EXPECT_EQ(left[9120], 16383);
    EXPECT_EQ(left[9599], 16383);
}

TEST(WasapiPacketsTest, QpcPositionBeyondTheSignedRangeEndsNow) {
    WasapiPackets p;
    p.now = 10'000'000;
    // UINT64_MAX does not fit the signed 64-bit time used elsewhere, and a plain cast would turn
    // it into -1. The packet is treated like one without a time stamp instead. With now at one
    // second it covers frames 47520 to 47999, and nextPos, the frame after it, is 48000.
    p.queue(480, UINT64_MAX, 0, 0.5f);
    MixBuffer mix;
    readSource(*p.source, mix, 0, false);
    EXPECT_EQ(p.source->nextPos, 48000);
}

TEST(WasapiPacketsTest, EmptyBufferEndsThePassWithoutRelease) {
    WasapiPackets p;
    p.stack.capture.emptyOnGetBuffer = true;
    MixBuffer mix;
    readSource(*p.source, mix, 0, false);
    EXPECT_TRUE(p.stack.capture.released.empty());
    // The pass stops at the empty buffer. Asking for the size again would get 480 once more from
    // this fake, and the loop would not end.
    EXPECT_EQ(p.stack.log.calls, (std::vector<std::string>{"GetNextPacketSize", "GetBuffer"}));
}

TEST(WasapiPacketsTest, FailuresMidStreamCarryTheResult) {
    const char* steps[] = {"GetNextPacketSize", "GetBuffer", "ReleaseBuffer"};
    for (const char* step : steps) {
        SCOPED_TRACE(step);
        // A new fixture for each step keeps the injected failure and the queued packet of one step
        // out of the next.
        WasapiPackets p;
        p.now = 2'000'000;
        p.queue(480, 1'000'000, 0, 0.5f);
        // Unlike an invalidated device, this error is not recovered by reopening: it must reach
        // the caller as a Failure with the source's message and the code.
        p.stack.log.failures[step] = AUDCLNT_E_SERVICE_NOT_RUNNING;
        MixBuffer mix;
        try {
            readSource(*p.source, mix, 0, false);
            ADD_FAILURE() << "nothing raised";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.message, sourceMessage(false) + L" (0x88890010)");
        }
    }
}

// Headphones unplugged: every call on the stream says the device is gone.
// The source takes the new default device of its kind, trying once a second,
// and the recording has silence in between.
TEST(WasapiPacketsTest, AnInvalidatedDeviceIsReplacedByTheNewDefaultWithSilenceBetween) {
    const char* steps[] = {"GetNextPacketSize", "GetBuffer", "ReleaseBuffer"};
    for (const char* step : steps) {
        SCOPED_TRACE(step);
        WasapiPackets p;
        FakeStack next;
        next.log.failures["GetDefaultAudioEndpoint"] =
            static_cast<HRESULT>(0x80070490);  // none yet
        int opens = 0;
        // Counts the attempts and opens from the second stack. While no default device is there,
        // openWasapiSource throws inside this callback, and readSource has to absorb that and try
        // again later.
        p.source->reopen = [&] {
            ++opens;
            return openWasapiSource(next.enumerator, false);
        };
        MixBuffer mix;
        p.now = 2'000'000;
        p.queue(480, 1'000'000, 0, 0.5f);  // 100 ms: frames 4800…5279
        readSource(*p.source, mix, 0, false);
        // Set only after a good first read, so the stream is known to work before it breaks. The
        // second packet gives the later calls something to fail on: without it the source would
        // not get as far as GetBuffer or ReleaseBuffer.
        p.stack.log.failures[step] = AUDCLNT_E_DEVICE_INVALIDATED;
        p.queue(480, 1'100'000, 0, 0.5f);
        EXPECT_NO_THROW(readSource(*p.source, mix, 0, false));
        EXPECT_TRUE(p.source->stream->lost());
        EXPECT_EQ(opens, 1) << "the first try comes at once";
        // Time runs from 0.2 s, the first attempt, to 0.7 s, which is too early for another, and
        // then to 1.2 s, a full second after the first.
        p.now += 5'000'000;
        readSource(*p.source, mix, 0, false);
        EXPECT_EQ(opens, 1) << "then once a second";
        p.now += 5'000'000;
        // The device has to be available before the read at 1.2 s, because that read makes the
        // second attempt.
        next.log.failures.clear();
        readSource(*p.source, mix, 0, false);
        EXPECT_EQ(opens, 2);
        EXPECT_FALSE(p.source->stream->lost());
        EXPECT_EQ(p.stack.references(), 0) << "the old device is released";
        // The new device's sound goes by its own time stamps: 1.3 s on.
        FakeCaptureClient::Packet packet;
        packet.frames = 480;
        packet.qpc = 13'000'000;
        packet.bytes.resize(480 * 8);
        std::vector<float> samples(960, 0.25f);
        std::memcpy(packet.bytes.data(), samples.data(), packet.bytes.size());
        next.capture.packets.push_back(std::move(packet));
        p.now = 13'200'000;
        readSource(*p.source, mix, 0, false);
        // 1.3 s is 13'000'000 × 48000 / 10'000'000 = frame 62'400, and the packet adds 480 more.
        const std::vector<std::int16_t> left = leftChannel(mix, 62'400 + 480);
        EXPECT_EQ(left[4800], 16383);
        EXPECT_EQ(left[5279], 16383);
        // Counting starts 480 frames after the first packet. The second packet belongs at 5280 to
        // 5759, and when ReleaseBuffer is the failing step it has already been fetched, so that
        // stretch is left unchecked. The remaining 62'400 - 5760 = 56'640 frames must all be zero.
        EXPECT_EQ(std::count(left.begin() + 5280 + 480, left.begin() + 62'400, 0),
                  62'400 - 5280 - 480)
            << "silence while no device was there";
        EXPECT_EQ(left[62'400], 8191);
        EXPECT_EQ(left[62'879], 8191);
        // Closed here because next is declared after p and so is destroyed before it. The source
        // holds references into next and must give them up while that stack still exists.
        closeSource(p.source);
        EXPECT_EQ(next.references(), 0);
    }
}

// The WASAPI stream as the loop reads it: a tone in 10 ms packets that
// arrive 10 to 30 ms after their QPC positions, in bursts, or with positions
// that jump; read every 1 to 6 ms and drained 62.5 ms behind the clock, as
// the writers do. Nothing may be missing or summed twice.
TEST(WasapiPacketsTest, RealisticTimingLeavesNoHoleAndNoDouble) {
    const struct {
        const char* name;
        std::int64_t burst;
        std::function<std::int64_t(std::int64_t)> stampError;
    } cases[] = {
        {"late packets", 0, nullptr},
        {"bursts", 200'000, nullptr},
        {"a position that jumps", 0,
         [](std::int64_t k) -> std::int64_t {
             // The error is in 100 ns units: 7 ms, then none, then -4 ms. With 10 ms packets and
             // an origin one second before t0, packet 100 is the first at t0, so the positions
             // jump at the start, after 0.5 s and after 1.5 s.
             return k >= 100 && k < 150 ? 70'000 : k >= 250 ? -40'000 : 0;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WasapiPackets p;
        const std::int64_t t0 = 900'000'000;
        test::LateTone tone;
        tone.origin = t0 - 10'000'000;  // playing for a second already
        tone.burst = c.burst;
        tone.stampError = c.stampError;
        MixBuffer mix;
        std::string pcm;
        std::int64_t next = 0;
        p.now = t0;
        std::uint32_t seed = 7;
        while (p.now - t0 < 40'000'000) {
            // Delivers what has arrived by now, which may be no packet or several. next runs on
            // across passes, so each packet is queued once.
            while (tone.due(next, p.now)) {
                const test::LateTone::Packet made = tone.packet(next++);
                FakeCaptureClient::Packet packet;
                packet.frames = test::LateTone::kPacketFrames;
                packet.qpc = static_cast<UINT64>(made.time);
                packet.bytes.resize(made.samples.size() * 4);
                std::memcpy(packet.bytes.data(), made.samples.data(), packet.bytes.size());
                p.stack.capture.packets.push_back(std::move(packet));
            }
            readSource(*p.source, mix, t0, false);
            // The frame the writer should have reached, kept behind the clock so that late packets
            // can still be mixed in. During the first 62.5 ms the target is negative, and the
            // comparison below then drains nothing. Only the frames beyond readPos are taken, so
            // the drained pieces join without overlap.
            const std::int64_t target = (p.now - t0 - kAudioLag) * mixRate / 10'000'000;
            if (target > mix.readPos()) {
                const std::vector<std::uint8_t> out = drain(mix, target - mix.readPos());
                pcm.append(out.begin(), out.end());
            }
            // A small generator with a fixed seed makes the read intervals irregular but the same
            // in every run; unsigned overflow wraps by definition. The first step turns 7 into
            // 1025555898, which is divisible by 6, so the clock advances by 1 ms.
            seed = seed * 1664525u + 1013904223u;
            p.now += (1 + seed % 6) * 10'000;
        }
        test::SoundCheckLimits limits;
        limits.toneAmplitude = static_cast<std::int32_t>(test::LateTone::kAmplitude * 32767);
        const test::SoundCheck check = test::checkSoundBytes(pcm, limits);
        // Comparing with an empty text makes gtest print the faults that were found when the check
        // fails.
        EXPECT_EQ(test::soundFaults(check, limits), "");
    }
}

// Real devices under Wine with a PulseAudio server of our own. Wine's audio
// driver takes the server from the Unix environment the process started
// with, and a Wine process hands its own Unix environment to its children,
// so the device tests run in copies of this executable started by a small
// Unix shell script: it starts the server, runs the copies with PULSE_SERVER
// set, stops the server and leaves marker files (Wine can neither wait for a
// Unix process nor see its socket).
const wchar_t childVariable[] = L"ZELK_WASAPI_CHILD";

// With no buffer, the call returns the size needed including the terminator, so a set variable
// gives at least 1 and a missing one gives 0. The script sets it to "1", which gives 2.
bool inChild() {
    return GetEnvironmentVariableW(childVariable, nullptr, 0) > 0;
}

std::string unixPath(const std::wstring& windowsPath) {
    using Convert = char*(CDECL*)(LPCWSTR);
    // Wine's kernel32 exports this function and Windows' does not, so it is looked up at run time.
    // An empty result tells SetUp that the test is not running under Wine.
    const auto convert = reinterpret_cast<Convert>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name"));
    if (convert == nullptr) {
        return {};
    }
    char* path = convert(windowsPath.c_str());
    if (path == nullptr) {
        return {};
    }
    std::string result = path;
    // The path comes from the process heap and belongs to the caller, so it is freed after being
    // copied.
    HeapFree(GetProcessHeap(), 0, path);
    return result;
}

// A file that does not exist reads as an empty string. A child that left no exit code therefore
// fails the comparison with "0\n" instead of passing unnoticed. Binary mode keeps the line ends as
// the shell wrote them.
std::string readText(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Polls 40 times per second of the limit, 25 ms apart. Only existence is tested, not whether the
// content is complete, so the awaited file has to be the last one written.
bool waitForFile(const std::wstring& path, int seconds) {
    for (int i = 0; i < seconds * 40; ++i) {
        if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
            return true;
        }
        Sleep(25);
    }
    return false;
}

class WasapiDevices : public testing::Test {
protected:
    void SetUp() override {
        if (inChild()) {
            GTEST_SKIP() << "already in the child";
        }
        wchar_t name[64];
        swprintf(name, 64, L"zelk-wasapi-%lu-%llu", GetCurrentProcessId(),
                 static_cast<unsigned long long>(clockNow()));
        // Drive Z: is Wine's usual mapping of the Unix root, so this folder is /tmp/zelk-wasapi-…
        // for the script. The process id and the clock value keep parallel and repeated runs
        // apart.
        folder_ = L"Z:\\tmp\\" + std::wstring(name);
        if (!CreateDirectoryW(folder_.c_str(), nullptr)) {
            GTEST_SKIP() << "cannot create a folder for the server";
        }
        std::wstring self(MAX_PATH, L'\0');
        // Returns the length without the terminator, and the resize cuts the string to it so that
        // no null characters end up in the converted path.
        self.resize(GetModuleFileNameW(nullptr, self.data(), MAX_PATH));
        unixFolder_ = unixPath(folder_);
        executable_ = unixPath(self);
        if (unixFolder_.empty() || executable_.empty()) {
            GTEST_SKIP() << "not running under Wine";
        }
    }

    void TearDown() override {
        // Also runs after a skipped SetUp. In the child the folder name is still empty, and there
        // is nothing to remove.
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::path(folder_), ignored);
        }
    }

    // Writes and starts the script; true once it has finished.
    bool runScript() {
        const std::string& u = unixFolder_;
        // The variable makes the copy count as the child, so its WasapiDevices test skips itself
        // and does not start another script. The limits fit together: two children of at most 120
        // s and some seconds of waiting for the server stay below the 280 s allowed for the done
        // file.
        const std::string child = "ZELK_WASAPI_CHILD=1 timeout 120 \"$w\" '" + executable_ + "'";
        const std::string script =
            "w=/usr/lib/wine/wine64; [ -x \"$w\" ] || w=$(command -v wine64 || command -v wine)\n"
            "export PULSE_SERVER=unix:" +
            u +
            "/native\n"
            // No DISPLAY: the server would try to start a D-Bus session through X.
            "env -u DISPLAY HOME=" +
            u + " XDG_RUNTIME_DIR=" + u + " PULSE_RUNTIME_PATH=" + u +
            "/runtime PULSE_STATE_PATH=" + u +
            "/state timeout 300 pulseaudio --daemonize=no --exit-idle-time=-1 -n "
            "--use-pid-file=no '--load=module-native-protocol-unix auth-anonymous=1 socket=" +
            u +
            "/native' '--load=module-null-sink sink_name=zelk_out' "
            "'--load=module-null-source source_name=zelk_mic' >" +
            u +
            "/server.log 2>&1 &\n"
            "for i in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done\n"
            "if pactl info >/dev/null 2>&1; then\n"
            "  " +
            child + " --gtest_also_run_disabled_tests --gtest_filter='DISABLED_WasapiChild.*' >" +
            u +
            "/child.txt 2>&1\n"
            "  echo $? >" +
            u +
            "/child.code\n"
            "  PULSE_SERVER=unix:" +
            u + "/missing " + child +
            " --gtest_also_run_disabled_tests --gtest_filter='DISABLED_WasapiNoServerChild.*' >" +
            u +
            "/missing.txt 2>&1\n"
            "  echo $? >" +
            u +
            "/missing.code\n"
            "  pactl exit\n"
            "else\n"
            "  touch " +
            u +
            "/noserver\n"
            "fi\n"
            "wait\n"
            "touch " +
            u + "/done\n";
        // The stream is a temporary, so the script is flushed and closed at the end of this
        // statement, before the shell opens it.
        std::ofstream(std::filesystem::path(folder_ + L"\\run.sh"), std::ios::binary) << script;

        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        // The folder name is plain ASCII, so a byte-wise widening is exact.
        std::wstring command =
            L"sh \"" + std::wstring(unixFolder_.begin(), unixFolder_.end()) + L"/run.sh\"";
        // CreateProcessW may write to its command line, which is why it gets the string's own
        // mutable buffer and not a literal.
        if (!CreateProcessW(L"Z:\\bin\\sh", command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            nullptr, &startup, &process)) {
            return false;
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        // The script creates this file after both branches and after waiting for the server. When
        // it appears, the logs and exit codes are complete.
        return waitForFile(folder_ + L"\\done", 280);
    }

    std::wstring folder_;
    std::string unixFolder_;
    std::string executable_;
};

TEST_F(WasapiDevices, UnderWineWithAPrivatePulseServer) {
    ASSERT_TRUE(runScript()) << "the script did not finish";
    if (GetFileAttributesW((folder_ + L"\\noserver").c_str()) != INVALID_FILE_ATTRIBUTES) {
        GTEST_SKIP() << "no private PulseAudio server could be started: "
                     << readText(folder_ + L"\\server.log");
    }
    const std::string devices = readText(folder_ + L"\\child.txt");
    EXPECT_EQ(readText(folder_ + L"\\child.code"), "0\n") << devices;
    // The exit code alone is not enough, because gtest also returns 0 when the filter matches
    // nothing or the tests are skipped. The count has to follow the number of tests in
    // DISABLED_WasapiChild.
    EXPECT_NE(devices.find("[  PASSED  ] 2 tests"), std::string::npos) << devices;
    const std::string missing = readText(folder_ + L"\\missing.txt");
    EXPECT_EQ(readText(folder_ + L"\\missing.code"), "0\n") << missing;
    EXPECT_NE(missing.find("[  PASSED  ] 1 test"), std::string::npos) << missing;
}

class ChildOnly : public testing::Test {
protected:
    void SetUp() override {
        if (!inChild()) {
            GTEST_SKIP() << "runs in the child that WasapiDevices starts";
        }
        // COM must be initialised on this thread before openSource creates the real device
        // enumerator; the fake tests create no COM objects and do without it.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    }
    void TearDown() override {
        // gtest calls TearDown after a skip as well. The same condition as in SetUp keeps
        // CoUninitialize from running where COM was not initialised.
        if (inChild()) {
            CoUninitialize();
        }
    }
};

// Disabled in ordinary runs; the script runs them with --gtest_also_run_disabled_tests.
using DISABLED_WasapiChild = ChildOnly;
using DISABLED_WasapiNoServerChild = ChildOnly;

TEST_F(DISABLED_WasapiChild, MicrophoneCapturesPacketsOnTheClock) {
    std::unique_ptr<AudioSource> source = openSource(false);
    EXPECT_GT(source->format.rate, 0);
    EXPECT_GT(source->format.channels, 0);
    startSource(*source);
    MixBuffer mix;
    const std::int64_t t0 = clockNow();
    // Waits up to 3 s for a first packet, and reads for at least 0.5 s even if one comes at once,
    // so that the position check below follows a stretch of real capture.
    while (clockNow() - t0 < 30'000'000 && (source->nextPos < 0 || clockNow() - t0 < 5'000'000)) {
        readSource(*source, mix, t0, false);
        Sleep(4);
    }
    ASSERT_GE(source->nextPos, 0) << "no packet in 3 s";
    // QPC positions are on the clockNow clock: the packets end near "now".
    const std::int64_t nowPos = (clockNow() - t0) * 48000 / 10'000'000;
    // The tolerance of 12000 frames is 250 ms at 48 kHz. It leaves room for device buffering and
    // scheduling but would expose time stamps taken from a different clock.
    EXPECT_NEAR(static_cast<double>(source->nextPos), static_cast<double>(nowPos), 12000);
    closeSource(source);
}

TEST_F(DISABLED_WasapiChild, LoopbackFailsInWine8AndCapturesInWine10) {
    // Wine 8 fails GetService(IAudioCaptureClient) on a loopback stream;
    // Wine 10 captures it (tools/wine10-tests runs this there), and its
    // packets must come on the clock like the microphone's.
    try {
        // Both outcomes pass: either packets arrive on the clock, or a Failure carries exactly the
        // loopback message with the code given below. Any other message or code fails the test.
        std::unique_ptr<AudioSource> source = openSource(true);
        startSource(*source);
        MixBuffer mix;
        const std::int64_t t0 = clockNow();
        // The first loopback packet comes up to about two seconds after the start.
        while (clockNow() - t0 < 50'000'000 &&
               (source->nextPos < 0 || clockNow() - t0 < 30'000'000)) {
            // Reads for at least 3 s and at most 5 s, longer than for the microphone because the
            // first packet may take about two seconds.
            readSource(*source, mix, t0, false);
            Sleep(4);
        }
        ASSERT_GE(source->nextPos, 0) << "no loopback packet in 5 s";
        const std::int64_t nowPos = (clockNow() - t0) * 48000 / 10'000'000;
        EXPECT_NEAR(static_cast<double>(source->nextPos), static_cast<double>(nowPos), 12000);
        closeSource(source);
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message,
                  L"Системный звук недоступен. Проверьте устройство вывода или отключите звук "
                  L"компьютера. (0x88890003)");
    }
}

TEST_F(DISABLED_WasapiNoServerChild, NoEndpointsGiveTheSourceMessages) {
    for (const bool loopback : {true, false}) {
        try {
            openSource(loopback);
            ADD_FAILURE() << "opened";
        } catch (const Failure& failure) {
            // PULSE_SERVER points to a socket that does not exist, so there are no endpoints and
            // the default device lookup reports "not found". The replacement test above injects
            // this same code for a missing device.
            EXPECT_EQ(failure.message, sourceMessage(loopback) + L" (0x80070490)");
        }
    }
}

}  // namespace
}  // namespace zelk
