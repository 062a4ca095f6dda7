#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/controller_flags.h"
#include "app/game_button_win32.h"
#include "app/game_keys_win32.h"
#include "app/games_win32.h"
#include "app/hotkeys_win32.h"
#include "app/indicator_win32.h"
#include "app/library_win32.h"
#include "app/notices_win32.h"
#include "app/program_values.h"
#include "app/quick_panel_win32.h"
#include "app/replay_bar_win32.h"
#include "app/settings_menu_win32.h"
#include "engine/session/session.h"
#include "overlays/tray_menu_model.h"
#include "settings/app_settings.h"
#include "settings/key_value_store.h"
#include "ui/background_picture_win32.h"
#include "ui/controller_texts.h"
#include "ui/panel_model.h"
#include "ui/pointer_state.h"
#include "ui/tooltip_win32.h"
#include "updates/update_poll.h"
#include "zelk_version.h"

namespace zelk {

constexpr wchar_t kMainWindowClass[] = ZELK_WINDOW_CLASS;
// The main window: a caption without a sizing border or a maximise box.
constexpr DWORD kMainWindowStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

// The main window's procedure: the controller the window was created for
// (CreateWindowExW's lpParam) handles its messages.
LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The main window's controller, on the UI thread: the state of the program
// (Idle, Starting, Recording, Stopping), the settings in memory, the monitor
// list and the recording session. It owns the parts of the program, made
// when the main window is created, routes the window's messages to them and
// is each part's host.
class Controller final : private HotkeysHost,
                         private GameKeysHost,
                         private GamesHost,
                         private GameButtonHost,
                         private IndicatorHost,
                         private NoticesHost,
                         private ReplayHost,
                         private LibraryActionsHost,
                         private updates::UpdateHost,
                         private SettingsMenuHost,
                         private QuickPanelHost {
public:
    Controller(ProgramValues& values, KeyValueStore& store);
    ~Controller() override;
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The message loop's rules for a key press in the main window: true when
    // the message was consumed.
    bool handleKeyMessage(const MSG& message);
    // The quick panel's window, whose messages bypass the dialog manager.
    HWND quickPanelWindow() const;
    // The window once created: in the tray with --tray, else on screen.
    void showAtStart(bool tray);
    // A notice of the start (an earlier run's crash report); false when the
    // user keeps notices quiet.
    bool showStartNotice(const std::wstring& title, const std::wstring& text);
    // After the message loop: the worker threads that are left are joined.
    void joinWorkers();

    // The controller's operations (UI thread only).
    void startRecording() override;
    void requestStop() override;
    void showMainWindow() override;
    void refreshUi() override;
    void dispatchKeyAction(int action);
    void exitProgram() override;
    // The update question: interactive from the panel and the tray menu.
    void askForUpdate(bool interactive);

private:
    struct Parts;

    // Message routing (controller_messages_win32.cpp).
    void onTimer(WPARAM timer);
    void onActivate(bool active);
    void onTrayCallback(UINT mouseMessage);
    void onGameButtonClicked(WPARAM game, LPARAM stateAtRelease);
    void onTaskbarCreated();
    bool onCaptureKey(const MSG& message, bool repeat);

    // Life of the window (controller_win32.cpp).
    void onCreate(HWND window, const CREATESTRUCTW& create);
    void onDestroy();
    void onClose();
    BOOL onQueryEndSession();
    void onEndSession(bool ending);
    void onDisplayChange();
    void onDpiChanged(unsigned dpi, const RECT* suggested);
    void tick();
    bool reloadMonitorList();
    std::wstring selectedMonitorName() const;
    void saveProgramSettings();
    HWND button(PanelButton id) const;
    void messageBox(const std::wstring& text, UINT icon, const wchar_t* caption = nullptr);
    bool windowShown() const;

    // Commands (controller_commands_win32.cpp).
    void onCommand(PanelButton id);
    void chooseMonitor(PanelButton id);
    void chooseQuality(PanelButton id);
    void toggleSwitch(PanelButton id);
    void toggleAutostart(PanelButton id);
    void openRecordingsFolder(PanelButton id);
    void chooseFolder(PanelButton id);
    void captureKey(PanelButton id);
    void startOrStop(PanelButton id);
    void gameCommand(PanelButton id);
    void openLastVideo(PanelButton id);
    void exitCommand(PanelButton id);
    void updateCommand(PanelButton id);
    void galleryCommand(PanelButton id);
    void replayCommand(PanelButton id);
    void settingsCommand(PanelButton id);
    void quickPanelCommand(PanelButton id);
    // A popup menu of the items under the button; the chosen index.
    std::optional<std::size_t> popupChoice(PanelButton id, const std::vector<std::wstring>& items,
                                           std::size_t current);
    void showTrayMenu();
    void runTrayChoice(const TrayChoice& choice);
    void endAutoRecord();
    void cancelWait();
    void showAutostartFailure(const std::wstring& message);

    // Recording start and stop (controller_recording_win32.cpp).
    void onRecordingStarted();
    void onSessionEnded();
    void onReplayResult();
    CopyOutcome copyIfAsked(const std::wstring& path);

    // The panel (controller_panel_win32.cpp).
    PanelView panelView() override;
    void createPanelControls(HINSTANCE instance);
    void refreshPanelControls();
    void updateTray();
    void setTitle(const std::wstring& title);
    void startAnimationTimer();
    float switchProgress(PanelButton id) const;
    void animationTick();
    void onPaint(HWND window);
    void onDrawItem(const DRAWITEMSTRUCT& item);
    // A panel button's own messages (window subclass): the pointer over it.
    friend LRESULT CALLBACK panelButtonProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    void panelPointerMoved(PanelButton id, bool left);
    void updatePanelTips(const PanelView& view);
    Gdiplus::Bitmap* currentPicture();

    // The parts' hosts (controller_hosts_win32.cpp).
    ControllerFlags flags() override;
    void setModal(bool open) override;
    AppSettings& appSettings() override;
    bool keysAllowed() override;
    void keyAction(int action) override;
    int inGameKeyAction(const RawKeyEvent& event, std::uint32_t modifiers) override;
    WindowHandle findGameWindow(bool allowFullScreenTest) override;
    GameKeyBindings keyBindings() override;
    const std::vector<MonitorEntry>& monitors() override;
    std::size_t selectedMonitor() override;
    void selectMonitor(std::size_t index) override;
    std::uint64_t indicatorLingerUntil() override;
    WindowHandle buttonTarget(bool anyWindow) override;
    AppState appState() override;
    double stateProgress() override;
    bool microphoneLive() override;
    Rect captureRect() override;
    Rect noticeArea() override;
    std::optional<Rect> lingeringIndicator() override;
    void openOrderNumberDialog(const std::wstring& video) override;
    void copyVideo(const std::wstring& video) override;
    std::optional<Rect> selectedMonitorRect() override;
    std::optional<Rect> indicatorRect() override;
    void showNotice(const std::wstring& title, const std::wstring& text,
                    const std::wstring& video) override;
    void hideNotice() override;
    void hideQuickPanel() override;
    void refreshQuickPanel() override;
    void playSaveCue() override;
    bool idle() override;
    bool exiting() override;
    bool waitingForGame() override;
    std::wstring& lastSavedPath() override;
    LibrarySettings settings() override;
    void showMessage(bool ownedByMainWindow, const std::wstring& text, const std::wstring& caption,
                     MessageIcon icon, bool topmost) override;
    bool modalOpen() override;
    bool darkMode() override;
    MenuLook menuLook() override;
    RecentFilter recentFilter() override;
    std::uint64_t tickCount() override;
    bool autoUpdateCheck() override;
    bool replayOrExportRunning() override;
    bool idleAndFree() override;
    bool gameWaitExists() override;
    void showBox(const std::wstring& text, const std::wstring& caption,
                 updates::BoxIcon icon) override;
    bool askToInstall(const std::wstring& version) override;
    void showUpdateBalloon(const std::wstring& version) override;
    void saveSettings() override;
    bool installUpdate(const updates::Job& job, std::wstring& message) override;
    std::shared_ptr<updates::Job> startUpdateJob(
        const std::optional<updates::UpdateInfo>& info) override;
    std::wstring& ffmpegPath() override;
    bool replayRuns() override;
    void hideIndicator() override;
    void stopGameKeyThread() override;
    Session& session() override;
    const std::vector<RecentRecording>& recentRecordings() override;
    void rebuildRecentRecordings() override;
    void cancelKeyCapture() override;
    void openGallery() override;

    ProgramValues& values_;
    KeyValueStore& store_;
    HWND window_ = nullptr;
    unsigned taskbarCreatedMessage_ = 0;
    std::wstring programPath_;
    std::unique_ptr<Parts> parts_;

    AppState state_ = AppState::Idle;
    bool exiting_ = false;
    bool modalOpen_ = false;
    bool hiddenToTray_ = false;
    bool shutdownBlocked_ = false;
    // The box of a failed replay save is open: later failures are not stacked.
    bool replayFailureShown_ = false;

    AppSettings settings_;
    std::wstring ffmpegPath_;  // the NVENC ffmpeg, in memory only
    std::vector<MonitorEntry> monitors_;
    std::size_t selectedMonitor_ = 0;
    Rect captureRect_;

    Session session_;
    std::thread sessionThread_;
    std::uint64_t recordingStartTime_ = 0;  // UTC FILETIME
    std::uint32_t recordStartTick_ = 0;
    std::uint32_t lastToggleTick_ = 0;
    std::wstring lastSavedPath_;
    std::int64_t lastDurationSeconds_ = 0;

    BackgroundPicture background_;
    // Animations of the panel (GetTickCount values, 0 = none).
    std::uint32_t switchAnimationStart_[4] = {0, 0, 0, 0};  // the four switches
    std::uint32_t stateAnimationStart_ = 0;
    bool animationsEnabled_ = false;
    AppState animatedState_ = AppState::Idle;
    // The panel button under the pointer, and the window's one tooltip.
    PointerState panelPointer_;
    Tooltip panelTips_;
    bool startCuePending_ = false;
};

}  // namespace zelk
