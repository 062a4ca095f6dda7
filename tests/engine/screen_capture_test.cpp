/*
 * Drives ScreenCapture, grabFrame and grabFirstFrame against a memory surface, with fakes for the
 * screen source, the cursor and the window queries. The fixture hands the fakes to the capture and
 * keeps raw pointers, so a test scripts a fake before a call and reads its records afterwards.
 * Surface, source and cursor work on one frame buffer, so a pixel shows which step wrote it last:
 * clearing, picture, cursor or mask. Monitor changes go in through the session, and grabFrame
 * picks them up.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>

#include "base/failure.h"
#include "engine/capture/game_window.h"
#include "engine/capture/memory_surface.h"
#include "engine/capture/screen_capture.h"
#include "engine/session/session.h"
#include "engine/session/settings.h"
#include "tests/support/fake_screen_source.h"

namespace zelk {
namespace {

using test::FakeScreenSource;

// With paintAll set, a draw whitens the whole frame instead of a pointer shape, so whatever later
// steps fail to cover stays visible as 0xFF.
class FakeCursor final : public CursorOverlay {
public:
    explicit FakeCursor(FrameBuffer frame) : frame_(frame) {}
    int draws = 0;
    int resets = 0;
    bool paintAll = false;
    Rect lastSource;
    Placement lastDest;

    void draw(const Rect& source, const Placement& dest) override {
        ++draws;
        lastSource = source;
        lastDest = dest;
        if (paintAll) {
            std::memset(frame_.bits, 0xFF, frame_.byteSize());
        }
    }
    void reset() override { ++resets; }

private:
    // A copy of the descriptor; its bits still point into the surface's memory, which is why
    // paintAll shows up in pixel().
    FrameBuffer frame_;
};

// Answers "is the game in front" from a script, one answer per question.
class ScriptedWindows final : public WindowQueries {
public:
    std::deque<bool> inFront;
    int questions = 0;
    WindowHandle game = nullptr;

    WindowHandle foregroundWindow() override {
        ++questions;
        // A used-up script answers "not in front", so a test has to supply an answer for each
        // question it expects.
        bool front = inFront.empty() ? false : inFront.front();
        if (!inFront.empty()) {
            inFront.pop_front();
        }
        // The answer is returned as a handle. Unless game is set first, both answers come out as
        // null.
        return front ? game : nullptr;
    }
    std::uint32_t processId(WindowHandle) override { return 7; }
    bool minimized(WindowHandle) override { return false; }
    bool visible(WindowHandle) override { return true; }
    WindowHandle rootOwner(WindowHandle w) override { return w; }
    MonitorHandle monitorOf(WindowHandle) override { return reinterpret_cast<MonitorHandle>(1); }
};

// Both sizes are 16:9, so the default picture fills the frame without bars: 1920 × 720 / 1080 =
// 1280.
const Rect kMonitor{0, 0, 1920, 1080};
const OutputSize kFrame{1280, 720};

class ScreenCaptureTest : public ::testing::Test {
protected:
    void SetUp() override { build(kMonitor); }

    // May be called again inside a test for another monitor. That replaces the capture and all its
    // fakes, so scripting done earlier is lost.
    void build(const Rect& monitor) {
        auto surface = std::make_unique<MemorySurface>(kFrame);
        FrameBuffer frame = surface->frame();
        auto source = std::make_unique<FakeScreenSource>(frame, 0x80);
        auto cursor = std::make_unique<FakeCursor>(frame);
        auto windows = std::make_unique<ScriptedWindows>();
        // The raw pointers must be taken before the moves below, which leave the local unique_ptrs
        // null. The locals hide the members, hence this->.
        this->source = source.get();
        this->cursor = cursor.get();
        this->windows = windows.get();
        CaptureParts parts;
        parts.surface = std::move(surface);
        parts.source = std::move(source);
        parts.cursor = std::move(cursor);
        parts.windows = std::move(windows);
        capture = std::make_unique<ScreenCapture>(std::move(parts), monitor, kFrame);
        settings.monitorRect = monitor;
        // Cursor and mask start off, so a test sees only picture and bars unless it asks for more.
        settings.cursor = false;
        settings.mask = false;
    }

    // Three bytes make a pixel. Going through row(y) keeps the tests independent of how the rows
    // are laid out in memory.
    const std::uint8_t* pixel(std::int32_t x, std::int32_t y) const {
        return capture->frame().row(y) + x * 3;
    }

    // Gives the frame a value that neither bars (0) nor picture (0x80) have, so a black pixel
    // afterwards proves that it was written.
    void whiten() {
        FrameBuffer frame = capture->frame();
        std::memset(frame.bits, 0xFF, frame.byteSize());
    }

    // Rectangle and flag change under one lock, so a reader holding it sees both or neither. The
    // change takes effect at the next grabFrame.
    void requestMonitor(const Rect& rect) {
        std::lock_guard<std::mutex> lock(session.monitorLock);
        session.newMonitorRect = rect;
        session.monitorChanged = true;
    }

    Session session;
    Settings settings;
    // These three are borrowed: capture owns the fakes, and the pointers are good only until it is
    // replaced.
    FakeScreenSource* source = nullptr;
    FakeCursor* cursor = nullptr;
    ScriptedWindows* windows = nullptr;
    std::unique_ptr<ScreenCapture> capture;
};

TEST_F(ScreenCaptureTest, ThePointerLeavesNoTraceOnTheBars) {
    // After a change to a 5:4 monitor the picture is 900 × 720 at x = 190. A
    // pointer drawn over a bar (here: over the whole frame) is gone from the
    // next frame, which has none.
    settings.cursor = true;
    requestMonitor({0, 0, 1280, 1024});
    cursor->paintAll = true;
    ASSERT_TRUE(grabFrame(session, *capture, settings));
    // 1280 × 1024 scaled to 720 lines is 1280 × 720 / 1024 = 900 wide, and (1280 - 900) / 2 = 190
    // is left on each side.
    ASSERT_EQ(capture->dest(), (Placement{190, 0, 900, 720}));
    EXPECT_EQ(pixel(10, 300)[0], 0xFF);
    cursor->paintAll = false;
    ASSERT_TRUE(grabFrame(session, *capture, settings));
    EXPECT_EQ(pixel(10, 300)[0], 0);
    EXPECT_EQ(pixel(1270, 300)[0], 0);
    EXPECT_EQ(pixel(640, 300)[0], 0x80);  // the picture itself
}

TEST_F(ScreenCaptureTest, StartsOnTheWholeFrameAndResetsOnce) {
    EXPECT_EQ(capture->dest(), (Placement{0, 0, 1280, 720}));
    // Read before any frame is grabbed, so this reset comes from construction. It is an ASSERT
    // because the next check indexes the first element.
    ASSERT_EQ(source->resets.size(), 1u);
    EXPECT_EQ(source->resets[0], kMonitor);
    EXPECT_EQ(cursor->resets, 1);
    EXPECT_TRUE(grabFrame(session, *capture, settings));
    EXPECT_EQ(source->copies.size(), 1u);
    EXPECT_EQ(pixel(640, 360)[1], 0x80);
}

TEST_F(ScreenCaptureTest, MonitorChangeLetterboxesIntoTheUnchangedFrame) {
    whiten();
    // The corners are left, top, right and bottom: 1280 × 1024, placed to the right of the first
    // monitor.
    const Rect second{1920, 0, 3200, 1024};
    requestMonitor(second);
    EXPECT_TRUE(grabFrame(session, *capture, settings));
    EXPECT_FALSE(session.monitorChanged);
    EXPECT_EQ(capture->sourceRect(), second);
    EXPECT_EQ(capture->dest(), (Placement{190, 0, 900, 720}));
    EXPECT_EQ(capture->size(), kFrame);
    EXPECT_EQ(source->resets.back(), second);
    EXPECT_EQ(cursor->resets, 2);
    // The old picture is gone: black bars left and right.
    EXPECT_EQ(pixel(0, 0)[0], 0);
    // Column 189 is the last of the left bar and 1090 = 190 + 900 the first of the right one, so
    // an error of one column shows.
    EXPECT_EQ(pixel(189, 719)[2], 0);
    EXPECT_EQ(pixel(1090, 0)[1], 0);
    EXPECT_EQ(pixel(190, 0)[0], 0x80);
    EXPECT_EQ(pixel(1089, 719)[0], 0x80);
    // Taken once: the next frame does not reset again.
    EXPECT_TRUE(grabFrame(session, *capture, settings));
    EXPECT_EQ(source->resets.size(), 2u);
}

TEST_F(ScreenCaptureTest, EmptyNewMonitorFailsWithTheModeChangeMessage) {
    // No width, no height, and a right edge left of the left one: all three count as empty.
    for (const Rect& empty : {Rect{0, 0, 0, 1080}, Rect{0, 1080, 1920, 1080}, Rect{5, 5, 1, 9}}) {
        requestMonitor(empty);
        try {
            grabFrame(session, *capture, settings);
            ADD_FAILURE() << "no failure";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.message, kMessageModeChange);
        }
        // The request is consumed even though it failed, so the same bad rectangle is not tried
        // again on the next frame.
        EXPECT_FALSE(session.monitorChanged);
    }
}

TEST_F(ScreenCaptureTest, SourceFailureWithoutAFallBackReportsTheScreen) {
    source->failAfter = 0;
    try {
        // Calls the capture directly, so the message comes from captureFrame itself and not from
        // grabFrame.
        capture->captureFrame(false, false);
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message, kMessageScreenUnavailable);
    }
}

struct CursorCase {
    bool drawCursor;
    bool pointerVisible;
    int draws;
};

class CursorRuleTest : public ScreenCaptureTest,
                       public ::testing::WithParamInterface<CursorCase> {};

TEST_P(CursorRuleTest, DrawsOnlyWhenAskedAndShown) {
    source->pointer = GetParam().pointerVisible;
    capture->captureFrame(GetParam().drawCursor, false);
    EXPECT_EQ(cursor->draws, GetParam().draws);
    // Without a draw the recorded rectangles still hold their initial values, so comparing them
    // would mean nothing.
    if (GetParam().draws) {
        EXPECT_EQ(cursor->lastSource, kMonitor);
        EXPECT_EQ(cursor->lastDest, capture->dest());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CursorRuleTest,
                         ::testing::Values(CursorCase{true, true, 1}, CursorCase{true, false, 0},
                                           CursorCase{false, true, 0},
                                           CursorCase{false, false, 0}));

TEST_F(ScreenCaptureTest, MaskGoesOverTheCursor) {
    // Must come before paintAll is set, because build() makes a new cursor.
    build({0, 0, 2560, 1440});
    cursor->paintAll = true;
    capture->captureFrame(true, true);
    // 240 × 180 black in the bottom-right corner, drawn after the cursor.
    EXPECT_EQ(pixel(1040, 540)[0], 0);
    // The mask starts at 1280 - 240 = 1040 and 720 - 180 = 540. The two white pixels below lie
    // just outside its left and top edges.
    EXPECT_EQ(pixel(1279, 719)[2], 0);
    EXPECT_EQ(pixel(1039, 719)[0], 0xFF);
    EXPECT_EQ(pixel(1279, 539)[0], 0xFF);
}

TEST_F(ScreenCaptureTest, GameMustBeInFrontBeforeAndAfterTheCapture) {
    const WindowHandle game = reinterpret_cast<WindowHandle>(0x55);
    windows->game = game;
    settings.gameWindow = game;
    settings.gameWindowPid = 7;

    // One answer for the question before the copy and one for the question after it.
    windows->inFront = {true, true};
    EXPECT_TRUE(grabFrame(session, *capture, settings));
    EXPECT_EQ(source->copies.size(), 1u);

    // Left during the capture: the frame was taken, the answer is false.
    windows->inFront = {true, false};
    EXPECT_FALSE(grabFrame(session, *capture, settings));
    EXPECT_EQ(source->copies.size(), 2u);

    // Not in front: nothing is captured.
    windows->inFront = {false};
    // The single "no" ends the call before the copy, so the count stays at 2 and no second answer
    // is needed.
    EXPECT_FALSE(grabFrame(session, *capture, settings));
    EXPECT_EQ(source->copies.size(), 2u);
}

TEST_F(ScreenCaptureTest, WithoutAGameWindowTheForegroundIsNotAsked) {
    EXPECT_TRUE(grabFrame(session, *capture, settings));
    EXPECT_EQ(windows->questions, 0);
}

struct FirstFrameCase {
    bool duplicating;
    Rect monitor;
    bool eco;
    // The filters the source is expected to be given, in order. Empty means that the filter is
    // never set.
    std::vector<ScaleFilter> filters;
};

class FirstFrameTest : public ScreenCaptureTest,
                       public ::testing::WithParamInterface<FirstFrameCase> {};

TEST_P(FirstFrameTest, ScalingGdiStartsFast) {
    // The new source has to exist before duplicates is set on it.
    build(GetParam().monitor);
    source->duplicates = GetParam().duplicating;
    settings.eco = GetParam().eco;
    EXPECT_TRUE(grabFirstFrame(session, *capture, settings));
    EXPECT_EQ(source->filters, GetParam().filters);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstFrameTest,
    ::testing::Values(
        FirstFrameCase{false, {0, 0, 1920, 1080}, false, {ScaleFilter::Fast, ScaleFilter::Smooth}},
        // Duplication does its own copy; an unscaled GDI copy is a plain blit.
        FirstFrameCase{true, {0, 0, 1920, 1080}, false, {}},
        FirstFrameCase{false, {0, 0, 1280, 720}, false, {}},
        // Eco mode is Fast from the start and stays so.
        FirstFrameCase{false, {0, 0, 1920, 1080}, true, {}}));

TEST(ScreenCaptureFrameTest, ImpossibleFrameSizeFailsPreparation) {
    try {
        MemorySurface surface({0, 720});
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message, kMessageCaptureSetup);
    }
}

}  // namespace
}  // namespace zelk
