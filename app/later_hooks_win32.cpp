#include <windows.h>

#include "app/app_context.h"
#include "app/later_hooks.h"
#include "app/controller_win32.h"

// The subsystems built on top of the controller fill these in; until then
// each keeps the behaviour noted beside it.
namespace zelk::hooks {

namespace {

HWND mainWindow() {
    return static_cast<HWND>(app().mainWindow);
}

bool registerKey(int id, std::uint32_t code) {
    return RegisterHotKey(mainWindow(), id, (code >> 8) | MOD_NOREPEAT, code & 0xFF) != 0;
}

}  // namespace

// The Start and Stop keys as stored, without validation or the fallback and
// quick-panel keys.
void registerHotkeys() {
    AppContext& ctx = app();
    ctx.startRegistered = registerKey(101, ctx.startKey);
    ctx.stopRegistered =
        ctx.stopKey == ctx.startKey ? ctx.startRegistered : registerKey(102, ctx.stopKey);
}

void unregisterHotkeys() {
    AppContext& ctx = app();
    UnregisterHotKey(mainWindow(), 103);
    UnregisterHotKey(mainWindow(), 104);
    if (ctx.startRegistered) {
        UnregisterHotKey(mainWindow(), 101);
    }
    if (ctx.stopRegistered && ctx.stopKey != ctx.startKey) {
        UnregisterHotKey(mainWindow(), 102);
    }
    ctx.startRegistered = ctx.stopRegistered = ctx.fallbackRegistered = false;
}

bool registerRawInput() {
    return false;
}
void unregisterRawInput() {}
// A registered Start or Stop key acts directly.
void onHotkey(std::uintptr_t id) {
    if (!app().modalOpen && (id == 101 || id == 102)) {
        dispatchKeyAction(static_cast<int>(id));
    }
}
void onRawInput(std::intptr_t) {}
void pollKeys() {}
void startKeyCapture(int) {}
void cancelKeyCapture() {}
void evaluateCapturedKey(unsigned) {}

std::wstring keyName(std::uint32_t code) {
    if (code == 220) {
        return L"\\";
    }
    return std::to_wstring(code);
}

void updateIndicator() {}
void repaintIndicatorBlink() {}
void hideIndicator() {}
void destroyIndicator() {}

void playStartCue() {}
void playSaveCue() {}
void showNotice(const std::wstring&, const std::wstring&) {}
void hideNotice() {}
void destroyNotice() {}

void showTrayMenu() {}

bool replayRuns() {
    return false;
}
void toggleReplayBuffer() {}
void stopReplayBuffer() {}
void updateReplayBar() {}
std::wstring takeSavedReplayPath() {
    return {};
}
bool replayEndedByItself() {
    return false;
}
std::wstring replayError() {
    return {};
}

void openSettingsMenu() {}
void toggleQuickPanel() {}
void hideQuickPanel() {}
void repaintQuickPanel() {}
void placeQuickPanel() {}
bool quickPanelVisible() {
    return false;
}
WindowHandle quickPanelWindow() {
    return nullptr;
}
void destroyQuickPanel() {}

}  // namespace zelk::hooks
