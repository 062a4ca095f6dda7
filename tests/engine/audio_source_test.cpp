/*
 * Tests the reading of capture packets into the mix without a sound device. A test queues scripted
 * packets on a fake stream, sets the time by hand and calls readSource, which pulls packets until
 * the stream has none left. The results are then read from three places: the source's next
 * position, the stream's list of released packets and the samples drained from the mix. Times are
 * in 100 ns ticks and positions in 48 kHz frames, so 1'000'000 ticks are 100 ms, or frame 4800.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "base/failure.h"
#include "engine/sound/audio_source.h"

namespace zelk {
namespace {

// Far from zero on purpose of the arithmetic: a position computed without subtracting it would be
// 24,000,000 frames off and fail at once.
constexpr std::int64_t t0 = 5'000'000'000;  // the recording's time zero on the clock

// A capture stream that hands out scripted packets, as a device would between
// two loop passes, and records what the reader gave back.
class FakeStream : public CaptureStream {
public:
    struct Scripted {
        std::vector<std::uint8_t> bytes;
        AudioPacket packet;
    };

    std::deque<Scripted> waiting;
    // Frame counts in the order of release, so a test sees both that a packet was given back and
    // when.
    std::vector<std::int64_t> released;
    bool started = false;
    // Stays set once raised: each later nextPacket call fails too, before looking at the queue.
    bool failNext = false;
    // Points to a flag outside the object, which can still be read after the stream is gone.
    bool* destroyed = nullptr;

    ~FakeStream() override {
        if (destroyed != nullptr) {
            *destroyed = true;
        }
    }
    void start() override { started = true; }
    bool nextPacket(AudioPacket& packet) override {
        if (failNext) {
            fail(L"Микрофон недоступен. (0x88890004)");
        }
        if (waiting.empty()) {
            return false;
        }
        // The packet handed out points into these bytes, so they are kept in a member until the
        // next packet replaces them. A local copy would leave the reader with a dangling pointer.
        current_ = std::move(waiting.front());
        waiting.pop_front();
        packet = current_.packet;
        packet.data = current_.bytes.empty() ? nullptr : current_.bytes.data();
        return true;
    }
    void releasePacket(const AudioPacket& packet) override { released.push_back(packet.frames); }

private:
    Scripted current_;
};

// An AudioSource wired to a fake stream and a settable clock. The clock captures this object's
// address, so a Source must not be copied or moved. The raw stream pointer is only a view: the
// AudioSource owns the stream.
struct Source {
    std::int64_t now = t0;
    FakeStream* stream = nullptr;
    AudioSource source;

    explicit Source(SampleFormat format) {
        auto fake = std::make_unique<FakeStream>();
        stream = fake.get();
        source.stream = std::move(fake);
        source.format = format;
        source.message = sourceMessage(false);
        source.clock = [this] { return now; };
    }

    // A packet of constant value captured at `time` after time zero.
    void queue(std::int64_t frames, std::int64_t time, float value, bool silent = false,
               bool timestampError = false, bool noData = false) {
        FakeStream::Scripted scripted;
        if (!noData) {
            // Samples are written as 4-byte floats whatever the format says, so a Source that
            // queues data needs a float format. 480 stereo frames make 960 values, or 3840 bytes.
            const std::size_t samples = static_cast<std::size_t>(frames * source.format.channels);
            std::vector<float> values(samples, value);
            scripted.bytes.resize(samples * 4);
            std::memcpy(scripted.bytes.data(), values.data(), scripted.bytes.size());
        }
        scripted.packet.frames = frames;
        scripted.packet.time = t0 + time;
        scripted.packet.silent = silent;
        scripted.packet.timestampError = timestampError;
        stream->waiting.push_back(std::move(scripted));
    }
};

// Drains count frames and keeps the first of the two 16-bit samples in each 4-byte frame, low byte
// first. Draining consumes the mix, so index 0 is frame 0 only on the first call.
std::vector<std::int16_t> leftChannel(MixBuffer& mix, std::int64_t count) {
    const std::vector<std::uint8_t> pcm = drain(mix, count);
    std::vector<std::int16_t> left;
    for (std::size_t i = 0; i < pcm.size(); i += 4) {
        left.push_back(static_cast<std::int16_t>(pcm[i] | pcm[i + 1] << 8));
    }
    return left;
}

// The second packet's time, 110.3 ms, would be about frame 5294. It is placed at 5280 instead,
// where the first ended, which leaves no 14-frame hole. The zero count at the end proves this:
// exactly 960 frames carry sound.
TEST(ReadSource, TakesEveryWaitingPacketAndKeepsThemContiguous) {
    Source mic({2, 4, 48000, true});
    mic.now = t0 + 1'200'000;
    mic.queue(480, 1'000'000, 0.5f);           // 100 ms: frame 4800
    mic.queue(480, 1'100'000 + 3'000, 0.25f);  // 0.3 ms after the first one ends
    MixBuffer mix;
    readSource(mic.source, mix, t0, false);
    EXPECT_EQ(mic.stream->released, (std::vector<std::int64_t>{480, 480}));
    EXPECT_EQ(mic.source.nextPos, 5760);

    const std::vector<std::int16_t> left = leftChannel(mix, 14400);
    EXPECT_EQ(left[4799], 0);
    EXPECT_EQ(left[4800], 16383);
    EXPECT_EQ(left[5279], 16383);
    EXPECT_EQ(left[5280], 8191);  // snapped to the end of the first packet
    EXPECT_EQ(left[5759], 8191);
    EXPECT_EQ(std::count(left.begin(), left.end(), 0), 14400 - 960);
}

// A packet whose sound is dropped must still be released and advance the position from 4800 to
// 5280, or the sound after it would lose its place.
TEST(ReadSource, SkippedPacketsStillMoveTheTimeline) {
    const struct {
        const char* name;
        bool muted;
        bool silent;
        bool noData;
    } cases[] = {
        {"muted", true, false, false},
        {"silent flag", false, true, false},
        {"no data", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Source loopback({2, 4, 48000, true});
        loopback.now = t0 + 1'200'000;
        loopback.queue(480, 1'000'000, 0.5f, c.silent, false, c.noData);
        MixBuffer mix;
        readSource(loopback.source, mix, t0, c.muted);
        EXPECT_EQ(loopback.stream->released, (std::vector<std::int64_t>{480}));
        EXPECT_EQ(loopback.source.nextPos, 5280);
        EXPECT_EQ(mix.capacity(), 0);  // nothing was mixed

        // The next packet, read unmuted, lands right after the skipped one.
        loopback.queue(480, 1'100'000, 0.5f);
        readSource(loopback.source, mix, t0, false);
        const std::vector<std::int16_t> left = leftChannel(mix, 6000);
        EXPECT_EQ(left[5279], 0);
        EXPECT_EQ(left[5280], 16383);
    }
}

// A time that cannot be right is replaced by one that makes the packet end at the current clock.
// At 1 s that is frame 48000; 10 ms later the flagged packet ends at 48480, its own time of 0
// ignored.
TEST(ReadSource, UntrustedTimestampEndsNow) {
    Source loopback({2, 4, 48000, true});
    loopback.now = t0 + 10'000'000;
    loopback.queue(480, 30'000'000, 0.5f);  // 2 s in the future
    MixBuffer mix;
    readSource(loopback.source, mix, t0, false);
    EXPECT_EQ(loopback.source.nextPos, 48000);
    loopback.queue(480, 0, 0.5f, false, true);  // flagged
    loopback.now += 100'000;
    readSource(loopback.source, mix, t0, false);
    EXPECT_EQ(loopback.source.nextPos, 48480);
}

// 441 mono frames at 44.1 kHz last 10 ms, the same as 480 at 48 kHz, so both packets cover frames
// 4800 to 5279. Loopback alone would peak near 24575, so 480 clipped samples show that the
// resampled microphone reaches the whole span.
TEST(ReadSource, MicrophoneAndLoopbackMixIntoOneRing) {
    Source loopback({2, 4, 48000, true});
    Source mic({1, 4, 44100, true});
    loopback.now = mic.now = t0 + 1'200'000;
    loopback.queue(480, 1'000'000, 0.75f);
    mic.queue(441, 1'000'000, 0.5f);
    MixBuffer mix;
    readSource(loopback.source, mix, t0, false);
    readSource(mic.source, mix, t0, false);
    const std::vector<std::int16_t> left = leftChannel(mix, 5280);
    EXPECT_EQ(left[4799], 0);
    EXPECT_EQ(left[4800], 32767);  // 1.25 clipped
    EXPECT_EQ(left[5279], 32767);
    EXPECT_EQ(std::count(left.begin(), left.end(), 32767), 480);
}

TEST(ReadSource, FailureOfTheDeviceEndsTheRead) {
    Source mic({2, 4, 48000, true});
    mic.stream->failNext = true;
    MixBuffer mix;
    try {
        readSource(mic.source, mix, t0, false);
        ADD_FAILURE() << "nothing raised";
    } catch (const Failure& failure) {
        // The stream's own text arrives unchanged, not the general message stored in the source.
        EXPECT_EQ(failure.message, L"Микрофон недоступен. (0x88890004)");
    }
}

TEST(AudioSource, MessagesAndLifetime) {
    EXPECT_EQ(sourceMessage(true),
              L"Системный звук недоступен. Проверьте устройство вывода или отключите звук "
              L"компьютера.");
    EXPECT_EQ(sourceMessage(false),
              L"Микрофон недоступен. Проверьте разрешения Windows для классических приложений "
              L"или отключите микрофон.");

    bool destroyed = false;
    auto source = std::make_unique<AudioSource>();
    auto stream = std::make_unique<FakeStream>();
    stream->destroyed = &destroyed;
    FakeStream* fake = stream.get();
    source->stream = std::move(stream);
    // Starting and closing need only the stream, so format and clock are left unset here.
    startSource(*source);
    EXPECT_TRUE(fake->started);
    // Destroys the stream and empties the caller's pointer. The fake pointer dangles from here on,
    // which is why started is checked first.
    closeSource(source);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(source, nullptr);
    closeSource(source);  // closing twice is harmless
}

}  // namespace
}  // namespace zelk
