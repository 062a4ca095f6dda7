#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/frame_buffer.h"
#include "engine/sound/audio_source.h"
#include "replay/replay.h"
#include "replay/replay_store.h"
#include "tests/support/fake_segment_files.h"

namespace zelk::test {

// The fake clock starts here; the sound devices' time stamps count from it too.
constexpr std::int64_t kClockStart = 40'000'000'000;
constexpr std::int64_t kMs = 10'000;
constexpr std::int64_t kSecondTicks = 10'000'000;

// The tone of the fake devices: a constant level per tenth of a second
// (counted from the clock's start), so that each saved "01wb" chunk shows
// which tenth it carries.
inline std::int16_t toneLevel(std::int64_t tenth) {
    return static_cast<std::int16_t>(400 + (tenth % 50) * 120);
}

// What a 16-bit level comes out as after the mix (×32767/32768, truncated).
inline std::int16_t mixedLevel(std::int16_t level) {
    return static_cast<std::int16_t>(static_cast<float>(level) / 32768.0f * 32767.0f);
}

// A capture device handing out 10-ms packets of the tone, each 10 ms after it
// ends, and keeping only the newest 0.5 s (as WASAPI and PulseAudio are set
// up) when it is not read for longer.
class ToneStream final : public CaptureStream {
public:
    static constexpr std::int64_t kPacketFrames = 480;
    static constexpr std::int64_t kPacketTicks = 100'000;
    static constexpr std::int64_t kLatency = 100'000;
    static constexpr std::int64_t kKeptTicks = 5'000'000;

    ToneStream(const std::int64_t& clock, int& packets, std::function<void()> closed,
               const bool* fails = nullptr)
        : clock_(clock), packets_(packets), closed_(std::move(closed)), fails_(fails) {}
    ~ToneStream() override {
        if (closed_) {
            closed_();
        }
    }

    void start() override {
        started_ = true;
        next_ = (clock_ - kClockStart) / kPacketTicks;
    }

    bool nextPacket(AudioPacket& packet) override {
        if (!started_) {
            return false;
        }
        if (fails_ && *fails_) {
            fail(sourceMessage(true));  // the device was removed
        }
        const std::int64_t oldestKept = (clock_ - kKeptTicks - kClockStart) / kPacketTicks;
        if (next_ < oldestKept) {
            next_ = oldestKept;  // overrun: the device dropped what was older
        }
        const std::int64_t start = kClockStart + next_ * kPacketTicks;
        if (clock_ < start + kPacketTicks + kLatency) {
            return false;
        }
        samples_.resize(kPacketFrames * 2);
        for (std::int64_t i = 0; i < kPacketFrames; ++i) {
            const std::int64_t frame = next_ * kPacketFrames + i;
            samples_[2 * i] = samples_[2 * i + 1] = toneLevel(frame / 4'800);
        }
        packet.data = reinterpret_cast<const std::uint8_t*>(samples_.data());
        packet.frames = kPacketFrames;
        packet.time = start;
        packet.silent = false;
        packet.timestampError = false;
        ++next_;
        ++packets_;
        return true;
    }

    void releasePacket(const AudioPacket&) override {}

private:
    const std::int64_t& clock_;
    int& packets_;
    std::function<void()> closed_;
    const bool* fails_;
    bool started_ = false;
    std::int64_t next_ = 0;
    std::vector<std::int16_t> samples_;
};

// A screen that shows a new shade on every capture (or always the same one).
class ShadeCapture final : public ReplayCapture {
public:
    ShadeCapture(OutputSize size, std::function<void()> captured, std::function<void()> closed)
        : storage_(size.width, size.height),
          captured_(std::move(captured)),
          closed_(std::move(closed)) {}
    ~ShadeCapture() override {
        if (closed_) {
            closed_();
        }
    }

    FrameBuffer frame() override { return storage_.view(); }
    void captureFrame(bool, bool) override {
        if (captured_) {
            captured_();
        }
        const FrameBuffer frame = storage_.view();
        std::memset(frame.bits, shade, frame.byteSize());
    }

    std::uint8_t shade = 0;

private:
    FrameStorage storage_;
    std::function<void()> captured_;
    std::function<void()> closed_;
};

// The replay machine on a fake clock: sleeping moves the clock, the screen
// and the sound devices are fakes, the store keeps its segments in memory.
// The JPEG encoder, the AVI writer and the recordings folder are the real ones.
class FakeReplayMachine : public ReplayMachine {
public:
    // Set by tests.
    std::int64_t clock = kClockStart;
    bool stillScreen = false;         // the same picture on every capture
    std::int64_t captureCost = 0;     // how far the clock moves during each capture
    std::function<void()> onCapture;  // after the clock moved, before the picture
    std::function<void()> onSleep;
    std::wstring failOpen;  // "capture", "loopback", "microphone": raise kFailure there
    std::wstring failure = L"Сбой для проверки.";
    bool throwOther = false;  // raise something other than a Failure instead
    HResult apartment = 0;
    bool verifies = true;
    FileStreamOpener streams;  // empty: the real files
    bool soundFails = false;   // every sound device raises its message when read

    // Observed.
    FakeSegmentFiles segments;
    std::vector<std::wstring> events;  // opened / started / closed, in order
    std::vector<std::wstring> deleted;
    int posts = 0;
    int captures = 0;
    int sleeps = 0;
    int uninitialized = 0;
    ShadeCapture* screen = nullptr;
    std::deque<int> packetsRead;  // per sound device opened, in order

    HResult initializeApartment() override {
        if (apartment < 0) {
            return apartment;
        }
        return ReplayMachine::initializeApartment();
    }
    void uninitializeApartment() override {
        ++uninitialized;
        ReplayMachine::uninitializeApartment();
    }
    std::int64_t now() override { return clock; }
    // The fake clock's naps, not the machine's wait on the real one.
    void waitUntil(std::int64_t time, Replay* replay) override {
        ReplayPlatform::waitUntil(time, replay);
    }
    void sleepMilliseconds(int milliseconds) override {
        ++sleeps;
        clock += milliseconds * kMs;
        if (onSleep) {
            onSleep();
        }
    }
    std::unique_ptr<ReplayStore> openStore() override {
        auto store = std::make_unique<ReplayStore>(segments);
        store->init();
        return store;
    }
    std::unique_ptr<ReplayCapture> openCapture(const Settings&, OutputSize size) override {
        failIfAsked(L"capture");
        events.push_back(L"capture opened");
        auto capture = std::make_unique<ShadeCapture>(
            size,
            [this] {
                ++captures;
                clock += captureCost;
                if (onCapture) {
                    onCapture();
                }
                if (!stillScreen) {
                    ++screen->shade;
                }
            },
            [this] {
                events.push_back(segments.openCount() > 0 || segments.files.empty()
                                     ? L"capture closed"
                                     : L"capture closed after the store");
            });
        screen = capture.get();
        return capture;
    }
    std::unique_ptr<ReplaySoundSource> openSoundSource(bool loopback) override {
        const std::wstring name = loopback ? L"loopback" : L"microphone";
        failIfAsked(name);
        auto source = std::make_unique<AudioSource>();
        packetsRead.push_back(0);
        auto stream = std::make_unique<ToneStream>(
            clock, packetsRead.back(), [this, name] { events.push_back(name + L" closed"); },
            &soundFails);
        source->stream = std::move(stream);
        source->format = SampleFormat{2, 2, 48'000, false};
        source->message = sourceMessage(loopback);
        source->clock = [this] { return clock; };
        events.push_back(name + L" opened");
        return replaySoundSource(std::move(source));
    }
    FileStreamOpener aviStreams() override {
        return streams ? streams : ReplayMachine::aviStreams();
    }
    bool verifySaved(const std::wstring& path) override {
        return verifies && ReplayMachine::verifySaved(path);
    }
    void deleteFile(const std::wstring& path) override {
        deleted.push_back(path);
        ReplayMachine::deleteFile(path);
    }
    void postResult(WindowHandle) override { ++posts; }

    // Seconds on the fake clock since the start.
    double seconds() const { return static_cast<double>(clock - kClockStart) / kSecondTicks; }

private:
    void failIfAsked(const std::wstring& step) {
        if (failOpen != step) {
            return;
        }
        if (throwOther) {
            throw std::bad_alloc();
        }
        fail(failure);
    }
};

}  // namespace zelk::test
