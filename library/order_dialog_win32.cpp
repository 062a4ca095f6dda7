/*
 * Runs the modal Win32 dialog that edits a recording's order number, and opens files through the
 * shell. openOrderNumberDialog keeps a RenameRequest on its stack and passes its address to the
 * dialog procedure, which stores it in DWLP_USER. OK leads through saveNumber to applyOrderNumber,
 * whose new path travels back in the same request. The skin is held separately, as a window
 * property, from WM_INITDIALOG to WM_DESTROY.
 */
#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include <memory>

#include "library/catalogue.h"
#include "library/dialog_skin_win32.h"
#include "library/library_resources.h"
#include "library/library_ui_win32.h"
#include "library/order_number.h"

namespace zelk {

namespace {

// GetDlgItemTextW reads through 66 units: one more than the field's limit
// shows a pasted overflow instead of cutting it silently.
constexpr int kFieldBufferUnits = 66;

bool saveNumber(HWND dialog, RenameRequest& request) {
    wchar_t buffer[kFieldBufferUnits] = {};
    // A number already in the name may exceed 64 units; its first 65 still reach applyOrderNumber,
    // so it is refused as too long rather than shortened.
    GetDlgItemTextW(dialog, IDC_ORDER_NUMBER_EDIT, buffer, kFieldBufferUnits);
    const OrderResult result = applyOrderNumber(*request.files, request.oldPath, buffer);
    request.newPath = result.newPath;
    if (result.outcome == OrderOutcome::Renamed || result.outcome == OrderOutcome::Unchanged) {
        return true;
    }
    MessageBoxW(dialog, orderMessage(result.outcome), kOrderCaption, MB_ICONWARNING);
    SetFocus(GetDlgItem(dialog, IDC_ORDER_NUMBER_EDIT));
    return false;
}

constexpr const wchar_t* kSkinProperty = L"Zelk.DialogSkin";

DialogSkin* skinOf(HWND dialog) {
    return static_cast<DialogSkin*>(GetPropW(dialog, kSkinProperty));
}

}  // namespace

INT_PTR CALLBACK orderNumberDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // The skin sees a message first and may finish it. The property is absent before WM_INITDIALOG
    // and after WM_DESTROY, so such messages go straight to the switch.
    if (DialogSkin* skin = skinOf(dialog)) {
        INT_PTR result = FALSE;
        if (skin->handle(message, wParam, lParam, result)) {
            return result;
        }
    }
    switch (message) {
        case WM_INITDIALOG: {
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            const auto* request = reinterpret_cast<const RenameRequest*>(lParam);
            auto skin = std::make_unique<DialogSkin>(dialog, request->theme);
            // The property takes ownership only if SetPropW succeeds; otherwise the unique_ptr
            // deletes the skin and the dialog runs without one.
            if (SetPropW(dialog, kSkinProperty, skin.get())) {
                skin.release();
            }
            // EM_LIMITTEXT restricts what the user enters, not what SetDlgItemTextW puts in.
            SendDlgItemMessageW(dialog, IDC_ORDER_NUMBER_EDIT, EM_LIMITTEXT, kOrderNumberLimit, 0);
            SetDlgItemTextW(dialog, IDC_ORDER_NUMBER_EDIT, orderNumberOf(request->oldPath).c_str());
            SendDlgItemMessageW(dialog, IDC_ORDER_NUMBER_EDIT, EM_SETSEL, 0, -1);
            return TRUE;
        }
        case WM_COMMAND: {
            auto* request = reinterpret_cast<RenameRequest*>(GetWindowLongPtrW(dialog, DWLP_USER));
            if (LOWORD(wParam) == IDOK && request) {
                // After a refusal the dialog stays open with the text intact for correction.
                if (saveNumber(dialog, *request)) {
                    EndDialog(dialog, IDOK);
                }
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            return FALSE;
        }
        case WM_CLOSE:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case WM_DESTROY:
            delete skinOf(dialog);
            // Without the removal, later messages such as WM_NCDESTROY would reach the deleted
            // skin.
            RemovePropW(dialog, kSkinProperty);
            return FALSE;
        default:
            return FALSE;
    }
}

void openOrderNumberDialog(LibraryUi& ui, const std::wstring& path) {
    Library& library = ui.library;
    if (!mayOpenOrderDialog(library)) {
        return;
    }
    library.host.hideNotice();
    library.host.hideQuickPanel();
    RenameRequest request{path, L""};
    request.theme = ui.theme;
    // DialogBoxParamW pumps messages until the dialog ends, so other code can run meanwhile and
    // see this flag.
    library.modalOpen = true;
    const INT_PTR result =
        DialogBoxParamW(ui.resources, MAKEINTRESOURCEW(IDD_ORDER_NUMBER), ui.mainWindow,
                        orderNumberDialogProc, reinterpret_cast<LPARAM>(&request));
    library.modalOpen = false;
    if (result == IDOK) {
        // IDOK also covers an unchanged number; both paths are then equal.
        afterOrderNumberSaved(library, request.oldPath, request.newPath);
    } else if (result == -1) {
        MessageBoxW(nullptr, kMessageOrderDialogFailed, kShortCaption, MB_ICONWARNING);
    }
}

void openFile(HWND owner, const std::wstring& path) {
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(owner, L"open", path.c_str(), nullptr, nullptr, SW_SHOW));
    // ShellExecuteW reports success as a value above 32.
    if (result <= 32) {
        MessageBoxW(owner, (L"Не удалось открыть:\n" + path).c_str(), kMainCaption, MB_ICONWARNING);
    }
}

}  // namespace zelk
