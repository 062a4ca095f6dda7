// The program's replay buffer inside this process: its switch, bar and save
// requests, the start refused without a recordings folder or a monitor, and
// a click that comes while a saved replay still waits to be reported. A
// plain window stands in for the main window; message boxes are answered
// from a second thread.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "app/program_values.h"
#include "app/replay_bar_win32.h"
#include "base/app_messages.h"
#include "base/local_time.h"
#include "base/text.h"
#include "engine/capture/monitors.h"
#include "engine/outputs/recording_files.h"
#include "tests/app/zelk_driver_win32.h"
#include "tests/support/fake_app_hosts_win32.h"
#include "tests/support/temp_folder.h"
#include "ui/controller_texts.h"
#include "ui/panel_model.h"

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

bool saveKeyFree() {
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
    explicit BoxAnswerer(int button)
        : thread_([this, button] {
              while (!done_) {
                  if (HWND box = test::findMessageBox(GetCurrentProcessId())) {
                      {
                          std::lock_guard<std::mutex> lock(lock_);
                          texts_.push_back(test::messageBoxText(box));
                      }
                      SendMessageW(box, WM_COMMAND, button, 0);
                      test::waitUntil([box] { return !IsWindow(box); }, kLimit);
                  }
                  Sleep(20);
              }
          }) {}
    ~BoxAnswerer() {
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
    std::thread thread_;
};

class ReplayBarWiring : public ::testing::Test {
protected:
    void SetUp() override {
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
        replay_ = std::make_unique<ReplayBuffer>(window_, host_, values_);
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(replay_.get()));
    }

    void TearDown() override {
        replay_.reset();
        DestroyWindow(window_);
    }

    std::vector<std::wstring> replays() {
        std::vector<std::wstring> found;
        const std::wstring day = folder_.file(dayFolderName(localTimeNow()));
        WIN32_FIND_DATAW data;
        HANDLE search = FindFirstFileW((day + L"\\*.avi").c_str(), &data);
        if (search == INVALID_HANDLE_VALUE) {
            return found;
        }
        do {
            found.push_back(day + L"\\" + data.cFileName);
        } while (FindNextFileW(search, &data));
        FindClose(search);
        return found;
    }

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

    SendMessageW(bar, WM_LBUTTONUP, 0, 0);
    ASSERT_TRUE(test::pumpUntil([this] { return replays().size() == 1; }, kLimit));
    // Its path has not been taken: neither a click nor the key asks again.
    SendMessageW(bar, WM_LBUTTONUP, 0, 0);
    replay_->requestSave();
    EXPECT_FALSE(test::pumpUntil([this] { return replays().size() > 1; }, 1500));
    const std::vector<std::wstring> first = replays();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(replay_->takeSavedPath(), first[0]);

    // Once it is reported, the next click saves anew.
    SendMessageW(bar, WM_LBUTTONUP, 0, 0);
    ASSERT_TRUE(test::pumpUntil([this] { return replays().size() == 2; }, kLimit));
    EXPECT_TRUE(test::pumpUntil([this] { return !replay_->takeSavedPath().empty(); }, kLimit));
    EXPECT_FALSE(saveKeyFree());

    // The right click goes through the main window and switches off.
    SendMessageW(bar, WM_RBUTTONUP, 0, 0);
    ASSERT_TRUE(test::pumpUntil([this] { return !replay_->runs(); }, kLimit));
    EXPECT_FALSE(IsWindow(bar));
    EXPECT_TRUE(saveKeyFree());
    EXPECT_FALSE(replay_->endedByItself());
    EXPECT_TRUE(replay_->error().empty()) << "a requested stop leaves no message";
}

}  // namespace
}  // namespace zelk
