#include "app/library_win32.h"

#include <windows.h>

#include <memory>

#include "app/app_context.h"
#include "app/controller_win32.h"
#include "app/later_hooks.h"
#include "base/app_messages.h"
#include "base/file_system.h"
#include "export/export_job.h"
#include "library/catalogue_disk.h"
#include "library/clipboard_win32.h"
#include "library/export_request.h"
#include "library/library_actions.h"
#include "library/library_ui_win32.h"
#include "settings/app_settings.h"
#include "ui/process_values.h"

// The recordings library and the export job inside the program: the library
// works through the controller's state, and the export thread reports its end
// to the main window.
namespace zelk {

namespace {

HWND mainWindow() {
    return static_cast<HWND>(app().mainWindow);
}

COLORREF colour(std::uint32_t rgb) {
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

UINT iconFlag(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information:
            return MB_ICONINFORMATION;
        case MessageIcon::Error:
            return MB_ICONERROR;
        case MessageIcon::Warning:
            break;
    }
    return MB_ICONWARNING;
}

class ControllerLibraryHost final : public LibraryHost {
public:
    void showNotice(const std::wstring& title, const std::wstring& text,
                    const std::wstring& video) override {
        hooks::showNotice(title, text, video);
    }
    void hideNotice() override { hooks::hideNotice(); }
    void hideQuickPanel() override { hooks::hideQuickPanel(); }
    void refreshUi() override { zelk::refreshUi(); }
    void refreshQuickPanel() override { hooks::refreshQuickPanel(true); }
    void playSaveCue() override { hooks::playSaveCue(); }
    bool idle() override { return app().state == AppState::Idle; }
    bool exiting() override { return app().exiting; }
    bool waitingForGame() override { return app().gameWait(); }
    std::wstring& lastSavedPath() override { return app().lastSavedPath; }
    LibrarySettings settings() override {
        const AppContext& ctx = app();
        return {ctx.settings.autoCompress, ctx.settings.hardware, ctx.ffmpegPath};
    }
    void showMessage(bool ownedByMainWindow, const std::wstring& text, const std::wstring& caption,
                     MessageIcon icon, bool topmost) override {
        MessageBoxW(ownedByMainWindow ? mainWindow() : nullptr, text.c_str(), caption.c_str(),
                    MB_OK | iconFlag(icon) | (topmost ? MB_TOPMOST : 0));
    }
};

// The export thread's body: the job, then its end message to window.
void exportOnThread(HWND window, const ExportRequest& request) {
    const ExportJob job{request.sourcePath,   request.hardware,   request.ffmpegPath,
                        request.startSeconds, request.endSeconds, request.forClipboard};
    runExport(job, [window](bool forClipboard, bool nvencUsed) {
        PostMessageW(window, kMessageExportFinished, forClipboard ? 1 : 0, nvencUsed ? 1 : 0);
    });
}

// Everything the library needs once the main window exists.
struct LibraryWiring {
    explicit LibraryWiring(HWND window)
        : clipboard(window),
          exports([window](const ExportRequest& request) { exportOnThread(window, request); },
                  [] { return takeExportResult(); }),
          library(host, clipboard, exports, platformFileSystem()),
          ui{library, window, GetModuleHandleW(nullptr), {}} {}

    ControllerLibraryHost host;
    Win32Clipboard clipboard;
    ThreadExportRunner exports;
    Library library;
    LibraryUi ui;
};

std::unique_ptr<LibraryWiring>& wiringSlot() {
    static std::unique_ptr<LibraryWiring> slot;
    return slot;
}

// Null until the main window exists.
LibraryWiring* wiring() {
    std::unique_ptr<LibraryWiring>& slot = wiringSlot();
    if (!slot && mainWindow()) {
        slot = std::make_unique<LibraryWiring>(mainWindow());
    }
    return slot.get();
}

std::vector<RecentRecording>& recentList() {
    static std::vector<RecentRecording> recent;
    return recent;
}

LibraryTheme currentTheme() {
    const AppSettings& settings = app().settings;
    const Palette& colours = palette(settings.darkMode);
    return {colour(colours.card),
            colour(colours.text),
            colour(colours.subtext),
            settings.darkMode,
            uiScale,
            uiFontFamily};
}

// Runs a library dialog with the controller's modal flag held, so that hotkeys
// and the panel's commands wait for it.
template <typename Show>
void runModal(Show show) {
    AppContext& ctx = app();
    LibraryWiring* library = wiring();
    if (!library || ctx.modalOpen) {
        return;
    }
    library->ui.theme = currentTheme();
    ctx.modalOpen = true;
    show(*library);
    ctx.modalOpen = false;
}

}  // namespace

namespace hooks {

void openGallery() {
    runModal([](LibraryWiring& library) { zelk::openGallery(library.ui, recordingsFolder); });
}

void openOrderNumberDialog(const std::wstring& path) {
    runModal([&path](LibraryWiring& library) { zelk::openOrderNumberDialog(library.ui, path); });
}

void copyVideo(const std::wstring& path) {
    if (LibraryWiring* library = wiring()) {
        zelk::copyVideo(library->library, path);
    }
}

void rebuildRecentRecordings() {
    const AppContext& ctx = app();
    recentList() =
        refreshRecentRecordings(platformCatalogueDisk(), recordingsFolder,
                                RecentFilter{ctx.state != AppState::Idle, ctx.recordingStartTime});
}

const std::vector<RecentRecording>& recentRecordings() {
    return recentList();
}

bool copyFileToClipboard(const std::wstring& path) {
    LibraryWiring* library = wiring();
    return library && zelk::copyFileToClipboard(library->clipboard, library->library.memory, path);
}

bool exportRuns() {
    const LibraryWiring* library = wiringSlot().get();
    return library && library->exports.held();
}

// The exit path: a running ffmpeg is terminated and the transcoder stops, so
// the join returns at once; the unfinished copy is dropped.
void joinExportThread() {
    LibraryWiring* library = wiringSlot().get();
    if (!library || !library->exports.held()) {
        return;
    }
    cancelExport();
    library->exports.collect();
}

void onExportFinished(bool copyToClipboard, bool nvenc) {
    if (LibraryWiring* library = wiring()) {
        zelk::onExportFinished(library->library, copyToClipboard, nvenc);
    }
}

}  // namespace hooks

}  // namespace zelk
