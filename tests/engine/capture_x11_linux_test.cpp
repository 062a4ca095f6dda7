// GoogleTest before Xlib: Xlib's macros (None, Bool, Status) break its
// templates.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "base/failure.h"
#include "engine/capture/capture_x11_linux.h"
#include "engine/capture/game_window_x11_linux.h"
#include "engine/capture/monitors.h"
#include "engine/capture/screen_capture.h"
#include "engine/session/session.h"
#include "engine/session/settings.h"

namespace zelk {
namespace {

// An X display for the test: DISPLAY when it answers, otherwise an Xvfb of
// 1920 × 1080 started on a display number it picks itself (-displayfd).
class TestDisplay {
public:
    // The test for a positive id matters: kill() with -1 would signal each process the user may
    // signal. waitpid() then reaps the server so that no zombie stays behind.
    ~TestDisplay() {
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
    }

    // Empty when a display is ready, else the reason to skip.
    std::string start() {
        // A DISPLAY that is set but does not answer falls through to starting Xvfb.
        if (const char* name = std::getenv("DISPLAY"); name && *name) {
            if (Display* display = XOpenDisplay(nullptr)) {
                XCloseDisplay(display);
                return {};
            }
        }
        // Checked before the fork, because a failed execl in the child would only reach the parent
        // as a closed pipe.
        if (access("/usr/bin/Xvfb", X_OK) != 0) {
            return "Xvfb is not installed";
        }
        int channel[2];
        if (pipe(channel) != 0) {
            return "no pipe for Xvfb";
        }
        // If fork fails, server_ is -1 and the parent carries on: with no writer left the pipe
        // ends at once, no number arrives, and the caller gets "Xvfb did not start".
        server_ = fork();
        if (server_ == 0) {
            // The child keeps only the write end, which stays open across execl so that the server
            // can write its display number there.
            close(channel[0]);
            const std::string fd = std::to_string(channel[1]);
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24",
                  "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            // _exit leaves out the exit handlers and stream buffers copied from the test process,
            // which must not run or be written twice.
            _exit(127);
        }
        // As long as the parent held a write end itself, the pipe would never report its end, and
        // a server that dies early would cost the whole timeout.
        close(channel[1]);
        std::string number;
        pollfd wait{channel[0], POLLIN, 0};
        // The 15 seconds apply to each wait for a byte, not to the start as a whole. A timeout or
        // an error ends the loop with what has been read so far.
        while (poll(&wait, 1, 15000) > 0) {
            char c = 0;
            // The number ends with a newline; a read that yields no byte means that the writer has
            // gone.
            if (read(channel[0], &c, 1) != 1 || c == '\n') {
                break;
            }
            number += c;
        }
        close(channel[0]);
        if (number.empty()) {
            return "Xvfb did not start";
        }
        // A number such as 99 becomes ":99". It goes into the environment because
        // XOpenDisplay(nullptr) looks there, in the tests as well as in the code they call.
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return {};
    }

private:
    // Stays -1 when an existing display is used, so the destructor leaves that server alone.
    pid_t server_ = -1;
};

std::uint32_t rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
}

const std::uint32_t kRed = rgb(255, 0, 0);
const std::uint32_t kGreen = rgb(0, 255, 0);
const std::uint32_t kBlue = rgb(0, 0, 255);
const std::uint32_t kWhite = rgb(255, 255, 255);
const std::uint32_t kMagenta = rgb(255, 0, 255);

// A full-screen override-redirect window: four coloured quadrants and a patch
// of one-pixel black and white stripes at (100…399, 100…199).
class PatternWindow {
public:
    // Returns only when the pattern is on the screen. Without a display window_ stays 0, and the
    // destructor has nothing to release.
    PatternWindow() : display_(XOpenDisplay(nullptr)) {
        if (!display_) {
            return;  // ready() tells; the test skips
        }
        const int screen = DefaultScreen(display_);
        XSetWindowAttributes attributes{};
        // Keeps a window manager from moving, resizing or decorating the window, so window
        // coordinates equal screen coordinates.
        attributes.override_redirect = True;
        // Expose is delivered only if it is selected here; without it the loop below would wait
        // forever.
        attributes.event_mask = ExposureMask | StructureNotifyMask;
        window_ = XCreateWindow(display_, RootWindow(display_, screen), 0, 0, 1920, 1080, 0,
                                CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWEventMask, &attributes);
        XMapRaised(display_, window_);
        XEvent event;
        // What is drawn before the window is visible may be lost, so the drawing waits for the
        // first Expose.
        do {
            XWindowEvent(display_, window_, ExposureMask | StructureNotifyMask, &event);
        } while (event.type != Expose);
        GC gc = XCreateGC(display_, window_, 0, nullptr);
        fill(gc, kRed, 0, 0, 960, 540);
        fill(gc, kGreen, 960, 0, 960, 540);
        fill(gc, kBlue, 0, 540, 960, 540);
        fill(gc, kWhite, 960, 540, 960, 540);
        // Even columns are black and odd ones white, beginning with black at x = 100.
        for (int x = 100; x < 400; ++x) {
            fill(gc, (x % 2) ? kWhite : 0, x, 100, 1, 100);
        }
        XFreeGC(display_, gc);
        // Waits until the server has carried out the drawing. Otherwise a capture over another
        // connection could read the screen before the pattern is complete.
        XSync(display_, False);
    }
    ~PatternWindow() {
        if (display_) {
            XDestroyWindow(display_, window_);
            XCloseDisplay(display_);
        }
    }

    bool ready() const { return display_ != nullptr; }

    Display* display() const { return display_; }
    Window window() const { return window_; }

    // A solid 16 × 16 magenta pointer with its hotspot at (8, 8), shown at
    // (x, y).
    void showCursor(int x, int y) {
        // A pixmap of depth 1, as cursors need. It serves as both shape and mask below: with all
        // bits set, each of the 16 × 16 pixels is opaque and in the foreground colour.
        Pixmap bits = XCreatePixmap(display_, window_, 16, 16, 1);
        GC gc = XCreateGC(display_, bits, 0, nullptr);
        XSetForeground(display_, gc, 1);
        XFillRectangle(display_, bits, gc, 0, 0, 16, 16);
        XFreeGC(display_, gc);
        XColor foreground{};
        // XColor channels have 16 bits. Green stays 0, which makes magenta, a colour the pattern
        // does not contain.
        foreground.red = 0xFFFF;
        foreground.blue = 0xFFFF;
        XColor background{};
        Cursor cursor = XCreatePixmapCursor(display_, bits, bits, &foreground, &background, 8, 8);
        XDefineCursor(display_, window_, cursor);
        // With the root window as destination, x and y are absolute screen coordinates.
        XWarpPointer(display_, None, DefaultRootWindow(display_), 0, 0, 0, 0, x, y);
        // The server keeps the cursor alive while the window uses it, so the client's handles can
        // be freed right away.
        XFreeCursor(display_, cursor);
        XFreePixmap(display_, bits);
        XSync(display_, False);
    }

private:
    void fill(GC gc, std::uint32_t colour, int x, int y, int w, int h) {
        // The RGB value is used directly as the pixel value, which relies on a TrueColor visual
        // with red in the high byte and blue in the low one.
        XSetForeground(display_, gc, colour);
        XFillRectangle(display_, window_, gc, x, y, w, h);
    }

    Display* display_;
    Window window_ = 0;
};

// Starts one display for the whole suite and gives each test a fresh pattern window, session and
// settings. If the display could not be started, skip_ holds the reason and each test skips itself
// with it. The settings begin with a 1920 × 1080 monitor recorded at a height of 720, without the
// pointer; tests change them before they create a capture or between two grabs.
class X11CaptureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        display_ = new TestDisplay;
        skip_ = new std::string(display_->start());
    }
    static void TearDownTestSuite() {
        // Ends the Xvfb if one was started. The pattern windows belong to the single tests and
        // have closed their connections by then.
        delete display_;
        delete skip_;
    }
    void SetUp() override {
        if (!skip_->empty()) {
            GTEST_SKIP() << *skip_;
        }
        pattern_ = std::make_unique<PatternWindow>();
        if (!pattern_->ready()) {
            GTEST_SKIP() << "the X display does not answer";
        }
        settings_.monitorRect = {0, 0, 1920, 1080};
        settings_.height = 720;
        settings_.cursor = false;
    }

    static std::uint32_t at(const ScreenCapture& capture, int x, int y) {
        const FrameBuffer frame = wholeFrame(capture.frame());
        // The pixel size comes from the frame instead of a fixed 3, and the bytes lie in the order
        // blue, green, red.
        const std::uint8_t* p = frame.row(y) + x * frame.bytesPerPixel();
        return rgb(p[2], p[1], p[0]);
    }

    static TestDisplay* display_;
    static std::string* skip_;
    std::unique_ptr<PatternWindow> pattern_;
    Session session_;
    Settings settings_;
};

TestDisplay* X11CaptureTest::display_ = nullptr;
std::string* X11CaptureTest::skip_ = nullptr;

TEST_F(X11CaptureTest, ScalesTheMonitorFrom1920x1080To1280x720) {
    auto capture = createRecordingCapture(settings_);
    ASSERT_EQ(capture->size(), (OutputSize{1280, 720}));
    ASSERT_TRUE(grabFirstFrame(session_, *capture, settings_));
    ASSERT_TRUE(grabFrame(session_, *capture, settings_));
    EXPECT_EQ(at(*capture, 320, 180), kRed);
    EXPECT_EQ(at(*capture, 960, 180), kGreen);
    EXPECT_EQ(at(*capture, 320, 540), kBlue);
    EXPECT_EQ(at(*capture, 960, 540), kWhite);
    // The quadrant edges fall on output pixel edges (960 → 640, 540 → 360).
    EXPECT_EQ(at(*capture, 639, 359), kRed);
    EXPECT_EQ(at(*capture, 640, 359), kGreen);
    EXPECT_EQ(at(*capture, 639, 360), kBlue);
    EXPECT_EQ(at(*capture, 640, 360), kWhite);
    // Area averaging turns the stripes grey.
    for (int x = 80; x < 250; x += 13) {
        // One output pixel covers 1.5 stripes, so white has a share between 1/3 and 2/3, about 85
        // to 170. The low byte is enough to judge a grey. Row 100 comes from source row 150,
        // inside the patch.
        const std::uint32_t grey = at(*capture, x, 100) & 0xFF;
        EXPECT_GT(grey, 60u) << x;
        EXPECT_LT(grey, 200u) << x;
    }
}

TEST_F(X11CaptureTest, EcoModeKeepsNearestNeighbour) {
    settings_.eco = true;
    settings_.height = 540;
    auto capture = createRecordingCapture(settings_);
    // Exactly half size: row 70 below comes from source row 140, inside the stripes, while (100,
    // 100) comes from about (200, 200), just past them, and is red.
    ASSERT_EQ(capture->size(), (OutputSize{960, 540}));
    ASSERT_TRUE(grabFirstFrame(session_, *capture, settings_));
    ASSERT_TRUE(grabFrame(session_, *capture, settings_));
    EXPECT_EQ(at(*capture, 100, 100), kRed);
    for (int x = 50; x < 200; x += 7) {
        const std::uint32_t pixel = at(*capture, x, 70);
        // Nearest neighbour takes over single source pixels, so a stripe stays pure black or
        // white; averaging two of them would give a medium grey.
        EXPECT_TRUE(pixel == 0 || pixel == kWhite) << x;
    }
}

TEST_F(X11CaptureTest, UnscaledRegionIsCopiedExactly) {
    auto capture = createScreenCapture({900, 500, 1540, 860}, {640, 360}, false);
    capture->captureFrame(false, false);
    EXPECT_EQ(at(*capture, 0, 0), kRed);
    // The quadrants meet at (960, 540) on the screen, which is (60, 40) in a region that starts at
    // (900, 500).
    EXPECT_EQ(at(*capture, 59, 39), kRed);
    EXPECT_EQ(at(*capture, 60, 39), kGreen);
    EXPECT_EQ(at(*capture, 59, 40), kBlue);
    EXPECT_EQ(at(*capture, 639, 359), kWhite);
}

TEST_F(X11CaptureTest, MonitorChangeLetterboxesAndMasks) {
    auto capture = createRecordingCapture(settings_);
    ASSERT_TRUE(grabFrame(session_, *capture, settings_));
    {
        std::lock_guard<std::mutex> lock(session_.monitorLock);
        // The quadrants now meet at (320, 484) of this monitor, which is about (415, 340) in the
        // letterboxed frame; the samples below stay clear of that point.
        session_.newMonitorRect = {640, 56, 1920, 1080};  // 1280 × 1024
        session_.monitorChanged = true;
    }
    settings_.mask = true;
    ASSERT_TRUE(grabFrame(session_, *capture, settings_));
    EXPECT_EQ(capture->dest(), (Placement{190, 0, 900, 720}));
    EXPECT_EQ(at(*capture, 189, 300), 0u);
    EXPECT_EQ(at(*capture, 1090, 300), 0u);
    EXPECT_EQ(at(*capture, 200, 10), kRed);
    EXPECT_EQ(at(*capture, 1000, 10), kGreen);
    EXPECT_EQ(at(*capture, 200, 700), kBlue);
    // The mask: 338 × 253 black in the picture's bottom-right corner, white
    // quadrant left of and above it.
    EXPECT_EQ(at(*capture, 1089, 719), 0u);
    EXPECT_EQ(at(*capture, 752, 467), 0u);
    EXPECT_EQ(at(*capture, 751, 700), kWhite);
    EXPECT_EQ(at(*capture, 1000, 466), kWhite);
}

TEST_F(X11CaptureTest, ReadsThroughSharedMemoryOnALocalServer) {
    // Declared before the source that writes into it, so it is destroyed after it.
    ComposedFrame surface({64, 64});
    X11ScreenSource source(surface);
    ASSERT_TRUE(source.reset({960, 540, 1024, 604}));
    // The rectangle starts exactly where the white quadrant does, so a shift to the left or
    // upwards would bring in another colour.
    ASSERT_TRUE(source.copy({960, 540, 1024, 604}, {0, 0, 64, 64}));
    EXPECT_TRUE(source.sharedMemory());
    // An image of the frame's size is the frame itself.
    EXPECT_TRUE(surface.direct());
    const std::uint8_t* p = surface.frame().row(63) + 63 * 4;
    EXPECT_EQ(rgb(p[2], p[1], p[0]), kWhite);
    // A reset lets go of the image; the next copy makes a new one.
    source.reset({0, 0, 64, 64});
    EXPECT_FALSE(source.sharedMemory());
    ASSERT_TRUE(source.copy({0, 0, 64, 64}, {0, 0, 64, 64}));
    // The pointer is fetched again because the earlier one led into the image that the reset has
    // released.
    p = surface.frame().row(0);
    EXPECT_EQ(rgb(p[2], p[1], p[0]), kRed);
}

TEST_F(X11CaptureTest, RectangleOutsideTheScreenReportsTheScreen) {
    // The screen ends at x = 1920, so 280 of the 400 columns do not exist. The capture has to
    // throw instead of delivering a partial picture.
    auto capture = createScreenCapture({1800, 0, 2200, 100}, {400, 100}, false);
    try {
        capture->captureFrame(false, false);
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message, kMessageScreenUnavailable);
    }
}

TEST_F(X11CaptureTest, CursorIsDrawnAtItsHotspotScaledWithThePicture) {
    // Placed below the stripes, so the pointer has plain red around it.
    pattern_->showCursor(300, 300);
    settings_.cursor = true;
    auto capture = createRecordingCapture(settings_);
    ASSERT_TRUE(grabFrame(session_, *capture, settings_));
    // Hotspot (8, 8) at (300, 300): the image starts at 292 × 2/3 ≈ 195 and
    // is 16 × 2/3 ≈ 11 pixels wide.
    EXPECT_EQ(at(*capture, 195, 195), kMagenta);
    EXPECT_EQ(at(*capture, 205, 205), kMagenta);
    EXPECT_EQ(at(*capture, 194, 200), kRed);
    EXPECT_EQ(at(*capture, 206, 200), kRed);
    EXPECT_EQ(at(*capture, 200, 206), kRed);

    // Off the recorded monitor: not drawn.
    auto right = createScreenCapture({960, 0, 1920, 540}, {480, 270}, false);
    pattern_->showCursor(300, 300);
    // The pointer is requested but stands at x = 300, left of this region. The region is exactly
    // the green quadrant, so another colour at a sampled point is an error.
    right->captureFrame(true, false);
    for (int y = 0; y < 270; y += 9) {
        for (int x = 0; x < 480; x += 9) {
            ASSERT_EQ(at(*right, x, y), kGreen) << x << "," << y;
        }
    }
}

TEST_F(X11CaptureTest, MonitorListComesFromRandR) {
    const std::vector<MonitorInfo> monitors = listMonitors();
    ASSERT_FALSE(monitors.empty());
    // Matches the Xvfb that TestDisplay starts; a display taken from the environment needs a first
    // monitor of the same size.
    EXPECT_EQ(monitors[0].rect, (Rect{0, 0, 1920, 1080}));
    EXPECT_FALSE(monitors[0].deviceName.empty());
}

// Xvfb runs no window manager, so the test sets the EWMH properties one
// would.
TEST_F(X11CaptureTest, GameWindowTestReadsTheWindowManagersProperties) {
    Display* display = pattern_->display();
    const Window root = DefaultRootWindow(display);
    const Window game = pattern_->window();
    // Xlib expects property data of format 32 as an array of long, even where long has 64 bits. A
    // 32-bit variable would be read past its end.
    const unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(display, game, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    // Names the given window as the active one. The XSync makes the change visible to other
    // connections before the next query.
    auto activate = [&](Window window) {
        XChangeProperty(display, root, active, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&window), 1);
        XSync(display, False);
    };
    activate(game);

    X11WindowQueries windows;
    const auto handle = reinterpret_cast<WindowHandle>(static_cast<std::uintptr_t>(game));
    EXPECT_TRUE(gameWindowInFront(windows, handle, static_cast<std::uint32_t>(pid)));
    // The window is the same and in front, but the process id differs, so the answer has to be no.
    EXPECT_FALSE(gameWindowInFront(windows, handle, static_cast<std::uint32_t>(pid) + 1));

    // The game's own dialog in front, on the same monitor.
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    const Window dialog =
        XCreateWindow(display, root, 100, 100, 200, 100, 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWOverrideRedirect, &attributes);
    // Links the dialog to the game; together with the shared process id this marks it as the
    // game's own window.
    XSetTransientForHint(display, dialog, game);
    XChangeProperty(display, dialog, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    XMapWindow(display, dialog);
    activate(dialog);
    EXPECT_TRUE(gameWindowInFront(windows, handle, static_cast<std::uint32_t>(pid)));

    // A hidden game is not in front.
    activate(game);
    // The active-window property still names the game, since no window manager updates it. The
    // answer must therefore come from the window being unmapped.
    XUnmapWindow(display, game);
    XSync(display, False);
    EXPECT_FALSE(gameWindowInFront(windows, handle, static_cast<std::uint32_t>(pid)));
    XDestroyWindow(display, dialog);

    // A window that no longer exists answers no, without ending the process.
    const auto gone = reinterpret_cast<WindowHandle>(static_cast<std::uintptr_t>(0x7FFFFF0));
    // Xlib's default handler ends the process on a BadWindow error, so the queries have to catch
    // that error themselves and turn it into 0 or false.
    EXPECT_EQ(windows.processId(gone), 0u);
    EXPECT_FALSE(windows.visible(gone));
}

}  // namespace
}  // namespace zelk
