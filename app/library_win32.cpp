/*
 * Connects the controller to the recordings library: dialogs run under the host's modal flag with
 * a fresh theme, while the copy and export calls go straight to the library functions. The recent
 * list is a snapshot that changes only when it is rebuilt.
 */
#include "app/library_win32.h"

#include "base/file_system.h"
#include "library/catalogue_disk.h"
#include "settings/app_settings.h"
#include "ui/draw_win32.h"

namespace zelk {

namespace {

// COLORREF keeps red in the low byte, so 0x112233 becomes 0x332211.
COLORREF colour(std::uint32_t rgb) {
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

}  // namespace

// library_ is built from clipboard_, and ui_ from library_, so their declaration order in the
// class must stay.
LibraryActions::LibraryActions(HWND mainWindow, LibraryActionsHost& host, ExportRunner& exports,
                               const ProgramValues& values)
    : host_(host),
      values_(values),
      clipboard_(mainWindow),
      library_(host, clipboard_, exports, platformFileSystem()),
      ui_{library_, mainWindow, GetModuleHandleW(nullptr), {}} {}

LibraryTheme LibraryActions::currentTheme() {
    const bool dark = host_.darkMode();
    const Palette& colours = palette(dark);
    return {colour(colours.card), colour(colours.text), colour(colours.subtext), dark,
            values_.uiScale,      uiFontFamily()};
}

// A request while a modal is open is dropped, not queued. The theme is taken anew each time, so a
// changed colour mode or scale reaches the next dialog.
template <typename Show>
void LibraryActions::runModal(Show show) {
    if (host_.modalOpen()) {
        return;
    }
    ui_.theme = currentTheme();
    host_.setModal(true);
    show();
    host_.setModal(false);
}

void LibraryActions::openGallery() {
    runModal([this] { zelk::openGallery(ui_, values_.recordingsFolder); });
}

void LibraryActions::openOrderNumberDialog(const std::wstring& path) {
    runModal([this, &path] { zelk::openOrderNumberDialog(ui_, path); });
}

void LibraryActions::copyVideo(const std::wstring& path) {
    zelk::copyVideo(library_, path);
}

bool LibraryActions::copyFileToClipboard(const std::wstring& path) {
    return zelk::copyFileToClipboard(clipboard_, library_.memory, path);
}

void LibraryActions::onExportFinished(bool copyToClipboard, bool nvenc) {
    zelk::onExportFinished(library_, copyToClipboard, nvenc);
}

void LibraryActions::rebuildRecentRecordings() {
    recent_ = refreshRecentRecordings(platformCatalogueDisk(), values_.recordingsFolder,
                                      host_.recentFilter());
}

}  // namespace zelk
