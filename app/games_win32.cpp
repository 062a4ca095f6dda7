#include <windows.h>

#include "app/app_context.h"
#include "app/controller_win32.h"
#include "app/game_hooks_win32.h"
#include "app/later_hooks.h"
#include "ui/controller_texts.h"
#include "ui/panel_buttons.h"

#include <optional>
#include "engine/capture/game_window_win32.h"
#include "input/game_menu_labels.h"
#include "input/game_wait.h"
#include "input/game_window_facts_win32.h"
#include "ui/unique_menu_win32.h"

// Games: which foreground window is one, the game menu, the wait for the
// chosen window and the recording of the game's monitor.
namespace zelk::hooks {

namespace {

constexpr wchar_t kGameMenuTitle[] = L"Выберите окно игры для записи всего экрана";
constexpr wchar_t kGameMenuHint[] = L"При переходе в другое окно запись сохранится";
constexpr wchar_t kGameMenuEmpty[] = L"Сначала откройте игру";
constexpr wchar_t kGameMenuCancel[] = L"Отмена";
constexpr wchar_t kGameQuestionCaption[] = L"Зелк — запись игры";
constexpr wchar_t kGameQuestion[] =
    L"Записывать при каждом возврате в выбранную игру?\n\nДа — новый ролик при каждом входе. "
    L"Alt + Tab сохраняет его. Чтобы выключить режим, нажмите «Выкл. авто» в «Зелке».\n\n"
    L"Нет — один ролик до переключения окна.\n\nЗаписывается весь монитор, включая "
    L"уведомления. Не вводите пароли во время записи.";

HWND mainWindow() {
    return static_cast<HWND>(app().mainWindow);
}

// A message box that the controller's timers leave alone while it is open.
int modalBox(const wchar_t* text, const wchar_t* caption, UINT type) {
    AppContext& ctx = app();
    const bool wasModal = ctx.modalOpen;
    ctx.modalOpen = true;
    const int answer = MessageBoxW(mainWindow(), text, caption, type);
    ctx.modalOpen = wasModal;
    return answer;
}

GameWaitState loadWait() {
    const AppContext& ctx = app();
    GameWaitState state;
    state.waitWindow = ctx.waitWindow;
    state.waitPid = ctx.waitPid;
    state.waitDeadline = static_cast<std::int64_t>(ctx.waitDeadline);
    state.autoRecord = ctx.autoRecord;
    state.recordGameWindow = ctx.recordGameWindow;
    state.recordGamePid = ctx.recordGamePid;
    state.savedMonitorName = ctx.savedMonitorName;
    return state;
}

void storeWait(const GameWaitState& state) {
    AppContext& ctx = app();
    ctx.waitWindow = state.waitWindow;
    ctx.waitPid = state.waitPid;
    ctx.waitDeadline = static_cast<std::uint64_t>(state.waitDeadline);
    ctx.autoRecord = state.autoRecord;
    ctx.recordGameWindow = state.recordGameWindow;
    ctx.recordGamePid = state.recordGamePid;
    ctx.savedMonitorName = state.savedMonitorName;
}

// The wait's view of the controller. The wait works on its own copy of the
// context's fields, written back before every call that reads the context
// (the recording start, the refresh, a message box with its message loop).
class ControllerGameWaitHost final : public GameWaitHost {
public:
    explicit ControllerGameWaitHost(GameWaitState& state) : state_(state) {}

    std::uint32_t processIdOf(WindowHandle window) override { return windowProcessId(window); }
    bool gameActive(WindowHandle window, std::uint32_t pid) override {
        Win32WindowQueries windows;
        return gameWindowInFront(windows, window, pid);
    }
    bool isForeground(WindowHandle window) override {
        return window && GetForegroundWindow() == static_cast<HWND>(window);
    }
    bool idle() override { return app().state == AppState::Idle; }
    bool monitorListEmpty() override { return app().monitors.empty(); }
    int monitorIndexOf(WindowHandle window) override {
        std::vector<MonitorInfo> monitors;
        for (const MonitorEntry& entry : app().monitors) {
            MonitorInfo info;
            info.rect = entry.rect;
            info.deviceName = entry.deviceName;
            monitors.push_back(info);
        }
        return monitorEntryOfWindow(window, monitors);
    }
    int selectedMonitor() override { return static_cast<int>(app().selectedMonitor); }
    void selectMonitor(int index) override {
        if (index >= 0 && static_cast<std::size_t>(index) < app().monitors.size()) {
            app().selectedMonitor = static_cast<std::size_t>(index);
        }
    }
    std::wstring monitorDeviceName(int index) override {
        const auto& monitors = app().monitors;
        return index >= 0 && static_cast<std::size_t>(index) < monitors.size()
                   ? monitors[index].deviceName
                   : std::wstring();
    }
    int monitorNamed(const std::wstring& deviceName) override {
        const auto& monitors = app().monitors;
        for (std::size_t i = 0; i < monitors.size(); ++i) {
            if (monitors[i].deviceName == deviceName) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    void startRecording() override {
        storeWait(state_);
        zelk::startRecording();
        state_ = loadWait();
    }
    void refresh() override {
        storeWait(state_);
        refreshUi();
        state_ = loadWait();
    }
    void showInformation(const std::wstring& text) override {
        storeWait(state_);
        modalBox(text.c_str(), kAppTitle, MB_OK | MB_ICONINFORMATION);
        state_ = loadWait();
    }
    void showWarning(const std::wstring& text) override {
        storeWait(state_);
        modalBox(text.c_str(), kAppTitle, MB_OK | MB_ICONWARNING);
        state_ = loadWait();
    }

private:
    GameWaitState& state_;
};

// The menu of windows to record; the chosen entry, or nothing.
std::optional<GameMenuEntry> chooseGameWindow() {
    AppContext& ctx = app();
    const std::vector<GameMenuEntry> entries =
        gameMenuEntries(enumerateMenuWindows(GetCurrentProcessId()), GetCurrentProcessId());
    const UniqueMenu menu(CreatePopupMenu());
    if (!menu) {
        return std::nullopt;
    }
    AppendMenuW(menu.get(), MF_STRING | MF_GRAYED, 0, kGameMenuTitle);
    AppendMenuW(menu.get(), MF_STRING | MF_GRAYED, 0, kGameMenuHint);
    AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        AppendMenuW(menu.get(), MF_STRING, i + 1, entries[i].label.c_str());
    }
    if (entries.empty()) {
        AppendMenuW(menu.get(), MF_STRING | MF_GRAYED, 0, kGameMenuEmpty);
    }
    AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu.get(), MF_STRING, entries.size() + 1, kGameMenuCancel);
    RECT place{};
    GetWindowRect(GetDlgItem(mainWindow(), controlId(PanelButton::Game)), &place);
    // A popup menu of a window that is not in front would not close when the
    // user clicks elsewhere.
    SetForegroundWindow(mainWindow());
    ctx.modalOpen = true;
    const int chosen = static_cast<int>(
        TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_BOTTOMALIGN | TPM_RIGHTALIGN, place.right,
                       place.top, 0, mainWindow(), nullptr));
    ctx.modalOpen = false;
    if (chosen < 1 || static_cast<std::size_t>(chosen) > entries.size()) {
        return std::nullopt;
    }
    return entries[static_cast<std::size_t>(chosen) - 1];
}

bool stillIdle() {
    const AppContext& ctx = app();
    return ctx.state == AppState::Idle && !ctx.exiting;
}

}  // namespace

std::uint32_t windowProcessId(WindowHandle window) {
    HWND hwnd = static_cast<HWND>(window);
    DWORD pid = 0;
    if (hwnd && IsWindow(hwnd)) {
        GetWindowThreadProcessId(hwnd, &pid);
    }
    return pid;
}

GameRecognizer& gameRecognizer() {
    static GameRecognizer recognizer(GetCurrentProcessId());
    return recognizer;
}

WindowHandle findGameWindow(bool allowFullScreenTest) {
    return findGameWindowWith(false, allowFullScreenTest);
}

WindowHandle findGameWindowWith(bool anyWindow, bool allowFullScreenTest) {
    Win32GameWindowFacts facts;
    return gameRecognizer().findGameWindow(facts, static_cast<std::int64_t>(GetTickCount64()),
                                           {anyWindow, allowFullScreenTest});
}

bool startGameRecording(WindowHandle window, bool asWait) {
    GameWaitState state = loadWait();
    ControllerGameWaitHost host(state);
    const bool attempted = zelk::startGameRecording(state, host, window, asWait);
    storeWait(state);
    return attempted;
}

void stepGameWait() {
    const AppContext& ctx = app();
    GameWaitState state = loadWait();
    ControllerGameWaitHost host(state);
    pollGameWait(state, host, static_cast<std::int64_t>(GetTickCount64()), ctx.exiting,
                 ctx.modalOpen);
    storeWait(state);
}

void openGameMenu() {
    AppContext& ctx = app();
    if (ctx.gameWait()) {
        GameWaitState state = loadWait();
        cancelGameWait(state);
        storeWait(state);
        refreshUi();
        return;
    }
    const std::optional<GameMenuEntry> entry = chooseGameWindow();
    if (!entry || !stillIdle()) {
        return;
    }
    HWND game = static_cast<HWND>(entry->window);
    if (windowProcessId(game) != entry->pid) {
        modalBox(kGameWindowClosedMessage, kAppTitle, MB_OK | MB_ICONWARNING);
        return;
    }
    const int answer = modalBox(kGameQuestion, kGameQuestionCaption,
                                MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
    if ((answer != IDYES && answer != IDNO) || !stillIdle()) {
        return;
    }
    GameWaitState state = loadWait();
    armGameWait(state, game, entry->pid, answer == IDYES,
                static_cast<std::int64_t>(GetTickCount64()));
    storeWait(state);
    ctx.menuGameWindow = game;
    ctx.menuGamePid = entry->pid;
    gameRecognizer().setMenuGame(game, entry->pid);
    refreshUi();
    if (IsIconic(game)) {
        ShowWindowAsync(game, SW_RESTORE);
    }
    SetForegroundWindow(game);
}

void restoreMonitorSelection() {
    GameWaitState state = loadWait();
    ControllerGameWaitHost host(state);
    zelk::restoreMonitorSelection(state, host);
    storeWait(state);
}

void forgetGameWindow() {
    AppContext& ctx = app();
    restoreMonitorSelection();
    ctx.menuGameWindow = nullptr;
    ctx.menuGamePid = 0;
    gameRecognizer().setMenuGame(nullptr, 0);
}

}  // namespace zelk::hooks
