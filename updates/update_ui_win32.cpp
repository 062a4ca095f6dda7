/*
 * Shows update texts through Win32 message boxes and a tray balloon. The box functions block until
 * the user closes the box, while the balloon call doesn't wait for the user.
 */
#include "updates/update_ui_win32.h"

#include <shellapi.h>

#include <cwchar>

#include "updates/messages.h"

namespace updates {

namespace {

// Copies text into a fixed field, cut to the field's size with its zero.
template <std::size_t N>
void copyField(wchar_t (&field)[N], const std::wstring& text) {
    const std::size_t length = text.size() < N - 1 ? text.size() : N - 1;
    std::wmemcpy(field, text.data(), length);
    field[length] = L'\0';
}

}  // namespace

bool askToInstallUpdate(HWND owner, const std::wstring& version) {
    // No is the default button, so a stray Enter doesn't accept; a box that fails to open returns
    // 0, which also counts as No.
    return MessageBoxW(owner, installQuestion(version).c_str(), kUpdateCaption,
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

void showUpdateBox(HWND owner, const std::wstring& text, const std::wstring& caption,
                   BoxIcon icon) {
    MessageBoxW(owner, text.c_str(), caption.c_str(),
                icon == BoxIcon::Warning ? MB_ICONWARNING : MB_ICONINFORMATION);
}

bool showUpdateBalloon(HWND window, UINT iconId, const std::wstring& version) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window;
    data.uID = iconId;
    // With NIF_INFO alone, NIM_MODIFY changes just the balloon and leaves the existing icon and
    // its tooltip as they are.
    data.uFlags = NIF_INFO;
    data.dwInfoFlags = NIIF_INFO;
    copyField(data.szInfoTitle, kBalloonTitle);    // at most 63 characters
    copyField(data.szInfo, balloonText(version));  // at most 255 characters
    return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

}  // namespace updates
