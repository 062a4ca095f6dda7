#include "app/controller_win32.h"

#include <shlobj.h>
#include <knownfolders.h>
#include <shellapi.h>
#include <shobjidl.h>
#include <wrl/client.h>
#include <mmsystem.h>

#include <functional>
#include <system_error>

#include "app/app_context.h"
#include "app/autostart_win32.h"
#include "app/controller_rules.h"
#include "app/recording_start.h"
#include "base/known_folder_win32.h"
#include "app/later_hooks.h"
#include "overlays/tray_icon_win32.h"
#include "overlays/tray_texts.h"
#include "settings/hotkeys_file.h"
#include "settings/registry_store_win32.h"
#include "ui/background_picture_win32.h"
#include "ui/controller_texts.h"
#include "ui/panel_paint_win32.h"
#include "ui/panel_render_win32.h"
#include "ui/process_values.h"
#include "ui/unique_menu_win32.h"

namespace zelk {

namespace {

constexpr RECT kHeaderRect = {20, 16, 446, 120};

HWND mainWindow() {
    return static_cast<HWND>(app().mainWindow);
}
HWND button(PanelButton id) {
    return GetDlgItem(mainWindow(), controlId(id));
}

Gdiplus::Bitmap* currentPicture() {
    return panelBackground().get(programStore(), app().programPath);
}

bool shutdownBlocked = false;

void messageBox(const std::wstring& text, UINT icon, const wchar_t* caption = kAppTitle) {
    MessageBoxW(mainWindow(), text.c_str(), caption, MB_OK | icon);
}

bool windowShown() {
    return IsWindowVisible(mainWindow()) && !IsIconic(mainWindow());
}

std::uint64_t tick64() {
    return GetTickCount64();
}

void updateTray() {
    AppContext& ctx = app();
    HICON icon = static_cast<HICON>(ctx.state == AppState::Idle ? ctx.idleIcon : ctx.recordingIcon);
    TrayTooltipInputs in;
    in.state = ctx.state;
    in.gameWait = ctx.gameWait();
    in.haveSavedRecording = !ctx.lastSavedPath.empty();
    in.elapsedSeconds = ctx.lastDurationSeconds;
    in.startRegistered = ctx.startRegistered;
    in.stopRegistered = ctx.stopRegistered;
    in.startKeyName = hooks::keyName(ctx.startKey);
    in.stopKeyName = hooks::keyName(ctx.stopKey);
    const std::wstring tip = trayTooltip(in);
    ctx.trayIconPresent = showTrayIcon(mainWindow(), icon, tip, ctx.trayIconPresent);
}

void setTitle(const std::wstring& title) {
    wchar_t current[320];
    GetWindowTextW(mainWindow(), current, 320);
    if (title != current) {
        SetWindowTextW(mainWindow(), title.c_str());
    }
}

void startAnimationTimer() {
    BOOL animate = FALSE;
    SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animate, 0);
    app().animationsEnabled = animate != FALSE;
    if (app().animationsEnabled) {
        SetTimer(mainWindow(), kTimerAnimation, 16, nullptr);
    }
}

// The index of a switch in switchAnimationStart.
int switchIndex(PanelButton id) {
    return controlId(id) - controlId(PanelButton::Sound);
}

float switchProgress(PanelButton id) {
    const AppContext& ctx = app();
    if (!isSwitchButton(id) || !ctx.animationsEnabled ||
        ctx.switchAnimationStart[switchIndex(id)] == 0) {
        return 1.0f;
    }
    return easedProgress(GetTickCount() - ctx.switchAnimationStart[switchIndex(id)],
                         kToggleAnimationMs);
}

void animationTick() {
    AppContext& ctx = app();
    const std::uint32_t now = GetTickCount();
    bool running = false;
    for (int i = 0; i < 4; ++i) {
        if (ctx.switchAnimationStart[i] == 0) {
            continue;
        }
        InvalidateRect(button(static_cast<PanelButton>(controlId(PanelButton::Sound) + i)), nullptr,
                       FALSE);
        if (easedProgress(now - ctx.switchAnimationStart[i], kToggleAnimationMs) >= 1.0f) {
            ctx.switchAnimationStart[i] = 0;
        } else {
            running = true;
        }
    }
    if (ctx.stateAnimationStart != 0) {
        hooks::updateIndicator();
        if (easedProgress(now - ctx.stateAnimationStart, kStateAnimationMs) >= 1.0f) {
            ctx.stateAnimationStart = 0;
        } else {
            running = true;
        }
    }
    if (!running) {
        KillTimer(mainWindow(), kTimerAnimation);
    }
}

void refreshPanelControls() {
    AppContext& ctx = app();
    if (ctx.state == AppState::Starting && !IsWindowVisible(mainWindow()) &&
        !hooks::quickPanelVisible()) {
        return;
    }
    const PanelView view = panelView();
    for (const ButtonPlace& place : panelButtons()) {
        HWND child = button(place.id);
        if (!child) {
            continue;
        }
        const std::wstring text = panelButtonText(view, place.id);
        wchar_t current[320];
        GetWindowTextW(child, current, 320);
        if (text != current) {
            SetWindowTextW(child, text.c_str());
        }
        EnableWindow(child, panelButtonEnabled(view, place.id));
        InvalidateRect(child, nullptr, FALSE);
    }
    const RecordRow row = recordRow(view);
    ShowWindow(button(PanelButton::OpenVideo), row.showOpenVideo ? SW_SHOWNA : SW_HIDE);
    ShowWindow(button(PanelButton::Game), row.showGame ? SW_SHOWNA : SW_HIDE);
    for (const ButtonPlace& place : {row.game, row.record}) {
        SetWindowPos(button(place.id), nullptr, scaled(place.x, uiScale), scaled(place.y, uiScale),
                     scaled(place.width, uiScale), scaled(place.height, uiScale),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    hooks::repaintQuickPanel();
    updateTray();
    InvalidateRect(mainWindow(), nullptr, FALSE);
}

void cancelWait() {
    AppContext& ctx = app();
    ctx.waitWindow = nullptr;
    ctx.waitPid = 0;
    ctx.waitDeadline = 0;
    ctx.autoRecord = false;
}

std::uint64_t utcNow() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

CopyOutcome copyIfAsked(const std::wstring& path) {
    if (!app().settings.autoCopy) {
        return CopyOutcome::NotAsked;
    }
    return hooks::copyFileToClipboard(path) ? CopyOutcome::Copied : CopyOutcome::Failed;
}

void onSessionEnded() {
    AppContext& ctx = app();
    if (!ctx.sessionThreadExists()) {
        return;
    }
    ctx.sessionThread.join();
    Session& session = ctx.session;
    if (ctx.autoRecord && !ctx.exiting && session.message.empty() && !session.path.empty() &&
        ctx.recordGameWindow) {
        DWORD pid = 0;
        GetWindowThreadProcessId(static_cast<HWND>(ctx.recordGameWindow), &pid);
        if (pid != 0 && pid == ctx.recordGamePid) {
            ctx.waitPid = pid;
            ctx.waitDeadline = 0;
            ctx.waitWindow = ctx.recordGameWindow;
        }
    }
    if (!ctx.gameWait()) {
        ctx.autoRecord = false;
    }
    hooks::restoreMonitorSelection();
    ctx.recordGameWindow = nullptr;
    ctx.recordGamePid = 0;
    ctx.lastSavedPath = session.path;
    ctx.lastDurationSeconds = session.duration / 10'000'000;

    SessionEndInputs in;
    in.exiting = ctx.exiting;
    in.failed = !session.message.empty();
    in.saved = !ctx.lastSavedPath.empty();
    in.hiddenToTray = ctx.hiddenToTray;
    in.gameButtonVisible = hooks::gameButtonVisible();
    in.quiet = ctx.settings.quiet;
    in.autoCopy = ctx.settings.autoCopy;
    const SessionEndPlan plan = planSessionEnd(in);
    if (plan.lingerIndicator) {
        ctx.indicatorLingerUntil = tick64() + 1900;
    }
    ctx.state = AppState::Idle;
    refreshUi();
    hooks::refreshQuickPanel(true);

    if (plan.destroyWindow) {
        if (plan.showError) {
            messageBox(session.message, MB_ICONERROR);
        } else if (plan.copyToClipboard) {
            hooks::copyFileToClipboard(ctx.lastSavedPath);
        }
        DestroyWindow(mainWindow());
        return;
    }
    if (plan.showWindow) {
        showMainWindow();
    }
    if (plan.showError) {
        messageBox(session.message, MB_ICONERROR);
        return;
    }
    if (plan.playSaveCue) {
        hooks::playSaveCue();
    }
    if (plan.showNotice) {
        const CopyOutcome copy =
            plan.copyToClipboard ? copyIfAsked(ctx.lastSavedPath) : CopyOutcome::NotAsked;
        hooks::showNotice(kSavedNoticeTitle,
                          savedNoticeText(ctx.lastDurationSeconds, ctx.lastSavedPath, copy),
                          ctx.lastSavedPath);
    }
}

void onReplayResult() {
    AppContext& ctx = app();
    const std::wstring path = hooks::takeSavedReplayPath();
    if (!path.empty()) {
        if (ctx.state == AppState::Idle) {
            ctx.lastSavedPath = path;
        }
        hooks::playSaveCue();
        hooks::showNotice(kReplaySavedTitle, replayNoticeText(path, copyIfAsked(path)), path);
    }
    // A failed save leaves the buffer running; the box waits for the user
    // while the bar keeps saving on a click. Failures of saves asked for
    // while the box is open are the same story and are not stacked up.
    static bool saveFailureShown = false;
    const std::wstring failure = hooks::takeReplaySaveFailure();
    if (!failure.empty() && !saveFailureShown) {
        saveFailureShown = true;
        messageBox(failure + kHintReplayGoesOn, MB_ICONWARNING);
        saveFailureShown = false;
    }
    if (hooks::replayEndedByItself()) {
        hooks::stopReplayBuffer();
        const std::wstring error = hooks::replayError();
        if (!error.empty()) {
            messageBox(error, MB_ICONWARNING, kReplayStoppedCaption);
        }
    }
    refreshUi();
}

void controllerTick() {
    AppContext& ctx = app();
    hooks::updateReplayBar();
    hooks::updateGameKeyThread();
    if (ctx.indicatorLingerUntil != 0 && tick64() >= ctx.indicatorLingerUntil) {
        ctx.indicatorLingerUntil = 0;
        if (ctx.state == AppState::Idle) {
            hooks::updateIndicator();
        }
    }
    if (hooks::updateGameButton()) {
        hooks::updateIndicator();
    }
    if (ctx.gameWait()) {
        hooks::stepGameWait();
        return;
    }
    if (ctx.state == AppState::Idle) {
        hooks::pollUpdate();
        return;
    }
    if (ctx.state != AppState::Recording) {
        return;
    }
    if (ctx.stateAnimationStart == 0) {
        hooks::repaintIndicatorBlink();
    }
    const std::int64_t seconds = ctx.session.duration / 10'000'000;
    if (seconds != ctx.lastDurationSeconds) {
        ctx.lastDurationSeconds = seconds;
        updateTray();
        hooks::repaintQuickPanel();
        setTitle(statisticsLine(seconds, ctx.session.encoder, ctx.session.fps,
                                ctx.session.bytesWritten));
        if (windowShown()) {
            RECT header = {scaled(kHeaderRect.left, uiScale), scaled(kHeaderRect.top, uiScale),
                           scaled(kHeaderRect.right, uiScale), scaled(kHeaderRect.bottom, uiScale)};
            InvalidateRect(mainWindow(), &header, FALSE);
        }
    }
}

void popupChoice(PanelButton id, const std::vector<std::wstring>& items, std::size_t current,
                 const std::function<void(std::size_t)>& choose) {
    AppContext& ctx = app();
    const UniqueMenu menu(CreatePopupMenu());
    if (!menu) {
        return;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        AppendMenuW(menu.get(), MF_STRING | (i == current ? MF_CHECKED : 0), i + 1,
                    items[i].c_str());
    }
    RECT rect;
    GetWindowRect(button(id), &rect);
    ctx.modalOpen = true;
    const int chosen =
        static_cast<int>(TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_RIGHTALIGN, rect.right,
                                        rect.bottom, 0, mainWindow(), nullptr));
    ctx.modalOpen = false;
    if (chosen > 0) {
        choose(static_cast<std::size_t>(chosen - 1));
    }
}

void chooseFolder() {
    using Microsoft::WRL::ComPtr;
    AppContext& ctx = app();
    ComPtr<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&dialog)))) {
        return;
    }
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    dialog->SetTitle(kFolderPickerTitle);
    ComPtr<IShellItem> start;
    if (!recordingsFolder.empty() &&
        SUCCEEDED(
            SHCreateItemFromParsingName(recordingsFolder.c_str(), nullptr, IID_PPV_ARGS(&start)))) {
        dialog->SetFolder(start.Get());
    }
    ctx.modalOpen = true;
    const HRESULT shown = dialog->Show(mainWindow());
    ctx.modalOpen = false;
    ComPtr<IShellItem> result;
    if (FAILED(shown) || FAILED(dialog->GetResult(&result))) {
        return;
    }
    PWSTR path = nullptr;
    if (FAILED(result->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path) {
        return;
    }
    recordingsFolder = path;
    CoTaskMemFree(path);
    if (!programStore().writeString(L"Videos", recordingsFolder)) {
        messageBox(kMessageFolderUntilExit, MB_ICONINFORMATION);
    }
    hooks::refreshQuickPanel(true);
}

void toggleSwitch(PanelButton id) {
    AppContext& ctx = app();
    bool& value = id == PanelButton::Sound        ? ctx.settings.sound
                  : id == PanelButton::Microphone ? ctx.settings.mic
                                                  : ctx.settings.cursor;
    value = !value;
    ctx.switchAnimationStart[switchIndex(id)] = GetTickCount() | 1;
    startAnimationTimer();
}

void onCommand(PanelButton id) {
    AppContext& ctx = app();
    const bool idle = ctx.state == AppState::Idle;
    if (isCardButton(id) || id == PanelButton::Record || id == PanelButton::Game ||
        id == PanelButton::OpenVideo) {
        if (ctx.keyCapture != PanelButton::None) {
            hooks::cancelKeyCapture();
        }
    }
    switch (id) {
        case PanelButton::Monitor:
        case PanelButton::Quality:
        case PanelButton::Sound:
        case PanelButton::Microphone:
        case PanelButton::Cursor:
        case PanelButton::Autostart:
        case PanelButton::OpenFolder:
        case PanelButton::ChangeFolder:
        case PanelButton::OpenVideo:
            if (!idle) {
                return;
            }
            break;
        default:
            break;
    }
    switch (id) {
        case PanelButton::Monitor: {
            std::vector<std::wstring> labels;
            for (const MonitorEntry& entry : ctx.monitors) {
                labels.push_back(entry.label);
            }
            popupChoice(PanelButton::Monitor, labels, ctx.selectedMonitor,
                        [&ctx](std::size_t chosen) { ctx.selectedMonitor = chosen; });
            break;
        }
        case PanelButton::Quality: {
            std::vector<std::wstring> labels;
            for (int q = 0; q < kQualityCount; ++q) {
                labels.push_back(qualityLabel(q));
            }
            popupChoice(
                PanelButton::Quality, labels, static_cast<std::size_t>(ctx.settings.quality),
                [&ctx](std::size_t chosen) { ctx.settings.quality = static_cast<int>(chosen); });
            break;
        }
        case PanelButton::Sound:
        case PanelButton::Microphone:
        case PanelButton::Cursor:
            toggleSwitch(id);
            break;
        case PanelButton::Autostart:
            hooks::toggleAutostart();
            ctx.autostart = hooks::readAutostartState();
            ctx.switchAnimationStart[switchIndex(PanelButton::Autostart)] = GetTickCount() | 1;
            startAnimationTimer();
            break;
        case PanelButton::OpenFolder:
            if (!recordingsFolder.empty()) {
                ShellExecuteW(mainWindow(), L"open", recordingsFolder.c_str(), nullptr, nullptr,
                              SW_SHOWNORMAL);
            }
            break;
        case PanelButton::ChangeFolder:
            chooseFolder();
            break;
        case PanelButton::StartKey:
        case PanelButton::StopKey:
            if (idle) {
                hooks::startKeyCapture(id);
            }
            break;
        case PanelButton::Record:
            if (ctx.state == AppState::Idle) {
                startRecording();
            } else {
                requestStop();
            }
            return;
        case PanelButton::Game:
            if (idle && !ctx.modalOpen && !ctx.exiting) {
                if (ctx.gameWait()) {
                    cancelWait();
                } else {
                    hooks::openGameMenu();
                }
            }
            break;
        case PanelButton::OpenVideo:
            if (!ctx.lastSavedPath.empty()) {
                ShellExecuteW(mainWindow(), L"open", ctx.lastSavedPath.c_str(), nullptr, nullptr,
                              SW_SHOWNORMAL);
            }
            break;
        case PanelButton::Exit:
            exitProgram();
            return;
        case PanelButton::Update:
            askForUpdate(true);
            return;
        case PanelButton::Gallery:
            if (!ctx.modalOpen && idle && !ctx.gameWait()) {
                hooks::openGallery();
            }
            return;
        case PanelButton::Replay:
            hooks::toggleReplayBuffer();
            break;
        case PanelButton::Settings:
            hooks::openSettingsMenu();
            break;
        case PanelButton::QuickPanel:
            hooks::toggleQuickPanel();
            return;
        default:
            return;
    }
    refreshUi();
}

void onClose() {
    AppContext& ctx = app();
    if (ctx.gameWait() && !ctx.autoRecord) {
        cancelWait();
        refreshUi();
    }
    if (ctx.exiting) {
        return;
    }
    if (ctx.keyCapture != PanelButton::None) {
        hooks::cancelKeyCapture();
        refreshUi();
    }
    ctx.hiddenToTray = true;
    updateTray();
    if (ctx.trayIconPresent) {
        ShowWindow(mainWindow(), SW_HIDE);
    } else {
        ShowWindow(mainWindow(), SW_MINIMIZE);
    }
}

void onDisplayChange() {
    AppContext& ctx = app();
    if (hooks::replayRuns()) {
        hooks::stopReplayBuffer();
    }
    hooks::placeQuickPanel();
    const bool found = reloadMonitorList();
    if (ctx.state == AppState::Starting || ctx.state == AppState::Recording) {
        if (found && !ctx.monitors.empty()) {
            ctx.captureRect = ctx.monitors[ctx.selectedMonitor].rect;
            {
                std::lock_guard<std::mutex> lock(ctx.session.monitorLock);
                ctx.session.newMonitorRect = ctx.captureRect;
            }
            ctx.session.monitorChanged = true;
            hooks::hideIndicator();
        } else {
            requestStop();
        }
    }
    refreshUi();
}

void createPanelControls(HINSTANCE instance) {
    for (const ButtonPlace& place : panelButtons()) {
        CreateWindowExW(
            WS_EX_LEFT, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW,
            scaled(place.x, uiScale), scaled(place.y, uiScale), scaled(place.width, uiScale),
            scaled(place.height, uiScale), mainWindow(),
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId(place.id))), instance, nullptr);
    }
    refreshUi();
}

void onCreate(HWND window, const CREATESTRUCTW& create) {
    AppContext& ctx = app();
    ctx.taskbarCreatedMessage = RegisterWindowMessageW(L"TaskbarCreated");
    ctx.idleIcon = LoadIconW(create.hInstance, MAKEINTRESOURCEW(101));
    ctx.recordingIcon = LoadIconW(create.hInstance, MAKEINTRESOURCEW(102));
    ctx.mainWindow = window;

    wchar_t module[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
    if (length >= 1 && length <= 259) {
        ctx.programPath.assign(module, length);
    }
    ctx.shortcutPath = startupShortcutPath();
    ctx.autostart = hooks::readAutostartState();

    const std::wstring localData = knownFolderPath(FOLDERID_LocalAppData, 0);
    if (!localData.empty()) {
        const std::wstring dataFolder = localData + L"\\Zelk";
        if (CreateDirectoryW(dataFolder.c_str(), nullptr) ||
            GetLastError() == ERROR_ALREADY_EXISTS) {
            ctx.hotkeysFile = dataFolder + L"\\" + kHotkeysFileName;
            const StoredHotkeys keys = readHotkeysFile(ctx.hotkeysFile);
            ctx.startKey = keys.start;
            ctx.stopKey = keys.stop;
        }
    }
    hooks::registerHotkeys();
    ctx.rawInputRegistered = hooks::registerRawInput();
    reloadMonitorList();

    KeyValueStore& store = programStore();
    loadSettings(store, ctx.settings);
    bool found = false;
    ctx.selectedMonitor = findMonitor(ctx.monitors, ctx.settings.monitor, found);
    ctx.settings.darkMode = readOnOff(store, L"DarkMode");
    applyFrameTheme(window, ctx.settings.darkMode);
    loadStartupSettings(store, ctx.settings);

    createPanelControls(create.hInstance);
    SetTimer(window, kTimerTick, 100, nullptr);
    ctx.update.nextUpdateCheck = tick64() + 15'000;
    SetTimer(window, kTimerKeyPoll, ctx.rawInputRegistered ? 50 : 16, nullptr);
}

std::wstring selectedMonitorName() {
    const AppContext& ctx = app();
    return ctx.monitors.empty() ? std::wstring() : ctx.monitors[ctx.selectedMonitor].deviceName;
}

void onDestroy() {
    AppContext& ctx = app();
    panelBackground().release();
    hooks::stopReplayBuffer();
    hooks::joinExportThread();
    hooks::stopGameKeyThread();
    hooks::forgetGameWindow();
    hooks::destroyGameButton();
    saveSettings(programStore(), ctx.settings, !ctx.monitors.empty(), selectedMonitorName());
    PlaySoundW(nullptr, nullptr, SND_SYNC);
    hooks::destroyQuickPanel();
    hooks::destroyNotice();
    removeTrayIcon(mainWindow());
    ctx.trayIconPresent = false;
    KillTimer(mainWindow(), kTimerKeyPoll);
    if (ctx.rawInputRegistered) {
        hooks::unregisterRawInput();
    }
    hooks::unregisterHotkeys();
    hooks::destroyIndicator();
    KillTimer(mainWindow(), kTimerTick);
    PostQuitMessage(0);
}

// Log-off, restart or shutdown ends the process without WM_DESTROY: the
// running file is finished here, and the settings written at exit saved.
void onEndSession() {
    AppContext& ctx = app();
    if (ctx.sessionThreadExists()) {
        ctx.autoRecord = false;
        ctx.session.stopRequested = true;
        ctx.sessionThread.join();
    }
    hooks::stopReplayBuffer();
    hooks::joinExportThread();
    saveSettings(programStore(), ctx.settings, !ctx.monitors.empty(), selectedMonitorName());
    removeTrayIcon(mainWindow());
    ctx.trayIconPresent = false;
    if (shutdownBlocked) {
        ShutdownBlockReasonDestroy(mainWindow());
        shutdownBlocked = false;
    }
}

void onPaint(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    const PanelView view = panelView();
    Gdiplus::Bitmap* picture = currentPicture();
    paintBuffered(
        dc, 0, 0, client.right, client.bottom, uiScale,
        [&](Gdiplus::Graphics& g) { paintPanel(g, view, picture); }, &paint.rcPaint);
    EndPaint(window, &paint);
}

void onDrawItem(const DRAWITEMSTRUCT& item) {
    const RECT& r = item.rcItem;
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    RECT placed;
    GetWindowRect(item.hwndItem, &placed);
    MapWindowPoints(nullptr, mainWindow(), reinterpret_cast<POINT*>(&placed), 2);
    const PanelView view = panelView();
    Gdiplus::Bitmap* picture = currentPicture();
    const PanelButton id = static_cast<PanelButton>(item.CtlID);
    const int w = scaled(width / uiScale, 1.0f);
    const int h = scaled(height / uiScale, 1.0f);
    const int originX = scaled(placed.left / uiScale, 1.0f);
    const int originY = scaled(placed.top / uiScale, 1.0f);
    const float progress = switchProgress(id);
    paintBuffered(item.hDC, r.left, r.top, width, height, uiScale, [&](Gdiplus::Graphics& g) {
        drawPanelButton(g, view, picture, id, item.itemState, w, h, originX, originY, progress);
    });
}

}  // namespace

BackgroundPicture& panelBackground() {
    static BackgroundPicture picture;
    return picture;
}

PanelView panelView() {
    const AppContext& ctx = app();
    PanelView v;
    v.state = ctx.state;
    v.exiting = ctx.exiting;
    v.haveSavedRecording = !ctx.lastSavedPath.empty();
    v.lastDurationSeconds = ctx.lastDurationSeconds;
    v.gameWait = ctx.gameWait();
    v.autoRecord = ctx.autoRecord;
    v.recordingGame = ctx.recordGameWindow != nullptr;
    v.keyCapture = ctx.keyCapture;
    v.keyCaptureHint = ctx.keyCaptureHint;
    v.startKeyName = hooks::keyName(ctx.startKey);
    v.stopKeyName = hooks::keyName(ctx.stopKey);
    v.keysEqual = ctx.startKey == ctx.stopKey;
    v.startRegistered = ctx.startRegistered;
    v.stopRegistered = ctx.stopRegistered;
    v.fallbackRegistered = ctx.fallbackRegistered;
    v.quickKeyLabel = ctx.quickKeyLabel;
    v.gameShortcuts = ctx.settings.gameShortcuts;
    v.exclusiveGameKey = ctx.settings.exclusiveGameKey;
    v.eco = ctx.settings.eco;
    v.quality = ctx.settings.quality;
    v.sound = ctx.settings.sound;
    v.mic = ctx.settings.mic;
    v.cursor = ctx.settings.cursor;
    v.autostart = ctx.autostart;
    v.soundMuted = ctx.session.soundMuted;
    v.micMuted = ctx.session.micMuted;
    if (!ctx.monitors.empty()) {
        v.monitorLabel = ctx.monitors[ctx.selectedMonitor].label;
    }
    v.recordingsFolder = recordingsFolder;
    v.replayRuns = hooks::replayRuns();
    v.exportRuns = hooks::exportRuns();
    v.updateJobRuns = hooks::updateJobRuns();
    v.updateDownloading = hooks::updateDownloading();
    v.updateAvailable = hooks::updateAvailable();
    v.dark = ctx.settings.darkMode;
    return v;
}

bool reloadMonitorList() {
    AppContext& ctx = app();
    const std::wstring previous = selectedMonitorName();
    ctx.monitors = monitorEntries(listMonitors());
    bool found = false;
    ctx.selectedMonitor = findMonitor(ctx.monitors, previous, found);
    return found;
}

void refreshUi() {
    AppContext& ctx = app();
    if (ctx.state != ctx.animatedState) {
        ctx.animatedState = ctx.state;
        ctx.stateAnimationStart = GetTickCount() | 1;
        startAnimationTimer();
    }
    refreshPanelControls();
    setTitle(windowTitle({ctx.state, ctx.gameWait(), !ctx.lastSavedPath.empty()},
                         ctx.lastDurationSeconds));
    hooks::updateGameButton();
    hooks::updateIndicator();
    hooks::updateReplayBar();
    updateTray();
    if (ctx.startCuePending && ctx.state == AppState::Recording) {
        ctx.startCuePending = false;
        hooks::playStartCue();
    }
}

void showMainWindow() {
    AppContext& ctx = app();
    ctx.hiddenToTray = false;
    ShowWindow(mainWindow(), SW_RESTORE);
    if (ctx.state == AppState::Starting) {
        refreshUi();
    }
    SetForegroundWindow(mainWindow());
    if (IsWindowEnabled(button(PanelButton::Record))) {
        SetFocus(button(PanelButton::Record));
    }
}

void requestStop() {
    AppContext& ctx = app();
    if (ctx.state != AppState::Starting && ctx.state != AppState::Recording) {
        return;
    }
    ctx.autoRecord = false;
    ctx.state = AppState::Stopping;
    ctx.session.stopRequested = true;
    refreshUi();
}

void startRecording() {
    AppContext& ctx = app();
    if (ctx.gameWait()) {
        cancelWait();
        refreshUi();
        return;
    }
    if (ctx.monitors.empty() || recordingsFolder.empty()) {
        showMainWindow();
        messageBox(kMessageCheckMonitorAndFolder, MB_ICONWARNING);
        return;
    }
    ctx.captureRect = ctx.monitors[ctx.selectedMonitor].rect;
    if (ctx.exiting || ctx.sessionThreadExists() || ctx.state != AppState::Idle) {
        return;
    }
    HWND game = static_cast<HWND>(ctx.recordGameWindow ? ctx.recordGameWindow
                                                       : hooks::findGameWindow(true));
    DWORD gamePid = 0;
    if (game) {
        GetWindowThreadProcessId(game, &gamePid);
    }
    const RecordingTarget target{ctx.captureRect, recordingsFolder, ctx.recordGameWindow,
                                 ctx.recordGamePid, gamePid};
    const Settings settings =
        beginRecording(ctx.session, ctx.settings, ctx.ffmpegPath, target, mainWindow());
    ctx.indicatorLingerUntil = 0;
    const HWND foreground = GetForegroundWindow();
    if (IsIconic(mainWindow()) || !IsWindowVisible(mainWindow()) ||
        (ctx.trayIconPresent && foreground && hooks::findGameWindow(false) == foreground)) {
        ctx.hiddenToTray = true;
    }
    hooks::hideNotice();
    ctx.lastSavedPath.clear();
    ctx.lastDurationSeconds = 0;
    ctx.recordingStartTime = utcNow();
    ctx.state = AppState::Starting;
    if (windowShown()) {
        if (ctx.trayIconPresent) {
            ShowWindow(mainWindow(), SW_HIDE);
            ctx.hiddenToTray = true;
        } else {
            ShowWindow(mainWindow(), SW_MINIMIZE);
        }
    }
    try {
        ctx.sessionThread = std::thread([settings] { app().session.run(settings); });
    } catch (const std::system_error&) {
        ctx.state = AppState::Idle;
        refreshUi();
        showMainWindow();
        messageBox(kMessageCannotStart, MB_ICONERROR);
        return;
    }
    refreshUi();
}

void exitProgram() {
    AppContext& ctx = app();
    if (hooks::exportRuns()) {
        messageBox(kMessageWaitForExport, MB_ICONINFORMATION);
        return;
    }
    if (ctx.exiting) {
        return;
    }
    ctx.exiting = true;
    if (!ctx.sessionThreadExists()) {
        DestroyWindow(mainWindow());
        return;
    }
    requestStop();
    refreshUi();
}

void askForUpdate(bool interactive) {
    hooks::updateQuestion(interactive);
    refreshUi();
}

void saveProgramSettings() {
    AppContext& ctx = app();
    saveSettings(programStore(), ctx.settings, !ctx.monitors.empty(), selectedMonitorName());
}

void dispatchKeyAction(int action) {
    AppContext& ctx = app();
    if (action == kActionQuickPanel && !ctx.gameWait()) {
        hooks::toggleQuickPanel();
        return;
    }
    if (action != 0 && !ctx.gameWait()) {
        hooks::hideQuickPanel();
    }
    KeyActionInputs in;
    in.action = action;
    in.state = ctx.state;
    in.gameWait = ctx.gameWait();
    in.keysDiffer = ctx.startKey != ctx.stopKey;
    HWND game = nullptr;
    if (ctx.state == AppState::Idle && !ctx.gameWait() &&
        (action == kActionStart || action == kActionFallback)) {
        game = static_cast<HWND>(hooks::findGameWindow(false));
        in.gameInForeground = game != nullptr;
    }
    in.now = GetTickCount();
    switch (decideKeyAction(in, ctx.recordStartTick, ctx.lastToggleTick)) {
        case KeyDecision::CancelGameWait:
            cancelWait();
            refreshUi();
            break;
        case KeyDecision::StepGameWait:
            hooks::stepGameWait();
            break;
        case KeyDecision::ToggleQuickPanel:
            hooks::toggleQuickPanel();
            break;
        case KeyDecision::StartRecording:
            startRecording();
            break;
        case KeyDecision::StartGameRecording:
            if (!hooks::startGameRecording(game, false)) {
                MessageBeep(MB_ICONWARNING);
            }
            break;
        case KeyDecision::RequestStop:
            requestStop();
            break;
        case KeyDecision::Nothing:
            break;
    }
}

bool handleKeyMessage(const MSG& message) {
    AppContext& ctx = app();
    // The dialog manager answers Esc with WM_COMMAND IDCANCEL and Enter with
    // IDOK, and IDCANCEL (2) and IDOK (1) are the quality and monitor buttons
    // here: Esc or a held Enter would open their menus.
    const bool dialogKey = message.wParam == VK_ESCAPE || message.wParam == VK_RETURN;
    if ((message.message == WM_KEYDOWN || message.message == WM_CHAR) && dialogKey &&
        ctx.keyCapture == PanelButton::None &&
        (message.hwnd == mainWindow() || GetParent(message.hwnd) == mainWindow()) &&
        (message.wParam == VK_ESCAPE || message.message == WM_CHAR ||
         (message.lParam & (1 << 30)) != 0)) {
        return true;
    }
    const bool keyDown = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
    if (!keyDown) {
        return false;
    }
    const bool repeat = (message.lParam & (1 << 30)) != 0;
    if (ctx.keyCapture != PanelButton::None) {
        const unsigned vk = static_cast<unsigned>(message.wParam);
        if (vk == VK_F4 && GetKeyState(VK_MENU) < 0) {
            hooks::cancelKeyCapture();
            PostMessageW(mainWindow(), WM_CLOSE, 0, 0);
        } else if (repeat) {
            return true;
        } else if (vk == VK_ESCAPE) {
            hooks::cancelKeyCapture();
        } else if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU || vk == VK_LWIN ||
                   vk == VK_RWIN) {
        } else {
            hooks::evaluateCapturedKey(vk);
        }
        refreshUi();
        return true;
    }
    if (message.message != WM_KEYDOWN || message.wParam != VK_RETURN || repeat) {
        return false;
    }
    HWND focus = GetFocus();
    if (focus && GetParent(focus) == mainWindow()) {
        SendMessageW(focus, BM_CLICK, 0, 0);
        return true;
    }
    if (ctx.keyCapture != PanelButton::None) {
        hooks::cancelKeyCapture();
    }
    if (ctx.state != AppState::Idle) {
        requestStop();
    } else {
        startRecording();
    }
    return true;
}

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    AppContext& ctx = app();
    switch (message) {
        case WM_CREATE:
            onCreate(window, *reinterpret_cast<const CREATESTRUCTW*>(lParam));
            return 0;
        case WM_DESTROY:
            onDestroy();
            return 0;
        case WM_CLOSE:
            onClose();
            return 0;
        case WM_QUERYENDSESSION:
            if (ctx.sessionThreadExists() && !shutdownBlocked) {
                shutdownBlocked = ShutdownBlockReasonCreate(window, kShutdownBlockReason) != FALSE;
            }
            return TRUE;
        case WM_ENDSESSION:
            if (wParam) {
                onEndSession();
            } else if (shutdownBlocked) {
                ShutdownBlockReasonDestroy(window);
                shutdownBlocked = false;
            }
            return 0;
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE) {
                const bool present = hooks::readAutostartState();
                if (button(PanelButton::Autostart) && present != ctx.autostart) {
                    ctx.autostart = present;
                    refreshUi();
                }
            } else if (ctx.keyCapture != PanelButton::None) {
                hooks::cancelKeyCapture();
                refreshUi();
            }
            break;
        case WM_DISPLAYCHANGE:
            onDisplayChange();
            break;
        case WM_TIMER:
            if (wParam == kTimerTick) {
                controllerTick();
            } else if (wParam == kTimerKeyPoll) {
                hooks::pollKeys();
            } else if (wParam == kTimerAnimation) {
                animationTick();
            }
            return 0;
        case WM_COMMAND:
            if (HIWORD(wParam) == BN_CLICKED && lParam != 0) {
                onCommand(static_cast<PanelButton>(LOWORD(wParam)));
            }
            return 0;
        case WM_HOTKEY:
            hooks::onHotkey(wParam, lParam);
            return 0;
        case WM_INPUT:
            hooks::onRawInput(lParam);
            break;
        case WM_SIZE:
            if (wParam == SIZE_MINIMIZED) {
                panelBackground().release();
            }
            break;
        case WM_SHOWWINDOW:
            if (!wParam) {
                panelBackground().release();
            }
            break;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            onPaint(window);
            return 0;
        case WM_DRAWITEM: {
            const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item.CtlType == ODT_BUTTON) {
                onDrawItem(item);
                return TRUE;
            }
            break;
        }
        case kMessageRecordingStarted:
            if (ctx.state == AppState::Starting) {
                ctx.state = afterFirstFrame(ctx.state);
                ctx.recordStartTick = ctx.lastToggleTick = GetTickCount();
                ctx.startCuePending = true;
                refreshUi();
            }
            return 0;
        case kMessageSessionEnded:
            onSessionEnded();
            return 0;
        case kMessageIndicatorStop:
            requestStop();
            return 0;
        case kMessageTrayCallback:
            if (!ctx.exiting) {
                if (LOWORD(lParam) == WM_LBUTTONUP) {
                    showMainWindow();
                } else if (LOWORD(lParam) == WM_RBUTTONUP) {
                    hooks::showTrayMenu();
                }
            }
            return 0;
        case kMessageShowWindow:
            if (!ctx.exiting) {
                showMainWindow();
            }
            return 0;
        case kMessageGameKeys:
            hooks::onGameKeyEvents();
            return 0;
        case kMessageGameButton: {
            HWND game = reinterpret_cast<HWND>(wParam);
            if (hooks::gameButtonAccepts(game) && lParam == static_cast<LPARAM>(ctx.state)) {
                if (ctx.state == AppState::Idle) {
                    if (ctx.trayIconPresent) {
                        ctx.hiddenToTray = true;
                    }
                    if (!hooks::startGameRecording(game, false)) {
                        MessageBeep(MB_ICONWARNING);
                    }
                } else if (ctx.state == AppState::Recording) {
                    requestStop();
                }
            }
            return 0;
        }
        case kMessageReplayResult:
            onReplayResult();
            return 0;
        case kMessageExportFinished:
            hooks::onExportFinished(wParam != 0, lParam != 0);
            return 0;
        case kMessageReplayBarClosed:
            hooks::stopReplayBuffer();
            refreshUi();
            return 0;
        default:
            if (ctx.taskbarCreatedMessage != 0 && message == ctx.taskbarCreatedMessage) {
                ctx.trayIconPresent = false;
                updateTray();
                if (!ctx.trayIconPresent && !IsWindowVisible(window)) {
                    ShowWindow(window, SW_SHOWMINNOACTIVE);
                }
                return 0;
            }
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace zelk
