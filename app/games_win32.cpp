/*
 * Lets the user pick a game window from a menu, waits for it to come to the front and records the
 * monitor it is on. openMenu() arms the wait, stepWait() polls it, and recordingEnded() closes the
 * round. These steps share wait_, while the rules of the wait are free functions that reach the
 * controller and the window system through a WaitHost. The recogniser is kept between calls, and
 * openMenu() tells it which game was chosen.
 */
#include "app/games_win32.h"

#include <optional>

#include "engine/capture/game_window_win32.h"
#include "input/game_menu_labels.h"
#include "input/game_window_facts_win32.h"
#include "ui/controller_texts.h"
#include "ui/panel_buttons.h"
#include "ui/popup_menu_win32.h"

namespace zelk {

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

}  // namespace

std::uint32_t windowProcessId(WindowHandle window) {
    HWND hwnd = static_cast<HWND>(window);
    DWORD pid = 0;
    if (hwnd && IsWindow(hwnd)) {
        GetWindowThreadProcessId(hwnd, &pid);
    }
    return pid;
}

// The wait's view of the controller and the window system.
class Games::WaitHost final : public GameWaitHost {
public:
    // Holds references and no state of its own; the methods below make one on the stack for a
    // single call, so it must not be stored beyond the life of its Games.
    explicit WaitHost(Games& games) : games_(games), host_(games.host_) {}

    std::uint32_t processIdOf(WindowHandle window) override { return windowProcessId(window); }
    bool gameActive(WindowHandle window, std::uint32_t pid) override {
        Win32WindowQueries windows;
        return gameWindowInFront(windows, window, pid);
    }
    bool isForeground(WindowHandle window) override {
        return window && GetForegroundWindow() == static_cast<HWND>(window);
    }
    bool idle() override { return host_.flags().state == AppState::Idle; }
    bool monitorListEmpty() override { return host_.monitors().empty(); }
    // The copy keeps the order of host_.monitors(), so the index found in it can be used on the
    // host's list as well.
    int monitorIndexOf(WindowHandle window) override {
        std::vector<MonitorInfo> monitors;
        for (const MonitorEntry& entry : host_.monitors()) {
            MonitorInfo info;
            info.rect = entry.rect;
            info.deviceName = entry.deviceName;
            monitors.push_back(info);
        }
        return monitorEntryOfWindow(window, monitors);
    }
    int selectedMonitor() override { return static_cast<int>(host_.selectedMonitor()); }
    // An index outside the list, such as the -1 that monitorNamed() gives for an unknown name,
    // leaves the selection as it is.
    void selectMonitor(int index) override {
        if (index >= 0 && static_cast<std::size_t>(index) < host_.monitors().size()) {
            host_.selectMonitor(static_cast<std::size_t>(index));
        }
    }
    std::wstring monitorDeviceName(int index) override {
        const auto& monitors = host_.monitors();
        return index >= 0 && static_cast<std::size_t>(index) < monitors.size()
                   ? monitors[index].deviceName
                   : std::wstring();
    }
    // An index fits just the list it was taken from; the device name finds the same monitor again
    // after the list has changed.
    int monitorNamed(const std::wstring& deviceName) override {
        const auto& monitors = host_.monitors();
        for (std::size_t i = 0; i < monitors.size(); ++i) {
            if (monitors[i].deviceName == deviceName) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    void startRecording() override { host_.startRecording(); }
    void refresh() override { host_.refreshUi(); }
    void showInformation(const std::wstring& text) override {
        games_.modalBox(text.c_str(), kAppTitle, MB_OK | MB_ICONINFORMATION);
    }
    void showWarning(const std::wstring& text) override {
        games_.modalBox(text.c_str(), kAppTitle, MB_OK | MB_ICONWARNING);
    }

private:
    Games& games_;
    GamesHost& host_;
};

Games::Games(HWND mainWindow, GamesHost& host)
    : window_(mainWindow), host_(host), recognizer_(GetCurrentProcessId()) {}

// A message box that the controller's timers leave alone while it is open.
int Games::modalBox(const wchar_t* text, const wchar_t* caption, UINT type) {
    // The earlier value is put back instead of a plain false, so a box shown while something else
    // is modal does not end that modal state.
    const bool wasModal = host_.flags().modalOpen;
    host_.setModal(true);
    const int answer = MessageBoxW(window_, text, caption, type);
    host_.setModal(wasModal);
    return answer;
}

// Menus and message boxes run their own message loop, so a recording or the exit may have begun
// while one was open. openMenu() asks this again after each of them before it goes on.
bool Games::stillIdle() {
    const ControllerFlags flags = host_.flags();
    return flags.state == AppState::Idle && !flags.exiting;
}

void Games::cancelWait() {
    cancelGameWait(wait_);
}

WindowHandle Games::findGameWindow(bool allowFullScreenTest) {
    return findGameWindowWith(false, allowFullScreenTest);
}

WindowHandle Games::findGameWindowWith(bool anyWindow, bool allowFullScreenTest) {
    Win32GameWindowFacts facts;
    return recognizer_.findGameWindow(facts, static_cast<std::int64_t>(GetTickCount64()),
                                      {anyWindow, allowFullScreenTest});
}

bool Games::startGameRecording(WindowHandle window, bool asWait) {
    WaitHost host(*this);
    // The zelk:: is needed: inside the class the plain name would find this method instead of the
    // free function.
    return zelk::startGameRecording(wait_, host, window, asWait);
}

void Games::stepWait() {
    // The exit and modal flags are handed over with the step, so the wait's own rules decide what
    // an open box or menu means for it.
    const ControllerFlags flags = host_.flags();
    WaitHost host(*this);
    pollGameWait(wait_, host, static_cast<std::int64_t>(GetTickCount64()), flags.exiting,
                 flags.modalOpen);
}

// Ids tie the menu to the list: entry i gets id i + 1, and the lines that cannot be chosen get 0.
// With two windows the ids are 1 and 2 and the cancel line is 3; with none, the cancel line is 1.
// chooseGameWindow() relies on this numbering.
std::vector<PopupMenuItem> gameMenuItems(const std::vector<GameMenuEntry>& entries) {
    const auto line = [](int id, const std::wstring& text, bool enabled) {
        PopupMenuItem item;
        item.id = id;
        item.text = text;
        item.enabled = enabled;
        return item;
    };
    PopupMenuItem separator;
    separator.separator = true;
    const auto titleLine = [&line](const std::wstring& text, MenuTitle title) {
        PopupMenuItem item = line(0, text, false);
        item.title = title;
        return item;
    };
    std::vector<PopupMenuItem> items = {titleLine(kGameMenuTitle, MenuTitle::Heading),
                                        titleLine(kGameMenuHint, MenuTitle::Note), separator};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        items.push_back(line(static_cast<int>(i + 1), entries[i].label, true));
    }
    if (entries.empty()) {
        items.push_back(line(0, kGameMenuEmpty, false));
    }
    items.push_back(separator);
    items.push_back(line(static_cast<int>(entries.size() + 1), kGameMenuCancel, true));
    return items;
}

namespace {

// The menu of windows to record; the chosen entry, or nothing.
std::optional<GameMenuEntry> chooseGameWindow(HWND window, GamesHost& host) {
    // The list is taken once and kept until the menu closes, so the chosen id is looked up in the
    // same entries that the menu was built from.
    const std::vector<GameMenuEntry> entries =
        gameMenuEntries(enumerateMenuWindows(GetCurrentProcessId()), GetCurrentProcessId());
    PopupMenu menu = PopupMenu::build(gameMenuItems(entries), host.menuLook());
    if (!menu) {
        return std::nullopt;
    }
    RECT place{};
    GetWindowRect(GetDlgItem(window, controlId(PanelButton::Game)), &place);
    // A popup menu of a window that is not in front would not close when the
    // user clicks elsewhere.
    SetForegroundWindow(window);
    host.setModal(true);
    // The bottom right corner of the menu is put on the top right corner of the game button, so it
    // opens upwards and to the left.
    const int chosen = menu.track(window, TPM_BOTTOMALIGN | TPM_RIGHTALIGN, place.right, place.top);
    host.setModal(false);
    // An id from 1 to the entry count names a window. With two entries, 3 is the cancel line and
    // gives nothing, as does a value below 1.
    if (chosen < 1 || static_cast<std::size_t>(chosen) > entries.size()) {
        return std::nullopt;
    }
    return entries[static_cast<std::size_t>(chosen) - 1];
}

}  // namespace

// While a wait is on, a press ends it and shows no menu. Otherwise the choice passes through the
// menu, a check of the window and the question about the mode; leaving at any of these keeps wait_
// untouched.
void Games::openMenu() {
    if (waiting()) {
        cancelGameWait(wait_);
        host_.refreshUi();
        return;
    }
    const std::optional<GameMenuEntry> entry = chooseGameWindow(window_, host_);
    if (!entry || !stillIdle()) {
        return;
    }
    HWND game = static_cast<HWND>(entry->window);
    // The window may have closed while the menu was open, and Windows may reuse its handle for
    // another process. Comparing process ids catches both cases, as a window that is gone gives 0.
    if (windowProcessId(game) != entry->pid) {
        modalBox(kGameWindowClosedMessage, kAppTitle, MB_OK | MB_ICONWARNING);
        return;
    }
    // The second button is the default, so Enter picks No, the single clip. Cancel, or closing the
    // box, arms nothing.
    const int answer = modalBox(kGameQuestion, kGameQuestionCaption,
                                MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
    if ((answer != IDYES && answer != IDNO) || !stillIdle()) {
        return;
    }
    armGameWait(wait_, game, entry->pid, answer == IDYES,
                static_cast<std::int64_t>(GetTickCount64()));
    recognizer_.setMenuGame(game, entry->pid);
    host_.refreshUi();
    if (IsIconic(game)) {
        // The asynchronous call does not wait for the game's thread, so a game that hangs cannot
        // block this one.
        ShowWindowAsync(game, SW_RESTORE);
    }
    SetForegroundWindow(game);
}

void Games::recordingEnded(bool exiting, bool failed, bool saved) {
    WaitHost host(*this);
    gameRecordingEnded(wait_, host, exiting, failed, saved);
    // The recorded game is cleared after gameRecordingEnded(), which works on the same wait_ and
    // can still see which game it was. From here recordGameWindow() answers null, as for a plain
    // recording.
    wait_.recordGameWindow = nullptr;
    wait_.recordGamePid = 0;
}

void Games::forgetGameWindow() {
    WaitHost host(*this);
    restoreMonitorSelection(wait_, host);
    recognizer_.setMenuGame(nullptr, 0);
}

}  // namespace zelk
