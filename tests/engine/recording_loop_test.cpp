/*
 * Runs the recording loop against a scripted platform whose clock moves only when the loop sleeps,
 * captures a frame or emits one, so each time and each order of calls can be checked exactly.
 * Calls on the platform and on the objects it hands out add entries to one shared log or to small
 * lists, and the tests read these after the run has ended. A test sets the script, costs and stop
 * condition first, then calls run(), which turns a thrown Failure into its message. The slot
 * planning, the adaptive decision and the lateness percentiles are also tested directly, without a
 * run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <map>
#include <string>
#include <vector>

#include "base/encoder_kind.h"
#include "base/failure.h"
#include "base/mix_buffer.h"
#include "base/ticks.h"
#include "engine/session/recording_loop.h"

namespace zelk {
namespace {

// Times are in ticks of 100 ns. A period at 30 fps is 333'333 ticks and a fraction, so adding up
// periods would drift: five of them give 1'666'665, while slot 5 starts at 1'666'666. Expected
// times are therefore worked out from the slot number.
constexpr std::int64_t kMs = 10'000;
constexpr std::int64_t kSecond = 10'000'000;

struct Emitted {
    // The first slot not yet covered by earlier frames, not the slot shown: after a stall n can be
    // 11 while presentation is the start of slot 17.
    std::int64_t n = 0;
    std::int64_t presentation = 0;
    // The end of the timeline once this frame is written, counted from the start of the recording,
    // not the length of the frame. On-time frame k at 15 fps carries slotTime(k + 1, 15).
    std::int64_t duration = 0;
    std::int32_t repeat = 0;
    std::int64_t elapsed = 0;
    std::int32_t sessionFps = 0;  // the session's rate while this frame was emitted
    int windows = 0;              // adaptive windows completed before it
};

// Where an injected failure strikes.
enum class Strike {
    None,
    OpenCapture,
    FirstGrab,
    MakePath,
    OpenOutput,
    OpenLoopback,
    OpenMicrophone,
    StartPresents,
    Grab,
    Emit,
    Finish,
};

// A whole machine on a fake clock: every platform call is logged, capture and
// encoding take the time the script says, and a stop arrives at a set time.
class FakeMachine final : public RecordingPlatform {
public:
    // Shared by both sides: the loop publishes its rate, duration and messages here, and the fake
    // raises stopRequested in it.
    Session session;
    Settings settings;
    std::int64_t clock = 1'000 * kSecond;  // an arbitrary start, far from 0
    std::int64_t stopAt = 0;               // relative to the first capture; 0 = never by time
    std::size_t stopAfterFrames = 0;       // 0 = never by count
    // Has to stay above the longest run a test asks for, now 10 s, or advance() reports a runaway
    // loop.
    std::int64_t maxTime = 20 * kSecond;   // a runaway loop fails the test instead of hanging
    OutputKind kind = OutputKind::DirectAvi;
    std::uint64_t fileBytes = 1'000;

    // Cost of the capture number k (0 = the start-up capture), of an emit.
    std::function<std::int64_t(int)> grabCost = [](int) { return 2 * kMs; };
    std::function<std::int64_t(int)> emitCost = [](int) { return 3 * kMs; };
    std::function<bool(int)> grabResult = [](int) { return true; };
    std::function<std::uint32_t(int)> presents = [](int) { return 0u; };
    std::function<std::uint32_t(int)> desktopUpdates = [](int) { return 0u; };

    Strike strike = Strike::None;
    // Counted from 0. The start-up capture has used number 0 and does not test for Grab, so Grab
    // can strike from 1 upwards; with 5, captures 0 to 4 succeed and five frames are written.
    int strikeAt = 0;  // capture or emit number for Grab / Emit

    std::vector<std::string> log;
    std::vector<Emitted> frames;
    std::vector<int> sleeps;
    bool drainsSound = false;              // the output takes sound blocks by the clock
    std::vector<std::int64_t> blockTimes;  // elapsed at each block taken
    std::vector<std::int64_t> sizeChecks;                         // elapsed at each size read
    std::vector<std::pair<std::int64_t, std::int64_t>> finished;  // duration, n
    std::vector<std::pair<std::int64_t, std::int64_t>> soundEnds;  // duration, n after a failure
    // Stays -1 until recordingStarted(), and advance() applies neither stopAt nor maxTime before
    // that. The cost of the start-up capture is thus no part of the recorded time.
    std::int64_t t0 = -1;
    int grabs = 0;
    // Number of presents readings so far. The loop takes one for each adaptive window, so this
    // also numbers the windows, and it stays 0 when adaptive is off.
    int takes = 0;

    FakeMachine() {
        // With a height of 720 this 16:9 monitor gives a picture 1920 × 720 / 1080 = 1280 wide,
        // the size that the log entries, the capture storage and emitFrame() expect.
        settings.monitorRect = {0, 0, 1920, 1080};
        settings.height = 720;
        settings.fps = 30;
        settings.avi = true;
        settings.sound = false;
        settings.mic = false;
        settings.adaptive = false;
        settings.saveFolder = L"folder";
    }

    std::int64_t elapsed() const { return clock - t0; }

    // The one place where time moves. A stop by time can therefore arrive in the middle of a
    // sleep, a capture or an emit, and the loop notices it only when it next looks at the flag. A
    // runaway loop may be ignoring that flag, so here the fake also throws to get out.
    void advance(std::int64_t ticks) {
        clock += ticks;
        if (t0 >= 0 && stopAt > 0 && elapsed() >= stopAt) {
            session.stopRequested = true;
        }
        if (t0 >= 0 && elapsed() > maxTime) {
            ADD_FAILURE() << "the loop ran past " << maxTime / kSecond << " s";
            session.stopRequested = true;
            throw Failure{L"runaway"};
        }
    }

    // Logs "fail" before throwing, so what follows that entry is the cleanup the failure caused.
    // Callers that log their own step do it first, which shows the step was reached.
    void strikeIf(Strike here) {
        if (strike == here) {
            log.push_back("fail");
            throw Failure{L"сбой"};
        }
    }

    std::int64_t now() override { return clock; }

    // Moves the clock by exactly the time asked for, in whole milliseconds. A loop that waits for
    // a slot between two milliseconds must round up, or it would wake before the slot is due.
    void sleepMilliseconds(int milliseconds) override {
        sleeps.push_back(milliseconds);
        advance(milliseconds * kMs);
    }

    // Holds a reference to the machine, which must outlive it because the destructor still writes
    // to the log.
    class Capture final : public LoopCapture {
    public:
        explicit Capture(FakeMachine& machine) : machine_(machine), storage_(1280, 720) {}
        ~Capture() override { machine_.log.push_back("release capture"); }
        FrameBuffer frame() override { return storage_.view(); }
        bool grabFirstFrame() override {
            machine_.log.push_back("first grab");
            machine_.strikeIf(Strike::FirstGrab);
            return grab();
        }
        bool grabFrame() override {
            // Checked before grab() raises the counter, so the failing capture costs no time and
            // is not counted.
            if (machine_.strike == Strike::Grab && machine_.grabs == machine_.strikeAt) {
                machine_.strikeIf(Strike::Grab);
            }
            return grab();
        }
        // Reads the window number without raising it; only takePresents() does that. The number
        // the script gets thus depends on which of the two is called first in a window.
        std::uint32_t takeDesktopUpdates() override {
            return machine_.desktopUpdates(machine_.takes);
        }

    private:
        bool grab() {
            // The number is taken before the clock moves. A capture that returns false still takes
            // its scripted time and uses up its number.
            const int k = machine_.grabs++;
            machine_.advance(machine_.grabCost(k));
            return machine_.grabResult(k);
        }
        FakeMachine& machine_;
        FrameStorage storage_;
    };

    std::unique_ptr<LoopCapture> openCapture(Session&, const Settings&, std::int32_t width,
                                             std::int32_t height) override {
        log.push_back("open capture " + std::to_string(width) + "x" + std::to_string(height));
        strikeIf(Strike::OpenCapture);
        return std::make_unique<Capture>(*this);
    }

    // Fixes time zero for elapsed() and for the audio sources, which must be read with this same
    // start time.
    void recordingStarted(Session&) override {
        t0 = clock;
        log.push_back("started");
    }

    std::wstring makeRecordingPath(const std::wstring& folder, bool avi) override {
        log.push_back(avi ? "path avi" : "path mp4");
        strikeIf(Strike::MakePath);
        return folder + L"/recording.avi";
    }

    // Demands an explicit closeOutput() on every way out, failures included: destroying an output
    // that was not closed fails the running test.
    class Output final : public RecordingOutput {
    public:
        explicit Output(FakeMachine& machine) : machine_(machine) {}
        ~Output() override {
            if (!closed_) {
                ADD_FAILURE() << "output destroyed without closeOutput";
            }
        }
        OutputKind kind() const override { return machine_.kind; }
        void emitFrame(const FrameBuffer& frame, std::int64_t n, std::int64_t presentation,
                       std::int64_t duration, std::int32_t repeat, std::int64_t elapsed) override {
            EXPECT_EQ(frame.width, 1280);
            // The number of the frame about to be written, equal to the count of those already
            // kept. A strike comes before the frame is kept, so a failed emit leaves no entry in
            // frames.
            const int k = static_cast<int>(machine_.frames.size());
            if (machine_.strike == Strike::Emit && k == machine_.strikeAt) {
                machine_.strikeIf(Strike::Emit);
            }
            machine_.log.push_back("emit");
            // Kept before the clock moves, so a stop that arrives during this emit still leaves
            // the frame counted. The rate and the window number are those in force as the emit
            // begins.
            machine_.frames.push_back({n, presentation, duration, repeat, elapsed,
                                       machine_.session.fps.load(), machine_.takes});
            machine_.advance(machine_.emitCost(k));
            // At least one frame has been kept by now, so a limit of 0 never matches and means no
            // limit.
            if (machine_.frames.size() == machine_.stopAfterFrames) {
                machine_.session.stopRequested = true;
            }
        }
        void pumpAudio(std::int64_t elapsed) override {
            machine_.log.push_back("pump");
            // As the MP4 output does: whole blocks, kAudioLag behind the clock.
            while (machine_.drainsSound &&
                   ticksToFrames(elapsed - kAudioLag, mixRate) - mix_.readPos() > 1'023) {
                drain(mix_, 1'024);
                machine_.blockTimes.push_back(elapsed);
            }
        }
        // Nothing is ever queued here, so it answers at once. The two log entries keep the waiting
        // call made before the finish apart from the others.
        bool drainPending(bool wait) override {
            machine_.log.push_back(wait ? "drain wait" : "drain");
            return true;
        }
        void finishOutput(std::int64_t duration, std::int64_t n) override {
            machine_.log.push_back("finish");
            // Strikes before the result is kept, so finished stays empty when the finish itself
            // fails.
            machine_.strikeIf(Strike::Finish);
            machine_.finished.emplace_back(duration, n);
        }
        // Runs while a failure is being handled and is noexcept: a throw from here would end the
        // process, which is why it has no strike of its own.
        void writeSoundToEnd(std::int64_t duration, std::int64_t n) noexcept override {
            machine_.log.push_back("sound to end");
            machine_.soundEnds.emplace_back(duration, n);
        }
        void closeOutput() override {
            machine_.log.push_back("close output");
            closed_ = true;
        }
        MixBuffer& mix() override { return mix_; }

    private:
        FakeMachine& machine_;
        MixBuffer mix_;
        bool closed_ = false;
    };

    std::unique_ptr<RecordingOutput> openOutput(Session&, const Settings&, std::int32_t,
                                                std::int32_t, bool hasAudio) override {
        log.push_back(hasAudio ? "open output with audio" : "open output");
        strikeIf(Strike::OpenOutput);
        return std::make_unique<Output>(*this);
    }

    class Source final : public LoopAudioSource {
    public:
        Source(FakeMachine& machine, std::string name)
            : machine_(machine), name_(std::move(name)) {}
        ~Source() override { machine_.log.push_back("close " + name_); }
        // Adds no samples to the mix; it only checks the start time and logs the mute flag. When
        // the output takes sound therefore depends on the clock alone.
        void read(std::int64_t t0, bool muted) override {
            EXPECT_EQ(t0, machine_.t0);
            machine_.log.push_back("read " + name_ + (muted ? " muted" : ""));
        }

    private:
        FakeMachine& machine_;
        std::string name_;
    };

    std::unique_ptr<LoopAudioSource> openAudioSource(bool loopback, RecordingOutput&) override {
        const std::string name = loopback ? "loopback" : "microphone";
        log.push_back("open " + name);
        strikeIf(loopback ? Strike::OpenLoopback : Strike::OpenMicrophone);
        return std::make_unique<Source>(*this, name);
    }

    class Counter final : public LoopPresents {
    public:
        explicit Counter(FakeMachine& machine) : machine_(machine) {}
        ~Counter() override { machine_.log.push_back("stop presents"); }
        // Closes the count for one window: the script is asked with the current number, which is
        // then raised, so the first window is number 0.
        std::uint32_t takePresents() override { return machine_.presents(machine_.takes++); }

    private:
        FakeMachine& machine_;
    };

    std::unique_ptr<LoopPresents> startPresents(std::uint32_t pid) override {
        log.push_back("presents " + std::to_string(pid));
        strikeIf(Strike::StartPresents);
        return std::make_unique<Counter>(*this);
    }

    bool readFileSize(const std::wstring&, std::uint64_t& bytes) override {
        // Uses elapsed(), so it makes sense only after recordingStarted().
        sizeChecks.push_back(elapsed());
        bytes = fileBytes;
        return true;
    }

    // The volume's free bytes at each reading; none: unknown.
    std::function<std::optional<std::uint64_t>(int)> freeSpace = [](int) {
        return std::optional<std::uint64_t>();
    };
    int freeReads = 0;
    bool readFreeSpace(const std::wstring&, std::uint64_t& bytes) override {
        // An empty answer from the script leaves bytes untouched and returns false, which stands
        // for a volume whose free space cannot be read.
        const std::optional<std::uint64_t> free = freeSpace(freeReads++);
        if (free) {
            bytes = *free;
        }
        return free.has_value();
    }

    // Runs the recording; the failure message, or empty on success.
    std::wstring run() {
        // Only Failure is caught; another exception type would reach the test framework. The stack
        // has unwound by the time the message is returned, so the log already holds the releases
        // when a test reads it.
        try {
            runRecording(session, settings, *this, statistics);
        } catch (const Failure& failure) {
            return failure.message;
        }
        return {};
    }

    // The log without the per-pass entries.
    std::vector<std::string> lifecycle() const {
        std::vector<std::string> out;
        for (const std::string& entry : log) {
            // Searching backwards from position 0 can match only at the start, so this tests for a
            // prefix and drops both plain and muted reads. The "drain" entries stay in, and a test
            // that does not want them must remove them itself.
            if (entry.rfind("read ", 0) != 0 && entry != "pump" && entry != "emit") {
                out.push_back(entry);
            }
        }
        return out;
    }

    LoopStatistics statistics;
};

using Log = std::vector<std::string>;

// The slot whose start time is presentation.
std::int64_t slotOf(std::int64_t presentation, std::int32_t fps) {
    // Rounds up because slot times are rounded down. Slot 5 at 30 fps starts at 1'666'666 ticks;
    // times 30 that is 49'999'980, which plain division would turn into slot 4, while adding
    // kSecond - 1 first gives 5.
    return (presentation * fps + kSecond - 1) / kSecond;
}

TEST(RecordingLoop, StopRightAfterStartRecordsOneFramePeriod) {
    for (std::int32_t fps : {30, 15}) {
        FakeMachine machine;
        machine.settings.fps = fps;
        // Raised before the loop begins, so frame 0 has to be written before a stop is obeyed, or
        // the file would hold no picture. The result lasts one period: 333'333 ticks at 30 fps,
        // 666'666 at 15.
        machine.session.stopRequested = true;
        EXPECT_EQ(machine.run(), L"");
        const std::int64_t frameDuration = kSecond / fps;
        ASSERT_EQ(machine.frames.size(), 1u);
        EXPECT_EQ(machine.frames[0].n, 0);
        EXPECT_EQ(machine.frames[0].presentation, 0);
        EXPECT_EQ(machine.frames[0].duration, frameDuration);
        EXPECT_EQ(machine.frames[0].repeat, 1);
        EXPECT_EQ(machine.session.duration, frameDuration);
        ASSERT_EQ(machine.finished.size(), 1u);
        EXPECT_EQ(machine.finished[0], std::make_pair(frameDuration, std::int64_t{1}));
        EXPECT_EQ(machine.lifecycle(),
                  (Log{"open capture 1280x720", "first grab", "started", "path avi", "open output",
                       "drain wait", "finish", "close output", "release capture"}));
    }
}

TEST(RecordingLoop, EveryFrameLandsOnItsSlotWithoutDrift) {
    FakeMachine machine;
    machine.settings.fps = 15;
    machine.stopAt = 10 * kSecond;
    EXPECT_EQ(machine.run(), L"");
    // Slots 0 to 149 start within the 10 s at 15 fps, the last of them at about 9.93 s.
    ASSERT_GE(machine.frames.size(), 150u);
    for (std::size_t k = 0; k < machine.frames.size(); ++k) {
        const Emitted& frame = machine.frames[k];
        EXPECT_EQ(frame.n, static_cast<std::int64_t>(k));
        EXPECT_EQ(frame.presentation, slotTime(static_cast<std::int64_t>(k), 15));
        EXPECT_EQ(frame.duration, slotTime(static_cast<std::int64_t>(k) + 1, 15));
        EXPECT_EQ(frame.repeat, 1);
        // A frame is taken once its slot is due, within the fake's whole
        // millisecond of it.
        EXPECT_GE(frame.elapsed, frame.presentation);
        EXPECT_LT(frame.elapsed, frame.presentation + kMs);
    }
    // One wait per frame period: the loop sleeps until the next slot.
    EXPECT_LE(machine.sleeps.size(), machine.frames.size());
    EXPECT_EQ(machine.statistics.droppedPeriods, 0);
    // One less than the frames, because the start-up capture supplies frame 0 and is not counted
    // by the loop.
    EXPECT_EQ(machine.statistics.captures, static_cast<std::int64_t>(machine.frames.size()) - 1);
    EXPECT_EQ(machine.statistics.periods, static_cast<std::int64_t>(machine.frames.size()));
    // A pass costs 2 ms of capture and 3 ms of emit after waking less than 1 ms late, so it stays
    // under 6 ms; the limit leaves room above that.
    EXPECT_LE(machine.statistics.latenessPercentile(0.99), 7 * kMs);
    // The statistics of the last run are also kept outside the caller's object, and both must
    // agree.
    EXPECT_EQ(lastLoopStatistics().captures, machine.statistics.captures);
}

TEST(RecordingLoop, SleepsOnceUntilTheNextSlot) {
    FakeMachine machine;
    machine.settings.fps = 30;  // 33.3 ms periods
    machine.grabCost = [](int) { return 0; };
    machine.emitCost = [](int) { return 0; };
    // The stop comes during the second emit, so exactly one wait, the one between the two frames,
    // is left to check.
    machine.stopAfterFrames = 2;
    EXPECT_EQ(machine.run(), L"");
    // After frame 0 at 0 ms the slot at 33.33 ms is one wait away (the fake
    // sleeps whole milliseconds, so it wakes at 34 ms).
    EXPECT_EQ(machine.sleeps, (std::vector<int>{34}));
    ASSERT_EQ(machine.frames.size(), 2u);
    EXPECT_EQ(machine.frames[1].elapsed, 34 * kMs);
}

TEST(RecordingLoop, AnMp4WithSoundAlsoWakesForEachBlockOfSound) {
    // The MP4 takes its sound by the clock in blocks of 1 024 frames
    // (21.3 ms), 62.5 ms behind it: the loop wakes when the next block is
    // there and when the next frame is due, and at no other time.
    FakeMachine machine;
    machine.kind = OutputKind::PlatformMp4;
    machine.settings.avi = false;
    machine.settings.sound = true;
    machine.settings.fps = 15;
    machine.grabCost = [](int) { return 0; };
    machine.emitCost = [](int) { return 0; };
    machine.drainsSound = true;
    machine.stopAt = 2 * kSecond;
    EXPECT_EQ(machine.run(), L"");
    ASSERT_GE(machine.frames.size(), 30u);
    // 2 s hold 30 frame periods and (2 s − 62.5 ms) / 21.3 ms ≈ 90 blocks.
    EXPECT_GE(machine.blockTimes.size(), 88u);
    for (std::size_t k = 1; k < machine.blockTimes.size(); ++k) {
        // Each block is taken within the fake's millisecond of its time.
        const std::int64_t due =
            (static_cast<std::int64_t>(k) + 1) * 1'024 * kSecond / 48'000 + kAudioLag;
        EXPECT_GE(machine.blockTimes[k], due - kMs) << k;
        EXPECT_LT(machine.blockTimes[k], due + kMs) << k;
    }
    // Each wait must end in a frame or a block. A loop that polled at a short fixed interval would
    // pass the timing checks above but go over this count.
    EXPECT_LE(machine.sleeps.size(), machine.frames.size() + machine.blockTimes.size());
}

// Checks that a stall costs copies of a frame, never a gap in time. Three numbers part ways when
// it is long: the periods really skipped, the drops counted for them (at most 99) and the copies
// written (at most 60).
TEST(RecordingLoop, LateCapturesSkipPeriodsAndRepeatTheFrame) {
    struct Case {
        const char* name;
        std::int64_t stall;    // extra time of capture number 10
        std::int64_t dropped;  // periods the next frame skips
        std::int32_t repeat;
        std::int32_t drops;
    };
    // 30 fps: after a 250 ms capture on slot 10 the next frame stands for
    // slot 17 (a jump of 7), skipping 6 periods and written 7 times; a 3 s
    // stall is still written only 60 times; 5 s count 99 drops at most.
    const Case cases[] = {
        {"250 ms", 250 * kMs, 6, 7, 6},
        {"3 s", 3 * kSecond, 89, 60, 89},
        {"5 s", 5 * kSecond, 149, 60, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMachine machine;
        // Capture 10 starts at 334 ms. With 250 ms of stall and 3 ms of emit the loop is back at
        // 587 ms, inside slot 17 (566.7 to 600 ms). Slot 11 was next, so 6 periods are skipped and
        // the frame is written 7 times.
        machine.grabCost = [&](int k) { return k == 10 ? c.stall : 2 * kMs; };
        // Leaves more than a second after the longest stall, so that on-time frames follow the
        // late one and can be checked too.
        machine.stopAt = 7 * kSecond;
        EXPECT_EQ(machine.run(), L"");
        auto late = std::find_if(machine.frames.begin(), machine.frames.end(),
                                 [](const Emitted& f) { return f.repeat > 1; });
        ASSERT_NE(late, machine.frames.end());
        const auto index = static_cast<std::size_t>(late - machine.frames.begin());
        EXPECT_EQ(index, 11u);  // the frame after the slow capture
        // Plans the slot again from the recorded n and elapsed, which ties what the loop emitted
        // to the rule tested in PlanSlotTable.
        const FrameSlot slot = planSlot(late->n, late->elapsed, 30, false);
        EXPECT_EQ(slot.dropped, c.dropped);
        EXPECT_EQ(slot.drops, c.drops);
        EXPECT_EQ(late->repeat, c.repeat);
        EXPECT_EQ(late->presentation, slotTime(slot.target, 30));
        EXPECT_EQ(late->duration, slotTime(slot.target + 1, 30));
        // Every other frame is on time; the timeline has no holes.
        for (std::size_t k = 1; k < machine.frames.size(); ++k) {
            if (k != index) {
                EXPECT_EQ(machine.frames[k].repeat, 1) << k;
            }
            // Each frame begins counting where the one before it ended. This holds after a 5 s
            // stall as well, because the duration follows the target slot and not the capped
            // number of copies.
            EXPECT_EQ(slotTime(machine.frames[k].n, 30), machine.frames[k - 1].duration) << k;
        }
        EXPECT_EQ(machine.statistics.droppedPeriods, c.dropped);
    }
}

TEST(RecordingLoop, PlanSlotTable) {
    struct Case {
        std::int64_t n;
        std::int64_t elapsedMs;
        std::int32_t fps;
        bool halfRate;
        FrameSlot expected;
    };
    // The target is the elapsed time in whole periods, but never below n: 416 ms at 30 fps is
    // 12.48, so slot 12, and with n = 5 that skips 7. The next slot is target + 1, or target + 2
    // at half rate, and repeat is next - n up to 60. At half rate, 600 ms at 15 fps gives target
    // 9, next 11 and, from n = 6, 5 copies.
    const Case cases[] = {
        // The start-up frame is slot 0 whatever the clock says.
        {0, 500, 30, false, {0, 0, 0, 0, 1, 333'333, 1}},
        // On time.
        {5, 170, 30, false, {5, 0, 0, 1'666'666, 6, 2'000'000, 1}},
        // Early elapsed never moves a frame backwards.
        {5, 100, 30, false, {5, 0, 0, 1'666'666, 6, 2'000'000, 1}},
        // 250 ms late at 30 fps: 7 periods.
        {5, 416, 30, false, {12, 7, 7, 4'000'000, 13, 4'333'333, 8}},
        // Half rate: each capture covers two periods.
        {6, 400, 15, true, {6, 0, 0, 4'000'000, 8, 5'333'333, 2}},
        {6, 600, 15, true, {9, 3, 3, 6'000'000, 11, 7'333'333, 5}},
        // A long stall: 60 copies, 99 drops.
        {1, 10'000, 30, false, {300, 299, 99, 100'000'000, 301, 100'333'333, 60}},
    };
    for (const Case& c : cases) {
        const FrameSlot slot = planSlot(c.n, c.elapsedMs * kMs, c.fps, c.halfRate);
        SCOPED_TRACE(testing::Message() << "n " << c.n << " at " << c.elapsedMs << " ms");
        EXPECT_EQ(slot.target, c.expected.target);
        EXPECT_EQ(slot.dropped, c.expected.dropped);
        EXPECT_EQ(slot.drops, c.expected.drops);
        EXPECT_EQ(slot.presentation, c.expected.presentation);
        EXPECT_EQ(slot.next, c.expected.next);
        EXPECT_EQ(slot.duration, c.expected.duration);
        EXPECT_EQ(slot.repeat, c.expected.repeat);
    }
}

// One adaptive window of one second with the given load and drops.
struct Window {
    std::int32_t loadPercent = 10;
    std::int32_t drops = 0;
    std::uint32_t presents = 0;
    std::uint32_t desktop = 0;
};

// Feeds the windows to one state in turn and returns whether the rate was halved after each. Each
// window ends kAdaptiveWindow after lastCheck, so adaptiveStep() has to move lastCheck on.
std::vector<bool> runWindows(AdaptiveState& state, const std::vector<Window>& windows,
                             std::uint32_t gamePid) {
    std::vector<bool> halved;
    for (const Window& w : windows) {
        state.busy = w.loadPercent * kAdaptiveWindow / 100;
        state.drops = w.drops;
        adaptiveStep(state, state.lastCheck + kAdaptiveWindow, w.presents, w.desktop, gamePid);
        // Load and drops belong to a single window. If they were carried over, one bad window
        // would weigh on the next and could halve the rate alone.
        EXPECT_EQ(state.busy, 0);
        EXPECT_EQ(state.drops, 0);
        halved.push_back(state.halfRate);
    }
    return halved;
}

TEST(AdaptiveStep, DecisionTable) {
    struct Case {
        const char* name;
        std::uint32_t gamePid;
        std::vector<Window> windows;
        std::vector<bool> halved;
    };
    const Window calm{};
    // Just over the limit: 78 % still counts as calm.
    const Window busy{79};
    // Two overloaded windows in a row halve the rate and four calm ones in a row restore it; a
    // window of the other kind restarts the count. The game test compares with three quarters of
    // the peak: after 60, a rate of 44 is overloaded and 45 is calm. In the drops case the last
    // window is calm, yet the rate stays halved, because one calm window is not enough.
    const Case cases[] = {
        {"load above 78 % twice halves", 0, {busy, busy}, {false, true}},
        {"78 % is still calm", 0, {{78}, {78}, {78}}, {false, false, false}},
        {"one overloaded window is not enough",
         0,
         {busy, calm, busy, calm},
         {false, false, false, false}},
        {"three drops overload, two do not", 0, {{10, 3}, {10, 3}, {10, 2}}, {false, true, true}},
        {"four calm windows restore, three do not",
         0,
         {busy, busy, calm, calm, calm, calm},
         {false, true, true, true, true, false}},
        {"an overloaded window restarts the calm count",
         0,
         {busy, busy, calm, calm, calm, busy, calm, calm, calm, calm},
         {false, true, true, true, true, true, true, true, true, false}},
        {"game rate under three quarters of its peak",
         7,
         {{10, 0, 60}, {10, 0, 44}, {10, 0, 44}},
         {false, false, true}},
        {"exactly three quarters is calm",
         7,
         {{10, 0, 60}, {10, 0, 45}, {10, 0, 45}},
         {false, false, false}},
        {"a peak below 20 never overloads",
         7,
         {{10, 0, 19}, {10, 0, 12}, {10, 0, 12}, {10, 0, 5}, {10, 0, 5}},
         {false, false, false, false, false}},
        {"a game at 9 fps after a peak of 20 is overloaded",
         7,
         {{10, 0, 20}, {10, 0, 9}, {10, 0, 9}},
         {false, false, true}},
        {"rates below 10 do not raise the peak",
         7,
         {{10, 0, 9}, {10, 0, 9}, {10, 0, 9}},
         {false, false, false}},
        {"desktop updates stand in while no present was seen",
         7,
         {{10, 0, 0, 60}, {10, 0, 0, 30}, {10, 0, 0, 30}},
         {false, false, true}},
        {"without a game only load and drops count",
         0,
         {{10, 0, 0, 60}, {10, 0, 0, 5}, {10, 0, 0, 5}},
         {false, false, false}},
        {"once presents were seen, silence is no test",
         7,
         {{10, 0, 60}, {10, 0, 0, 5}, {10, 0, 0, 5}},
         {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh state for each case, since the peak rate and the counts would otherwise leak
        // into the next one.
        AdaptiveState state;
        EXPECT_EQ(runWindows(state, c.windows, c.gamePid), c.halved);
    }
}

TEST(AdaptiveStep, RatesAreMeasuredOverTheRealWindow) {
    AdaptiveState state;
    state.lastCheck = 5 * kSecond;
    state.busy = 16 * kSecond / 10;               // 1.6 s busy in a 2 s window: 80 %
    // Against a fixed window of one second the same numbers would read as 160 % load and 120
    // presents a second, so the result shows that the time since lastCheck is used.
    adaptiveStep(state, 7 * kSecond, 120, 0, 7);  // 60 presents per second
    EXPECT_EQ(state.overloaded, 1);
    EXPECT_EQ(state.peakGameFps, 60);
    EXPECT_TRUE(state.presentsSeen);
    EXPECT_EQ(state.lastCheck, 7 * kSecond);
}

TEST(RecordingLoop, OverloadHalvesTheRateAndCalmRestoresIt) {
    for (std::int32_t fps : {30, 15}) {
        SCOPED_TRACE(fps);
        FakeMachine machine;
        machine.settings.fps = fps;
        machine.settings.adaptive = true;
        const std::int64_t period = kSecond / fps;
        // Frames cost 85 % of a period for the first 2.5 s, then almost nothing;
        // at half rate that load is only 42 %, so the third window is already calm.
        machine.emitCost = [&](int) {
            // At 30 fps that is 283'333 of 333'333 ticks, above the 78 % limit. The high load goes
            // on past the halving at 2 s to show that half rate alone is enough to make the third
            // window calm.
            return machine.elapsed() < 25 * kSecond / 10 ? period * 85 / 100 : kMs;
        };
        machine.grabCost = [](int) { return 0; };
        machine.stopAt = 9 * kSecond;
        EXPECT_EQ(machine.run(), L"");

        // The rates in the order they were used, with runs of equal values folded into one. A loop
        // that swung back and forth would give more than three entries.
        std::vector<std::int32_t> rates;
        for (const Emitted& frame : machine.frames) {
            if (rates.empty() || rates.back() != frame.sessionFps) {
                rates.push_back(frame.sessionFps);
            }
        }
        EXPECT_EQ(rates, (std::vector<std::int32_t>{fps, halvedFps(fps), fps}));
        for (const Emitted& frame : machine.frames) {
            // The timeline stays on the nominal rate: a halved frame covers two periods.
            const std::int64_t slot = slotOf(frame.presentation, fps);
            EXPECT_EQ(frame.presentation, slotTime(slot, fps));
            if (frame.sessionFps != fps) {
                EXPECT_EQ(frame.duration, slotTime(slot + 2, fps));
                EXPECT_EQ(frame.repeat, 2);
            }
        }
        // Halved after the second overloaded window (2 s), full again after
        // four calm ones (6 s); the frame that ends a window is still emitted
        // at the old rate and stands for two periods.
        auto firstHalved = std::find_if(machine.frames.begin(), machine.frames.end(),
                                        [&](const Emitted& f) { return f.sessionFps != fps; });
        ASSERT_NE(firstHalved, machine.frames.end());
        EXPECT_EQ(firstHalved->windows, 2);
        EXPECT_GE(firstHalved->elapsed, 2 * kSecond);
        // Starts at the first halved frame, since the frames before it also carry the full rate
        // and would match at once.
        auto restored = std::find_if(firstHalved, machine.frames.end(),
                                     [&](const Emitted& f) { return f.sessionFps == fps; });
        ASSERT_NE(restored, machine.frames.end());
        // Two overloaded windows plus the four calm ones needed to restore the rate.
        EXPECT_EQ(restored->windows, 6);
        EXPECT_GE(restored->elapsed, 6 * kSecond);
        EXPECT_EQ(machine.session.fps, fps);
    }
}

TEST(RecordingLoop, WithoutAdaptiveTheRateNeverChanges) {
    FakeMachine machine;
    // With 2 ms of capture each frame takes 34 ms, just more than the 33.3 ms period. The loop
    // falls behind by under 1 ms a frame, so now and then it skips a single slot and a frame is
    // written twice, but not more.
    machine.emitCost = [](int) { return 32 * kMs; };
    machine.stopAt = 4 * kSecond;
    EXPECT_EQ(machine.run(), L"");
    for (const Emitted& frame : machine.frames) {
        EXPECT_EQ(frame.sessionFps, 30);
        EXPECT_LE(frame.repeat, 2);
    }
    EXPECT_EQ(machine.takes, 0);
}

TEST(RecordingLoop, GameDroppingItsFrameRateHalvesTheCapture) {
    FakeMachine machine;
    machine.settings.adaptive = true;
    machine.settings.gamePid = 4242;
    // Windows 0 and 1 set the peak at 60. The 30 that follows is below 45, so windows 2 and 3 are
    // overloaded and the rate halves after about 4 s, before the stop at 5 s. As it stays at 30,
    // no calm window brings the full rate back.
    machine.presents = [](int window) { return window < 2 ? 60u : 30u; };
    machine.stopAt = 5 * kSecond;
    EXPECT_EQ(machine.run(), L"");
    EXPECT_EQ(machine.session.fps, 15);
    EXPECT_GE(machine.takes, 4);
    const Log lifecycle = machine.lifecycle();
    EXPECT_EQ(std::count(lifecycle.begin(), lifecycle.end(), "presents 4242"), 1);
}

TEST(RecordingLoop, GameLeavingTheForegroundEndsNormally) {
    FakeMachine machine;
    // Captures 0 to 19 give twenty frames; number 20 returns false, which ends the recording
    // without an error and adds no frame. The file therefore ends at the start of slot 20.
    machine.grabResult = [](int k) { return k < 20; };
    EXPECT_EQ(machine.run(), L"");
    ASSERT_EQ(machine.frames.size(), 20u);
    ASSERT_EQ(machine.finished.size(), 1u);
    EXPECT_EQ(machine.finished[0].first, slotTime(20, 30));
    EXPECT_EQ(machine.finished[0].second, 20);
    EXPECT_EQ(machine.session.duration, slotTime(20, 30));
}

TEST(RecordingLoop, GameNotInFrontAtStartCreatesNothing) {
    FakeMachine machine;
    // Refuses the start-up capture already. That must end the run before a path is made or an
    // output opened, so no empty file is left behind, and the capture is still released.
    machine.grabResult = [](int) { return false; };
    EXPECT_EQ(machine.run(), kMessageGameGoneBeforeStart);
    EXPECT_EQ(machine.lifecycle(), (Log{"open capture 1280x720", "first grab", "release capture"}));
    EXPECT_TRUE(machine.session.path.empty());
}

TEST(RecordingLoop, AudioIsReadEveryPassLoopbackFirstWithItsMuteFlag) {
    FakeMachine machine;
    machine.settings.sound = true;
    machine.settings.mic = true;
    // Only the microphone follows this flag: the loopback entries are expected without the muted
    // mark.
    machine.session.micMuted = true;
    machine.kind = OutputKind::PlatformMp4;
    machine.settings.avi = false;
    machine.stopAt = kSecond;
    EXPECT_EQ(machine.run(), L"");
    EXPECT_TRUE(machine.session.micActive);
    // Reads come in pairs, one per pass; the pump only once a frame is out.
    std::size_t reads = 0;
    for (std::size_t i = 0; i + 1 < machine.log.size(); ++i) {
        if (machine.log[i] == "read loopback") {
            ++reads;
            EXPECT_EQ(machine.log[i + 1], "read microphone muted");
        }
    }
    EXPECT_GT(reads, machine.frames.size());
    auto firstEmit = std::find(machine.log.begin(), machine.log.end(), "emit");
    auto firstPump = std::find(machine.log.begin(), machine.log.end(), "pump");
    // Without this check a missing pump would give the end of the log, which is also greater than
    // firstEmit, and the next line would pass for the wrong reason.
    ASSERT_NE(firstPump, machine.log.end());
    EXPECT_GT(firstPump, firstEmit);
    // The output is closed while both sources still exist; then the sources go in the reverse of
    // the order they were opened, and the capture last.
    EXPECT_EQ(machine.lifecycle(), (Log{"open capture 1280x720", "first grab", "started",
                                        "path mp4", "open output with audio", "open loopback",
                                        "open microphone", "drain wait", "finish", "close output",
                                        "close microphone", "close loopback", "release capture"}));
    // The last reads come after the final drain, right before the finish.
    auto finish = std::find(machine.log.begin(), machine.log.end(), "finish");
    EXPECT_EQ(*(finish - 1), "read microphone muted");
    EXPECT_EQ(*(finish - 2), "read loopback");
    EXPECT_EQ(*(finish - 3), "drain wait");
}

TEST(RecordingLoop, DirectAviIsNeverPumped) {
    FakeMachine machine;
    machine.settings.sound = true;
    machine.stopAt = kSecond / 2;
    EXPECT_EQ(machine.run(), L"");
    EXPECT_EQ(std::count(machine.log.begin(), machine.log.end(), "pump"), 0);
    // Shows that the sound was in use: half a second at 30 fps has about 15 passes, and the
    // sources were read throughout while no pump was logged.
    EXPECT_GT(std::count(machine.log.begin(), machine.log.end(), "read loopback"), 15);
}

TEST(RecordingLoop, FileSizeIsReadOncePerSecondOfRecordedTime) {
    FakeMachine machine;
    machine.fileBytes = 12'345;
    machine.stopAt = 3500 * kMs;
    EXPECT_EQ(machine.run(), L"");
    // At 0, 1, 2 and 3 s of presentation, plus once for the finished file.
    ASSERT_EQ(machine.sizeChecks.size(), 5u);
    for (int second = 0; second < 4; ++second) {
        EXPECT_GE(machine.sizeChecks[second], second * kSecond);
        // The reading belongs to the first frame that reaches the full second, so it may come late
        // by part of a pass; 50 ms is more than a 33.3 ms period.
        EXPECT_LT(machine.sizeChecks[second], second * kSecond + 50 * kMs);
    }
    EXPECT_EQ(machine.session.bytesWritten, 12'345u);
}

// The free space falls by 10 MB a second: the recording ends itself the
// normal way while the reserve to finish its files is still there, and says why.
TEST(RecordingLoop, ALowDiskEndsTheRecordingNormallyWithItsReason) {
    static constexpr std::uint64_t kMB = 1'000'000;
    struct Case {
        const char* name;
        std::function<std::optional<std::uint64_t>(int)> free;
        int seconds;  // when it ends; 0: at the stop
    };
    const Case cases[] = {
        // 8 MiB + 3 × 10 MB a second: 30 MB at the reading at 5 s is below it.
        {"falling", [](int k) { return std::optional<std::uint64_t>(80 * kMB - k * 10 * kMB); }, 5},
        {"below the margin at once", [](int) { return std::optional<std::uint64_t>(kMB); }, 0},
        {"plenty", [](int) { return std::optional<std::uint64_t>(100'000 * kMB); }, -1},
        {"unknown", [](int) { return std::optional<std::uint64_t>(); }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMachine machine;
        machine.stopAt = 8 * kSecond;
        machine.freeSpace = c.free;
        EXPECT_EQ(machine.run(), L"") << "no failure: the file is finished";
        ASSERT_EQ(machine.finished.size(), 1u);
        // A negative value marks the cases where space never runs short: they last until the stop
        // at 8 s and leave no message. With 0 the recording ends within its first 100 ms.
        if (c.seconds < 0) {
            EXPECT_EQ(machine.session.message, L"");
            EXPECT_GE(machine.finished[0].first, 8 * kSecond);
            continue;
        }
        // The reason goes into the session and not into a Failure, so run() returns an empty
        // message and the file is finished as after an ordinary stop.
        EXPECT_EQ(machine.session.message, kMessageDiskAlmostFull);
        EXPECT_GE(machine.finished[0].first, c.seconds * kSecond);
        EXPECT_LT(machine.finished[0].first, c.seconds * kSecond + 100 * kMs);
    }
    EXPECT_EQ(finishReserve(0, 0), kDiskMargin);
    // The first amount counts twice and the second three times, on top of a margin that is kept
    // even when both are 0.
    EXPECT_EQ(finishReserve(2 * kMB, 10 * kMB), kDiskMargin + 4 * kMB + 30 * kMB);
}

TEST(RecordingLoop, NvencIsShownOnceTheFileHasGrownPastItsHeader) {
    for (std::uint64_t bytes : {48u, 49u}) {
        FakeMachine machine;
        machine.kind = OutputKind::NvencPipe;
        machine.settings.avi = false;
        machine.fileBytes = bytes;
        machine.stopAt = kSecond / 2;
        EXPECT_EQ(machine.run(), L"");
        // The size must be above 48 bytes, not equal to it. The fake reports the same size at each
        // reading, so with 48 the encoder stays 0 to the end.
        EXPECT_EQ(machine.session.encoder,
                  bytes > 48 ? static_cast<std::int32_t>(EncoderKind::NvidiaNvenc) : 0);
    }
}

TEST(RecordingLoop, ReleaseOrderHoldsAfterEveryFailure) {
    struct Case {
        Strike strike;
        Log expected;
    };
    // Whatever was opened before the failure is released, and nothing else: presents first, then
    // the output, the microphone, the loopback and the capture. "sound to end" appears only once
    // the loop was entered, from Grab onwards, and comes before the releases because it still
    // needs the output and the sources.
    const Case cases[] = {
        {Strike::OpenCapture, {"open capture 1280x720", "fail"}},
        {Strike::FirstGrab, {"open capture 1280x720", "first grab", "fail", "release capture"}},
        {Strike::MakePath,
         {"open capture 1280x720", "first grab", "started", "path mp4", "fail", "release capture"}},
        {Strike::OpenOutput,
         {"open capture 1280x720", "first grab", "started", "path mp4", "open output with audio",
          "fail", "release capture"}},
        {Strike::OpenLoopback,
         {"open capture 1280x720", "first grab", "started", "path mp4", "open output with audio",
          "open loopback", "fail", "close output", "release capture"}},
        {Strike::OpenMicrophone,
         {"open capture 1280x720", "first grab", "started", "path mp4", "open output with audio",
          "open loopback", "open microphone", "fail", "close output", "close loopback",
          "release capture"}},
        {Strike::StartPresents,
         {"open capture 1280x720", "first grab", "started", "path mp4", "open output with audio",
          "open loopback", "open microphone", "presents 9", "fail", "close output",
          "close microphone", "close loopback", "release capture"}},
        {Strike::Grab,
         {"open capture 1280x720", "first grab", "started", "path mp4", "open output with audio",
          "open loopback", "open microphone", "presents 9", "fail", "sound to end", "stop presents",
          "close output", "close microphone", "close loopback", "release capture"}},
        {Strike::Emit,
         {"open capture 1280x720", "first grab", "started", "path mp4", "open output with audio",
          "open loopback", "open microphone", "presents 9", "fail", "sound to end", "stop presents",
          "close output", "close microphone", "close loopback", "release capture"}},
        {Strike::Finish,
         {"open capture 1280x720", "first grab", "started", "path mp4", "open output with audio",
          "open loopback", "open microphone", "presents 9", "drain wait", "finish", "fail",
          "sound to end", "stop presents", "close output", "close microphone", "close loopback",
          "release capture"}},
        {Strike::None,
         {"open capture 1280x720", "first grab", "started", "path mp4", "open output with audio",
          "open loopback", "open microphone", "presents 9", "drain wait", "finish", "stop presents",
          "close output", "close microphone", "close loopback", "release capture"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.strike));
        FakeMachine machine;
        machine.settings.avi = false;
        machine.kind = OutputKind::PlatformMp4;
        machine.settings.sound = true;
        machine.settings.mic = true;
        machine.settings.adaptive = true;
        machine.settings.gamePid = 9;
        machine.strike = c.strike;
        // Capture and emit 5 belong to the slot at 167 ms, well before the stop at 500 ms, so both
        // strikes fall in the running loop.
        machine.strikeAt = 5;
        machine.stopAt = kSecond / 2;
        const std::wstring message = machine.run();
        EXPECT_EQ(message, c.strike == Strike::None ? L"" : L"сбой");
        Log lifecycle = machine.lifecycle();
        // How many of these calls are made depends on the number of passes and says nothing about
        // the order of release, so they are taken out. "drain wait" is a different entry and
        // stays.
        lifecycle.erase(std::remove(lifecycle.begin(), lifecycle.end(), "drain"), lifecycle.end());
        EXPECT_EQ(lifecycle, c.expected);
    }
}

// A failure (the screen gone at a capture, a file at a frame, the finish)
// still ends the sound at the last frame written, after the devices' last
// packets were read; a frame that failed is not part of the timeline.
TEST(RecordingLoop, AFailureEndsTheSoundAtTheLastFrameWritten) {
    struct Case {
        Strike strike;
        std::size_t framesWritten;
    };
    const Case cases[] = {{Strike::Grab, 5}, {Strike::Emit, 5}, {Strike::Finish, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.strike));
        FakeMachine machine;
        machine.settings.sound = true;
        machine.strike = c.strike;
        machine.strikeAt = 5;
        // Sets the length only for the Finish case; the other two fail at number 5, long before
        // it.
        machine.stopAfterFrames = 15;
        EXPECT_EQ(machine.run(), L"сбой");
        ASSERT_EQ(machine.frames.size(), c.framesWritten);
        const Emitted& last = machine.frames.back();
        ASSERT_EQ(machine.soundEnds.size(), 1u);
        // After five frames the last one has n = 4 and repeat = 1, so the sound ends at count 5
        // and at 1'666'666 ticks. The frame whose emit failed must not move this end.
        EXPECT_EQ(machine.soundEnds[0], std::make_pair(last.duration, last.n + last.repeat));
        EXPECT_EQ(machine.session.duration, last.duration);
        const auto end = std::find(machine.log.begin(), machine.log.end(), "sound to end");
        // The last packets have to be in the mix before the sound is written out, so a read comes
        // directly before it. No microphone is on here, which makes the loopback the last source
        // read.
        EXPECT_EQ(*(end - 1), "read loopback");
        // Exactly one step apart: nothing may come between the end of the sound and the closing of
        // the output.
        EXPECT_EQ(std::find(end, machine.log.end(), "close output") - end, 1);
    }
}

TEST(LoopStatistics, PercentilesReadTheBucketEdges) {
    LoopStatistics statistics;
    // With no samples the answer is 0 instead of a division or search over nothing.
    EXPECT_EQ(statistics.latenessPercentile(0.5), 0);
    // The hundred samples fill ranks 1 to 90 in the first bucket, 91 to 99 in bucket 20 and rank
    // 100 in the last.
    statistics.lateness[0] = 90;                            // under 0.1 ms
    statistics.lateness[20] = 9;                            // 2.0…2.1 ms
    statistics.lateness[LoopStatistics::kBuckets - 1] = 1;  // beyond 100 ms
    statistics.maxLateness = 250 * kMs;
    EXPECT_EQ(statistics.latenessPercentile(0.5), LoopStatistics::kBucketWidth);
    // Rank 95 falls in bucket 20 and the upper edge is reported, 21 widths or 2.1 ms, so a
    // percentile may be slightly too high but not too low.
    EXPECT_EQ(statistics.latenessPercentile(0.95), 21 * LoopStatistics::kBucketWidth);
    // The last bucket has no upper edge, so the largest lateness seen is given instead.
    EXPECT_EQ(statistics.latenessPercentile(0.999), 250 * kMs);
}

}  // namespace
}  // namespace zelk
