/*
 * Checks the tray tooltip's wording, its key line and its length limit. Each test takes baseline
 * inputs from keys(), changes the fields it is about and compares the result of trayTooltip with
 * literal text.
 */
#include <gtest/gtest.h>

#include "base/text.h"
#include "overlays/tray_texts.h"

namespace zelk {
namespace {

// One flag registers or drops both keys; a case that needs them to differ overrides a field
// afterwards.
TrayTooltipInputs keys(AppState state, bool registered = true) {
    TrayTooltipInputs in;
    in.state = state;
    in.startRegistered = in.stopRegistered = registered;
    in.startKeyName = in.stopKeyName = L"\\";
    return in;
}

TEST(TrayTooltipTest, StateTimeAndTheKeyToPress) {
    const struct {
        const char* name;
        TrayTooltipInputs in;
        std::wstring tip;
    } cases[] = {
        {"idle, the Start key line", keys(AppState::Idle), L"Зелк — Готов к записи\nСтарт  \\"},
        {"idle without a registered key", keys(AppState::Idle, false), L"Зелк — Готов к записи"},
        {"idle after a save",
         [] {
             TrayTooltipInputs in = keys(AppState::Idle);
             in.haveSavedRecording = true;
             in.startKeyName = L"Ctrl+Alt+R";
             return in;
         }(),
         L"Зелк — Запись сохранена\nСтарт  Ctrl+Alt+R"},
        {"idle waiting for a game",
         [] {
             TrayTooltipInputs in = keys(AppState::Idle);
             // With both flags set, the expected text shows that waiting for a game wins over the
             // saved recording.
             in.gameWait = true;
             in.haveSavedRecording = true;
             return in;
         }(),
         L"Зелк — Жду окно игры\nСтарт  \\"},
        {"starting adds nothing", keys(AppState::Starting), L"Зелк — Подготовка…"},
        {"stopping adds nothing", keys(AppState::Stopping), L"Зелк — Сохранение…"},
        {"recording: time and the Stop key, Start = Stop = 220",
         [] {
             TrayTooltipInputs in = keys(AppState::Recording);
             // 3725 s = 1 h (3600) + 2 min (120) + 5 s, hence 01:02:05.
             in.elapsedSeconds = 3725;
             return in;
         }(),
         L"Зелк — Идёт запись  01:02:05\nСтоп  \\"},
        {"recording with different keys names the Stop key",
         [] {
             TrayTooltipInputs in = keys(AppState::Recording);
             in.startKeyName = L"F9";
             in.stopKeyName = L"F10";
             in.elapsedSeconds = 7;
             return in;
         }(),
         L"Зелк — Идёт запись  00:00:07\nСтоп  F10"},
        {"recording without a registered Stop key",
         [] {
             TrayTooltipInputs in = keys(AppState::Recording);
             // The Start key stays registered, yet no key line is expected: while recording only
             // the Stop key counts.
             in.stopRegistered = false;
             // 360000 / 3600 = 100, so the hours grow to three digits instead of wrapping.
             in.elapsedSeconds = 360000;
             return in;
         }(),
         L"Зелк — Идёт запись  100:00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trayTooltip(c.in), c.tip) << c.name;
    }
}

TEST(TrayTooltipTest, TheLastLineOfATogglingKeyIsStopAndBackslash) {
    TrayTooltipInputs in = keys(AppState::Recording);
    in.elapsedSeconds = 12;
    const std::wstring tip = trayTooltip(in);
    // Without a line break rfind gives npos, and npos + 1 is 0, so the whole tip would be compared
    // and fail.
    const std::wstring lastLine = tip.substr(tip.rfind(L'\n') + 1);
    EXPECT_EQ(lastLine, std::wstring(L"Стоп  ") + L"\\");
}

TEST(TrayTooltipTest, ALongTextIsCutTo127Characters) {
    TrayTooltipInputs in = keys(AppState::Idle);
    in.startKeyName = std::wstring(200, L'W');
    const std::wstring tip = trayTooltip(in);
    EXPECT_EQ(tip.size(), kTrayTooltipLength);
    // The text before the key takes 29 characters, which leaves room for 98 of the 200 letters.
    EXPECT_EQ(tip, (L"Зелк — Готов к записи\nСтарт  " + in.startKeyName).substr(0, 127));

    // A character outside the basic plane is not split in half.
    const std::wstring wide = fromUtf8("\xF0\x9F\x8E\xAE");  // one game controller
    in.startKeyName.clear();
    // Whole characters are appended, so the key name itself never ends in half of one.
    while (in.startKeyName.size() < 200) {
        in.startKeyName += wide;
    }
    const std::wstring cut = trayTooltip(in);
    // back() below needs a non-empty string.
    ASSERT_FALSE(cut.empty());
    EXPECT_LE(cut.size(), kTrayTooltipLength);
    // This range holds the first halves of UTF-16 pairs; ending on one would mean its second half
    // was cut off.
    EXPECT_FALSE(cut.back() >= 0xD800 && cut.back() <= 0xDBFF);
}

}  // namespace
}  // namespace zelk
