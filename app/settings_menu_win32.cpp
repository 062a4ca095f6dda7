/*
 * Opens the panel's settings menu and carries out the command picked from it. SettingsMenu::show()
 * builds the entries from the live settings, tracks the menu, then hands the chosen command to
 * applySettingsCommand together with a SettingsMenuWin32. That object lives for one command and
 * gives it message boxes, file dialogs and the picture store, and passes overlay and key thread
 * requests on to the host. The modal flag is raised before the menu and lowered after the command.
 */
#include "app/settings_menu_win32.h"

#include <commdlg.h>
#include <shellapi.h>
#include <shlwapi.h>

#include "encoders/ffmpeg_process.h"
#include "ui/background_picture_win32.h"
#include "ui/controller_texts.h"
#include "ui/panel_buttons.h"
#include "ui/popup_menu_win32.h"

namespace zelk {

namespace {

// Cancelling and a dialog error both give nullopt, so the caller can't tell them apart. A path
// that does not fit the 260 characters, ending zero included, is such an error.
std::optional<std::wstring> openFileName(HWND owner, const wchar_t* filterName,
                                         const wchar_t* pattern, DWORD flags) {
    // The dialog reads the filter as name, zero, pattern, zero, so the zeros are appended as
    // characters of the string.
    std::wstring filter = filterName;
    filter += L'\0';
    filter += pattern;
    filter += L'\0';
    // The zeroed buffer also means that the dialog opens with no file name filled in.
    wchar_t path[260] = {};
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.c_str();  // ends in two zeros with the string's own
    dialog.lpstrFile = path;
    dialog.nMaxFile = 260;
    dialog.Flags = flags;
    if (!GetOpenFileNameW(&dialog)) {
        return std::nullopt;
    }
    return std::wstring(path);
}

}  // namespace

void SettingsMenuWin32::inform(const std::wstring& text) {
    MessageBoxW(owner_, text.c_str(), kAppTitle, MB_OK | MB_ICONINFORMATION);
}

void SettingsMenuWin32::warn(const std::wstring& text) {
    MessageBoxW(owner_, text.c_str(), kAppTitle, MB_OK | MB_ICONWARNING);
}

bool SettingsMenuWin32::confirm(const std::wstring& text) {
    // Closing the box or pressing Esc counts as Cancel and gives false.
    return MessageBoxW(owner_, text.c_str(), kAppTitle, MB_ICONINFORMATION | MB_OKCANCEL) == IDOK;
}

std::optional<std::wstring> SettingsMenuWin32::choosePictureFile() {
    return openFileName(owner_, kPictureFilterName, kPictureFilterPattern,
                        OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR);
}

std::optional<std::wstring> SettingsMenuWin32::chooseFfmpegFile() {
    return openFileName(owner_, kFfmpegFilterName, kFfmpegFilterPattern,
                        OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR);
}

bool SettingsMenuWin32::isUncPath(const std::wstring& path) {
    return PathIsUNCW(path.c_str()) != FALSE;
}

bool SettingsMenuWin32::usePicture(const std::wstring& path) {
    return chooseBackgroundPicture(owner_, picture_, store_, path);
}

void SettingsMenuWin32::removePicture() {
    removeBackgroundPicture(picture_, store_);
}

bool SettingsMenuWin32::testNvenc(const std::wstring& ffmpeg) {
    FfmpegProcess process;
    return runNvencTest(process, ffmpeg);
}

void SettingsMenuWin32::applyTheme(bool dark) {
    applyFrameTheme(owner_, dark);
}

void SettingsMenuWin32::hideIndicator() {
    host_.hideIndicator();
}

void SettingsMenuWin32::hideNotice() {
    host_.hideNotice();
}

void SettingsMenuWin32::stopGameKeyThread() {
    host_.stopGameKeyThread();
}

void SettingsMenuWin32::invalidateMainWindow() {
    // InvalidateRect with a null window would redraw every window on the screen.
    if (owner_) {
        InvalidateRect(owner_, nullptr, FALSE);
    }
}

void SettingsMenuWin32::openNotificationSettings() {
    ShellExecuteW(owner_, L"open", kNotificationSettings, nullptr, nullptr, SW_SHOW);
}

void SettingsMenu::show() {
    // Never inside another menu or dialog of the program: its end would
    // clear modalOpen while the other one is still open.
    const ControllerFlags flags = host_.flags();
    if (flags.modalOpen || !flags.mainWindowEnabled) {
        return;
    }
    // Both are references into the host, so what the command reads and changes later is the live
    // value, not a copy from before the menu.
    AppSettings& settings = host_.appSettings();
    std::wstring& ffmpegPath = host_.ffmpegPath();
    const bool pictureLoaded = picture_.get(store_, programPath_) != nullptr;
    PopupMenu menu = PopupMenu::build(
        settingsPopupItems(settingsMenuEntries(settings, pictureLoaded, !ffmpegPath.empty())),
        host_.menuLook());
    // Returning here leaves the modal flag untouched, as it is raised only further down.
    if (!menu) {
        return;
    }
    RECT button{};
    GetWindowRect(GetDlgItem(window_, controlId(PanelButton::Settings)), &button);
    host_.setModal(true);
    // The menu's bottom right corner is put on the button's top right corner, so it opens upwards.
    const int chosen =
        menu.track(window_, TPM_BOTTOMALIGN | TPM_RIGHTALIGN, button.right, button.top);
    menu.reset();
    // The menu's loop may have seen a recording start or end.
    SettingsMenuState state{settings, ffmpegPath, store_, host_.replayRuns(),
                            host_.flags().state == AppState::Idle};
    SettingsMenuWin32 platform(window_, picture_, store_, host_);
    applySettingsCommand(static_cast<SettingsCommand>(chosen), state, platform);
    // Lowered only now because the command may open boxes and dialogs, whose message loops could
    // otherwise let a second menu in.
    host_.setModal(false);
    host_.refreshUi();
}

}  // namespace zelk
