#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/local_time.h"
#include "base/text.h"
#include "engine/outputs/recording_files.h"
#include "settings/registry_store_win32.h"
#include "tests/app/zelk_driver_win32.h"
#include "tests/support/avi_reader.h"
#include "tests/support/temp_folder.h"
#include "ui/controller_texts.h"

// The fixture of the tests that start the real Zelk.exe.
namespace zelk {

namespace fs = std::filesystem;
using test::ZelkProcess;

inline constexpr DWORD kLimit = 60'000;

// Each test starts the real program with registry values of its own and a
// recordings folder of its own, and leaves no instance behind.
class ZelkExe : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&gdiplus_, &input, nullptr);
    }
    static void TearDownTestSuite() { Gdiplus::GdiplusShutdown(gdiplus_); }

    void SetUp() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, kRegistryKey);
        RegistryStore store(kRegistryKey);
        store.writeString(L"Videos", folder.path());
        store.writeDword(L"Quality", 3);
        store.writeDword(L"CompatibleCapture", 1);
        store.writeDword(L"Sound", 0);
        ASSERT_EQ(test::mainWindows().size(), 0u) << "an instance of an earlier test still runs";
    }

    void TearDown() override {
        for (HWND window : test::mainWindows()) {
            test::clickButton(window, PanelButton::Exit);
        }
        test::waitUntil([] { return test::mainWindows().empty(); }, kLimit);
    }

    // The main window once its panel exists and shows its texts (the last
    // button is made last, then every text is set).
    HWND waitForWindow() {
        HWND window = nullptr;
        test::waitUntil(
            [&window] {
                window = test::findMainWindow();
                HWND last = window ? test::panelButton(window, PanelButton::Update) : nullptr;
                return last && !test::windowText(last).empty() &&
                       test::windowText(window) == kAppTitle;
            },
            kLimit);
        return window;
    }

    bool waitForTitle(HWND window, const std::function<bool(const std::wstring&)>& wanted,
                      DWORD limit = kLimit) {
        return test::waitUntil([&] { return wanted(test::windowText(window)); }, limit);
    }

    static bool isStatistics(const std::wstring& title) { return title.rfind(L"●  ", 0) == 0; }
    // Two seconds of video, so that the file holds more than the first frame.
    static bool twoSeconds(const std::wstring& title) {
        return isStatistics(title) && title.compare(3, 8, L"00:00:02") >= 0;
    }

    std::vector<std::wstring> dayFolderFiles() {
        std::vector<std::wstring> files;
        const std::filesystem::path day =
            test::toPath(folder.path()) / test::toPath(dayFolderName(localTimeNow()));
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(day, error)) {
            files.push_back(test::fromPath(entry.path()));
        }
        return files;
    }

    // The finished AVIs of today's day folder (no ".avi.partial").
    std::vector<std::wstring> finishedAvis() {
        std::vector<std::wstring> found;
        for (const std::wstring& file : dayFolderFiles()) {
            if (endsWith(file, L".avi")) {
                found.push_back(file);
            }
        }
        return found;
    }

    // The seconds the replay bar shows, -1 for a text that is not the bar's.
    static int bufferedSeconds(HWND bar) {
        const std::wstring text = test::windowText(bar);
        const std::wstring lead = L"●  Буфер  ";
        if (text.rfind(lead, 0) != 0 || text.size() <= lead.size() ||
            !std::iswdigit(text[lead.size()])) {
            return -1;
        }
        return std::stoi(text.substr(lead.size()));
    }

    void expectOnePlayableAvi() {
        const std::vector<std::wstring> files = dayFolderFiles();
        ASSERT_EQ(files.size(), 1u);
        expectPlayableAvi(files[0], L"");
    }

    // A finished 720p AVI of at least a second. With ZELK_KEEP_RECORDING set
    // to a folder a copy stays there (named for the test and `suffix`), for
    // ffprobe on the Linux side.
    void expectPlayableAvi(const std::wstring& file, const std::wstring& suffix) {
        EXPECT_TRUE(endsWith(file, L".avi"));
        const test::AviContents avi = test::readAviContents(test::readFile(file));
        EXPECT_TRUE(avi.valid);
        EXPECT_EQ(avi.width, 1280u);
        EXPECT_EQ(avi.height, 720u);
        EXPECT_GE(avi.frames.size(), 15u);
        EXPECT_GT(avi.indexEntries, 0u) << "the index is written when the file is finished";
        EXPECT_EQ(avi.rate, 15u);
        keepCopy(file, suffix);
    }

    // With ZELK_KEEP_RECORDING set to a folder a copy of the file stays
    // there, named for the test and `suffix`.
    static void keepCopy(const std::wstring& file, const std::wstring& suffix) {
        const wchar_t* keep = _wgetenv(L"ZELK_KEEP_RECORDING");
        if (keep && *keep) {
            const std::wstring name =
                fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
            CopyFileW(file.c_str(), (std::wstring(keep) + L"\\" + name + suffix + L".avi").c_str(),
                      FALSE);
        }
    }

    test::TempFolder folder;
    static inline ULONG_PTR gdiplus_ = 0;
};

}  // namespace zelk
