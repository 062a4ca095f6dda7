// The program's replay buffer inside this process: its switch, bar and save
// requests, the start refused without a recordings folder or a monitor, a
// click that comes while a saved replay still waits to be reported, and a
// switch-off while a save is written. A plain window stands in for the main
// window; message boxes are answered from a second thread; the real machine
// records, its saves held at a gate where a test needs them to take long.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/program_values.h"
#include "app/replay_bar_win32.h"
#include "base/app_messages.h"
#include "base/local_time.h"
#include "base/text.h"
#include "base/theme_colours.h"
#include "engine/capture/monitors.h"
#include "engine/outputs/recording_files.h"
#include "overlays/replay_bar_layout.h"
#include "tests/app/zelk_driver_win32.h"
#include "tests/support/fake_app_hosts_win32.h"
#include "tests/support/temp_folder.h"
#include "tests/support/window_picture_win32.h"
#include "tests/ui/gdiplus_test_win32.h"
#include "ui/controller_texts.h"
#include "ui/panel_model.h"
#include "ui/soft_shadow.h"

namespace zelk {
namespace {

constexpr DWORD kLimit = 60'000;

// The controller's routing of the bar's "off", to the buffer in the
// window's user data.
LRESULT CALLBACK standInProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kMessageReplayBarClosed) {
        if (auto* replay =
                reinterpret_cast<ReplayBuffer*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
            replay->stop();
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The middle of the pill, in the bar's client pixels: the middle of the
// window, whose shadow's margin (when it has one) is the same on every side.
LPARAM pillCentre(HWND bar) {
    RECT client;
    GetClientRect(bar, &client);
    return MAKELPARAM(client.right / 2, client.bottom / 2);
}

bool saveKeyFree() {
    // The holder may be this very process; Windows refuses a second registration of the same
    // combination all the same.
    if (!RegisterHotKey(nullptr, 0x7105, MOD_CONTROL | MOD_SHIFT, VK_F8)) {
        return false;
    }
    UnregisterHotKey(nullptr, 0x7105);
    return true;
}

// Answers the message boxes of this process with one button, keeping their
// texts, until it is destroyed.
class BoxAnswerer {
public:
    // A message box blocks the thread that opens it until it is answered, so the answers come from
    // a thread of their own, which looks for a box of this process about every 20 ms.
    explicit BoxAnswerer(int button)
        : thread_([this, button] {
              while (!done_) {
                  if (HWND box = test::findMessageBox(GetCurrentProcessId())) {
                      {
                          // The text is stored before the box is answered, so texts() already has
                          // it when the blocked call returns. The lock ends with this block and is
                          // not held while SendMessageW waits for the box's thread.
                          std::lock_guard<std::mutex> lock(lock_);
                          texts_.push_back(test::messageBoxText(box));
                      }
                      SendMessageW(box, WM_COMMAND, button, 0);
                      // Without this wait the next round could find the same box again and count
                      // it twice.
                      test::waitUntil([box] { return !IsWindow(box); }, kLimit);
                  }
                  Sleep(20);
              }
          }) {}
    ~BoxAnswerer() {
        // The loop looks at done_ between rounds, so a box already found is still answered before
        // join returns.
        done_ = true;
        thread_.join();
    }
    std::vector<std::wstring> texts() {
        std::lock_guard<std::mutex> lock(lock_);
        return texts_;
    }

private:
    std::atomic<bool> done_{false};
    std::mutex lock_;
    std::vector<std::wstring> texts_;
    // Declared last because members are built in this order: the thread uses the three above as
    // soon as it starts.
    std::thread thread_;
};

// Holds each save of the replay thread between writing its file and
// verifying it, while `held`, until the test opens it.
struct SaveGate {
    std::mutex lock;
    std::condition_variable opened;
    bool held = false;
    bool open = false;
    std::atomic<bool> waiting{false};  // a save waits at the gate
    std::atomic<bool> ended{false};    // a run of the thread is over

    void pass() {
        std::unique_lock<std::mutex> guard(lock);
        waiting = held && !open;
        opened.wait(guard, [this] { return !held || open; });
        waiting = false;
    }
    void release() {
        {
            std::lock_guard<std::mutex> guard(lock);
            open = true;
        }
        opened.notify_all();
    }
};

class GatedReplayMachine final : public ReplayMachine {
public:
    explicit GatedReplayMachine(std::shared_ptr<SaveGate> gate) : gate_(std::move(gate)) {}
    bool verifySaved(const std::wstring& path) override {
        gate_->pass();
        return ReplayMachine::verifySaved(path);
    }
    void uninitializeApartment() override {
        ReplayMachine::uninitializeApartment();
        gate_->ended = true;
    }

private:
    std::shared_ptr<SaveGate> gate_;
};

// GDI+ runs as in the program: the bar paints with it.
class ReplayBarWiring : public test::GdiplusTest {
protected:
    void SetUp() override {
        test::GdiplusTest::SetUp();
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = standInProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"ZelkReplayBarWiringTest";
        RegisterClassExW(&windowClass);
        window_ = CreateWindowExW(0, windowClass.lpszClassName, L"stand-in", WS_OVERLAPPEDWINDOW, 0,
                                  0, 200, 100, nullptr, nullptr, windowClass.hInstance, nullptr);
        ASSERT_TRUE(window_);
        const std::vector<MonitorEntry> monitors = monitorEntries(listMonitors());
        ASSERT_FALSE(monitors.empty());
        host_.monitor = monitors[0].rect;
        host_.settings.sound = false;
        host_.settings.mic = false;
        values_.recordingsFolder = folder_.path();
        replay_ = std::make_unique<ReplayBuffer>(
            window_, host_, values_, systemCaptureExclusion(),
            [gate = gate_] { return std::make_unique<GatedReplayMachine>(gate); });
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(replay_.get()));
    }

    void TearDown() override {
        gate_->release();
        replay_.reset();
        DestroyWindow(window_);
        test::GdiplusTest::TearDown();
    }

    std::vector<std::wstring> replays() {
        std::vector<std::wstring> found;
        const std::wstring day = folder_.file(dayFolderName(localTimeNow()));
        WIN32_FIND_DATAW data;
        HANDLE search = FindFirstFileW((day + L"\\*.avi").c_str(), &data);
        // A missing day folder is the normal case before the first save and counts as no files.
        if (search == INVALID_HANDLE_VALUE) {
            return found;
        }
        // FindFirstFileW has already filled data with the first match, so the next one is asked
        // for only at the end of the round.
        do {
            found.push_back(day + L"\\" + data.cFileName);
        } while (FindNextFileW(search, &data));
        FindClose(search);
        return found;
    }

    // Switched on, with something buffered; the bar.
    HWND startWithSomethingBuffered() {
        {
            BoxAnswerer answerer(IDYES);
            replay_->toggle();
        }
        HWND bar = FindWindowW(L"ZelkReplay", nullptr);
        if (!replay_->runs() || !bar) {
            ADD_FAILURE() << "the buffer did not start";
            return nullptr;
        }
        const bool buffered = test::pumpUntil(
            [this, bar] {
                replay_->updateBar();
                return test::windowText(bar).rfind(L"●  Буфер  0 с", 0) != 0;
            },
            kLimit);
        EXPECT_TRUE(buffered) << toUtf8(test::windowText(bar));
        return bar;
    }

    std::shared_ptr<SaveGate> gate_ = std::make_shared<SaveGate>();
    HWND window_ = nullptr;
    test::TempFolder folder_;
    test::FakeReplayHost host_;
    ProgramValues values_;
    std::unique_ptr<ReplayBuffer> replay_;
};

TEST_F(ReplayBarWiring, WithoutAFolderOrAMonitorTheBufferDoesNotStart) {
    struct Case {
        const char* name;
        bool folder;
        bool monitor;
    };
    const Case cases[] = {{"no recordings folder", false, true}, {"no monitor", true, false}};
    for (const Case& c : cases) {
        if (!c.folder) {
            values_.recordingsFolder.clear();
        }
        const std::optional<Rect> monitor = host_.monitor;
        if (!c.monitor) {
            host_.monitor.reset();
        }
        std::vector<std::wstring> texts;
        {
            BoxAnswerer answerer(IDOK);
            replay_->toggle();
            texts = answerer.texts();
        }
        ASSERT_EQ(texts.size(), 1u) << c.name << ": no question is asked";
        EXPECT_EQ(texts[0], kMessageCheckMonitorAndFolder) << c.name;
        EXPECT_EQ(host_.mainWindowShown, 1) << c.name << ": the panel shows what is missing";
        EXPECT_FALSE(replay_->runs()) << c.name;
        EXPECT_EQ(FindWindowW(L"ZelkReplay", nullptr), nullptr) << c.name;
        EXPECT_TRUE(saveKeyFree()) << c.name;
        values_.recordingsFolder = folder_.path();
        host_.monitor = monitor;
        host_.mainWindowShown = 0;
    }
    // "No" to the question leaves the buffer off as well.
    {
        BoxAnswerer answerer(IDNO);
        replay_->toggle();
        ASSERT_EQ(answerer.texts().size(), 1u);
        EXPECT_EQ(answerer.texts()[0], kReplayQuestion);
    }
    EXPECT_FALSE(replay_->runs());
    EXPECT_EQ(FindWindowW(L"ZelkReplay", nullptr), nullptr);
}

TEST_F(ReplayBarWiring, AClickWhileASavedReplayWaitsToBeReportedIsIgnored) {
    {
        BoxAnswerer answerer(IDYES);
        replay_->toggle();
    }
    ASSERT_TRUE(replay_->runs());
    HWND bar = FindWindowW(L"ZelkReplay", nullptr);
    ASSERT_TRUE(bar);
    ASSERT_TRUE(test::pumpUntil(
        [this, bar] {
            replay_->updateBar();
            return test::windowText(bar).rfind(L"●  Буфер  0 с", 0) != 0;
        },
        kLimit))
        << toUtf8(test::windowText(bar));

    SendMessageW(bar, WM_LBUTTONUP, 0, pillCentre(bar));
    ASSERT_TRUE(test::pumpUntil([this] { return replays().size() == 1; }, kLimit));
    // Its path has not been taken: neither a click nor the key asks again.
    SendMessageW(bar, WM_LBUTTONUP, 0, pillCentre(bar));
    replay_->requestSave();
    EXPECT_FALSE(test::pumpUntil([this] { return replays().size() > 1; }, 1500));
    const std::vector<std::wstring> first = replays();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(replay_->takeSavedPath(), first[0]);

    // Once it is reported, the next click saves anew.
    SendMessageW(bar, WM_LBUTTONUP, 0, pillCentre(bar));
    ASSERT_TRUE(test::pumpUntil([this] { return replays().size() == 2; }, kLimit));
    EXPECT_TRUE(test::pumpUntil([this] { return !replay_->takeSavedPath().empty(); }, kLimit));
    EXPECT_FALSE(saveKeyFree());

    // The right click goes through the main window and switches off.
    SendMessageW(bar, WM_RBUTTONUP, 0, pillCentre(bar));
    ASSERT_TRUE(test::pumpUntil([this] { return !replay_->runs(); }, kLimit));
    EXPECT_FALSE(IsWindow(bar));
    EXPECT_TRUE(saveKeyFree());
    EXPECT_FALSE(replay_->endedByItself());
    EXPECT_TRUE(replay_->error().empty()) << "a requested stop leaves no message";
}

// Switched off (right click, display change, exit) while a save is being
// written: the window goes on at once, and the save goes on to its end and is
// reported like any other.
TEST_F(ReplayBarWiring, SwitchingOffDuringASaveNeverHoldsTheWindowAndKeepsTheSave) {
    gate_->held = true;
    ASSERT_TRUE(startWithSomethingBuffered());
    replay_->requestSave();
    ASSERT_TRUE(test::waitUntil([this] { return gate_->waiting.load(); }, kLimit));

    // A stop that waited for the save would wait for this opening.
    std::atomic<bool> stopped{false};
    std::thread opener([this, &stopped] {
        test::waitUntil([&stopped] { return stopped.load(); }, 5000);
        gate_->release();
    });
    const auto before = std::chrono::steady_clock::now();
    replay_->stop();
    const auto took = std::chrono::steady_clock::now() - before;
    stopped = true;
    opener.join();
    EXPECT_LT(took, std::chrono::milliseconds(1000)) << "the window waited for the save";
    EXPECT_FALSE(replay_->runs());
    EXPECT_EQ(FindWindowW(L"ZelkReplay", nullptr), nullptr);
    EXPECT_TRUE(saveKeyFree());

    std::wstring saved;
    ASSERT_TRUE(test::pumpUntil(
        [this, &saved] {
            saved = replay_->takeSavedPath();
            return !saved.empty();
        },
        kLimit));
    EXPECT_EQ(replays(), std::vector<std::wstring>{saved});
    EXPECT_TRUE(test::pumpUntil(
        [this] {
            EXPECT_TRUE(replay_->reapFinished().empty()) << "the save ended in a failure";
            return !replay_->savesPending();
        },
        kLimit));
}

// The exit waits for such a save to be written.
TEST_F(ReplayBarWiring, TheExitWaitsForASaveBeingWritten) {
    gate_->held = true;
    ASSERT_TRUE(startWithSomethingBuffered());
    replay_->requestSave();
    ASSERT_TRUE(test::waitUntil([this] { return gate_->waiting.load(); }, kLimit));
    replay_->stop();
    ASSERT_TRUE(replay_->savesPending());
    std::thread opener([this] { gate_->release(); });
    replay_->finishSaves(kReplaySaveExitWait);
    opener.join();
    EXPECT_FALSE(replay_->savesPending());
    EXPECT_TRUE(gate_->ended.load()) << "the thread was joined";
    EXPECT_EQ(replays().size(), 1u);
}

// ... but not for ever: a save still held after the limit is left to the end
// of the process, and nothing it uses goes away under it.
TEST_F(ReplayBarWiring, TheExitGivesUpOnASaveAfterItsLimit) {
    gate_->held = true;
    ASSERT_TRUE(startWithSomethingBuffered());
    replay_->requestSave();
    ASSERT_TRUE(test::waitUntil([this] { return gate_->waiting.load(); }, kLimit));
    replay_->stop();
    ASSERT_TRUE(replay_->savesPending());

    const auto before = std::chrono::steady_clock::now();
    replay_->finishSaves(std::chrono::milliseconds(300));
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_LT(took, std::chrono::milliseconds(3000));
    EXPECT_FALSE(replay_->savesPending());
    EXPECT_FALSE(gate_->ended.load()) << "the save is still held";
    replay_.reset();

    // The thread it left behind still owns its block and its machine.
    gate_->release();
    EXPECT_TRUE(test::waitUntil([this] { return replays().size() == 1; }, kLimit));
    EXPECT_TRUE(test::waitUntil([this] { return gate_->ended.load(); }, kLimit));
}

// The bar as a layered window (its pill inside the shadow's margin) and as
// the region-shaped window it falls back to: the pointer and the buttons
// act on the pill, a press shows, and a click on the shadow or on a corner
// the round ends cut away is a click beside the bar.
TEST_F(ReplayBarWiring, ThePillAnswersItsShadowDoesNot) {
    const std::uint32_t hover = controlColours(true).replayBarHover;
    const std::uint32_t pressed = controlColours(true).replayBarPressed;
    for (bool layered : {false, true}) {
        SCOPED_TRACE(layered ? "layered" : "region");
        values_.layeredWindows = layered;
        {
            BoxAnswerer answerer(IDYES);
            replay_->toggle();
        }
        ASSERT_TRUE(replay_->runs());
        HWND bar = FindWindowW(L"ZelkReplay", nullptr);
        ASSERT_TRUE(bar);
        ASSERT_TRUE(test::pumpUntil(
            [this, bar] {
                replay_->updateBar();
                return IsWindowVisible(bar) &&
                       test::windowText(bar).rfind(L"●  Буфер  0 с", 0) != 0;
            },
            kLimit))
            << toUtf8(test::windowText(bar));

        // The pill keeps its size and place; a layered window adds the
        // shadow's margin round it, the fallback is the pill's region.
        const Rect home = replayBarHome(*host_.monitor, values_.uiScale);
        const int margin = layered ? shadowMargin(ShadowLook{}, values_.uiScale) : 0;
        EXPECT_EQ((GetWindowLongW(bar, GWL_EXSTYLE) & WS_EX_LAYERED) != 0, layered);
        RECT placed;
        GetWindowRect(bar, &placed);
        // Above the pill the margin ends at the monitor's top (a layered
        // window reaching above the screen shows black in Wine).
        const int above = std::min(margin, home.top - host_.monitor->top);
        const Rect pill{placed.left + margin, placed.top + above, placed.right - margin,
                        placed.bottom - margin};
        EXPECT_EQ(pill, home);
        EXPECT_GE(placed.top, host_.monitor->top);
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(GetWindowRgn(bar, region), layered ? ERROR : COMPLEXREGION);
        DeleteObject(region);

        const LPARAM centre = pillCentre(bar);
        const LPARAM shadow = MAKELPARAM(margin / 2, HIWORD(centre));
        const LPARAM cutCorner = MAKELPARAM(margin + 1, above + 1);
        // Without a margin there is no shadow to point at.
        std::vector<LPARAM> besides{cutCorner};
        if (margin > 0) {
            besides.push_back(shadow);
        }
        const std::size_t half = static_cast<std::size_t>(home.width() * home.height() / 2);
        const auto shows = [&](std::uint32_t rgb) {
            return test::pumpUntil([&] { return test::captureWindow(bar).count(rgb) > half; },
                                   kLimit);
        };
        EXPECT_TRUE(shows(kReplayBarBackground));
        test::keepPicture(bar, layered ? L"replay-bar-layered" : L"replay-bar-region");
        for (LPARAM beside : besides) {
            SendMessageW(bar, WM_MOUSEMOVE, 0, beside);
            EXPECT_TRUE(shows(kReplayBarBackground)) << "no hover beside the pill";
        }
        SendMessageW(bar, WM_MOUSEMOVE, 0, centre);
        EXPECT_TRUE(shows(hover));
        test::keepPicture(bar,
                          layered ? L"replay-bar-layered-hovered" : L"replay-bar-region-hovered");
        SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, centre);
        EXPECT_TRUE(shows(pressed));
        test::keepPicture(bar,
                          layered ? L"replay-bar-layered-pressed" : L"replay-bar-region-pressed");

        // Released on the shadow or a cut corner: no save; right-clicked
        // there: the buffer goes on.
        for (LPARAM beside : besides) {
            SendMessageW(bar, WM_LBUTTONUP, 0, beside);
            SendMessageW(bar, WM_RBUTTONUP, 0, beside);
        }
        EXPECT_TRUE(shows(hover)) << "the press ends with the button";
        const std::size_t before = replays().size();
        EXPECT_FALSE(
            test::pumpUntil([&] { return replays().size() > before || !replay_->runs(); }, 1500));
        SendMessageW(bar, WM_MOUSELEAVE, 0, 0);
        EXPECT_TRUE(shows(kReplayBarBackground));

        // On the pill: a save, then off.
        SendMessageW(bar, WM_LBUTTONUP, 0, centre);
        ASSERT_TRUE(test::pumpUntil([&] { return replays().size() == before + 1; }, kLimit));
        EXPECT_TRUE(test::pumpUntil([this] { return !replay_->takeSavedPath().empty(); }, kLimit));
        SendMessageW(bar, WM_RBUTTONUP, 0, centre);
        ASSERT_TRUE(test::pumpUntil([this] { return !replay_->runs(); }, kLimit));
        EXPECT_FALSE(IsWindow(bar));
    }
}

}  // namespace
}  // namespace zelk
