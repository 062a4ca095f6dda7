#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "settings/registry_store_win32.h"
#include "tests/app/zelk_driver_win32.h"
#include "tests/app/zelk_exe_fixture_win32.h"
#include "tests/support/avi_reader.h"
#include "ui/controller_texts.h"

namespace zelk {
namespace {

// The real program recording the computer's sound through WASAPI loopback:
// ten seconds from the panel's start button, then the replay buffer saved
// once. Only a Wine whose loopback works runs it (the Wine 10 stage sets
// ZELK_COMPUTER_SOUND=1 and plays a tone into the default output); the
// stage then checks the kept files' sound sample by sample.
class ZelkComputerSound : public ZelkExe {
protected:
    void SetUp() override {
        const wchar_t* sound = _wgetenv(L"ZELK_COMPUTER_SOUND");
        if (!sound || std::wstring(sound) != L"1") {
            GTEST_SKIP() << "no computer sound here (ZELK_COMPUTER_SOUND=1 runs it)";
        }
        ZelkExe::SetUp();
        RegistryStore store(kRegistryKey);
        store.writeDword(L"Sound", 1);
        store.writeDword(L"Mic", 0);
        store.writeDword(L"KeySounds", 0);
        store.writeDword(L"AutoCopy", 0);
    }

    // A finished AVI with 48 kHz stereo sound covering `seconds` at least.
    void expectSound(const std::wstring& file, std::uint32_t seconds, const std::wstring& suffix) {
        const test::AviContents avi = test::readAviContents(test::readFile(file));
        ASSERT_TRUE(avi.valid) << toUtf8(file);
        EXPECT_GT(avi.indexEntries, 0u);
        EXPECT_GE(avi.audioFrames, seconds * 48'000u) << toUtf8(file);
        keepCopy(file, suffix);
    }
};

TEST_F(ZelkComputerSound, RecordsTenSecondsFromThePanelAndSavesTheReplay) {
    ZelkProcess zelk;
    HWND window = waitForWindow();
    ASSERT_TRUE(window);
    test::clickButton(window, 11);
    ASSERT_TRUE(waitForTitle(window, [](const std::wstring& t) {
        return isStatistics(t) && t.compare(3, 8, L"00:00:10") >= 0;
    })) << toUtf8(test::windowText(window));
    test::keepPicture(window, L"e2e-sound-recording");
    test::clickButton(window, 11);
    ASSERT_TRUE(waitForTitle(window, [](const std::wstring& t) { return t == kAppTitle; }));
    ASSERT_EQ(test::findMessageBox(zelk.id()), nullptr) << "the recording ended with a message";
    std::vector<std::wstring> files = finishedAvis();
    ASSERT_EQ(files.size(), 1u);
    const std::wstring recording = files[0];
    expectSound(recording, 9, L"-recording");

    // The buffer: on from the panel, saved once with its key after ten seconds.
    test::clickButton(window, 17);
    HWND box = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] { return (box = test::findMessageBox(zelk.id(), kAppTitle)) != nullptr; }, kLimit));
    EXPECT_EQ(test::messageBoxText(box), kReplayQuestion);
    SendMessageW(box, WM_COMMAND, IDYES, 0);
    HWND bar = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&bar] {
            bar = FindWindowW(L"ZelkReplay", nullptr);
            return bar && IsWindowVisible(bar);
        },
        kLimit));
    ASSERT_TRUE(test::waitUntil([bar] { return bufferedSeconds(bar) >= 10; }, kLimit))
        << toUtf8(test::windowText(bar));
    test::pressKey(VK_F8, {VK_CONTROL, VK_SHIFT});
    ASSERT_TRUE(test::waitUntil([&] { return finishedAvis().size() >= 2; }, kLimit));
    for (const std::wstring& file : finishedAvis()) {
        if (file != recording) {
            expectSound(file, 8, L"-replay");
        }
    }
    test::clickButton(window, 14);
    EXPECT_EQ(zelk.waitExit(kLimit), 0);
}

// The product's default, MP4 at 1080p and 30 frames per second through the
// Media Foundation sink writer, from the panel. What comes out is kept for
// the stage's checks on the host: the finished MP4 ("-recording.mp4"), or
// the message the window showed ("-message.txt") and the backup AVI beside
// the recording ("-backup.avi").
TEST_F(ZelkComputerSound, TheDefaultMp4FromThePanel) {
    RegistryStore(kRegistryKey).writeDword(L"Quality", 0);
    ZelkProcess zelk;
    HWND window = waitForWindow();
    ASSERT_TRUE(window);
    test::clickButton(window, 11);
    HWND box = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            box = test::findMessageBox(zelk.id(), kAppTitle);
            const std::wstring title = test::windowText(window);
            return box || (isStatistics(title) && title.compare(3, 8, L"00:00:05") >= 0);
        },
        kLimit))
        << toUtf8(test::windowText(window));
    const wchar_t* keep = _wgetenv(L"ZELK_KEEP_RECORDING");
    const std::wstring kept = std::wstring(keep ? keep : L"") + L"\\TheDefaultMp4FromThePanel";
    if (!box) {
        test::clickButton(window, 11);
        ASSERT_TRUE(test::waitUntil(
            [&] {
                box = test::findMessageBox(zelk.id(), kAppTitle);
                return box || test::windowText(window) == kAppTitle;
            },
            kLimit));
    }
    std::wstring mp4;
    std::wstring backup;
    for (const std::wstring& file : dayFolderFiles()) {
        if (endsWith(file, L".mp4") && !endsWith(file, L".partial.mp4")) {
            mp4 = file;
        } else if (file.find(L" — резерв") != std::wstring::npos) {
            backup = file;
        }
    }
    if (box) {
        const std::wstring message = test::messageBoxText(box);
        EXPECT_FALSE(message.empty());
        EXPECT_FALSE(backup.empty()) << "a failed MP4 keeps its backup";
        if (keep) {
            test::writeFile(kept + L"-message.txt", toUtf8(message));
            CopyFileW(backup.c_str(), (kept + L"-backup.avi").c_str(), FALSE);
        }
        SendMessageW(box, WM_COMMAND, IDOK, 0);
    } else {
        EXPECT_FALSE(mp4.empty());
        EXPECT_TRUE(backup.empty()) << "a saved MP4 leaves no backup behind";
        if (keep) {
            CopyFileW(mp4.c_str(), (kept + L"-recording.mp4").c_str(), FALSE);
        }
    }
    ASSERT_TRUE(
        test::waitUntil([&] { return test::findMessageBox(zelk.id()) == nullptr; }, kLimit));
    test::clickButton(window, 14);
    EXPECT_EQ(zelk.waitExit(kLimit), 0);
}

}  // namespace
}  // namespace zelk
