#include "library/gallery_dialog_win32.h"

#include <cmath>

#include "library/catalogue.h"
#include "library/library_resources.h"

namespace zelk {

namespace {

// Filters are read through 130 units.
constexpr int kFilterBufferUnits = 130;
constexpr int kTrimBufferUnits = 32;

// An owner-drawn list box of fixed rows asks for their height while the
// dialog is being created, before WM_INITDIALOG hands over the session.
thread_local GallerySession* sessionBeingCreated = nullptr;

// DWLP_USER is zero until WM_INITDIALOG stores the session there, so earlier messages fall back to
// the thread's pointer. The result can still be null, and callers check for that.
GallerySession* sessionOf(HWND dialog) {
    auto* session = reinterpret_cast<GallerySession*>(GetWindowLongPtrW(dialog, DWLP_USER));
    return session ? session : sessionBeingCreated;
}

// GetDlgItemTextW cuts the text to units - 1 characters and terminates it. The buffer starts
// zeroed, so a failed call gives an empty string.
std::wstring fieldText(HWND dialog, int id, int units) {
    std::vector<wchar_t> buffer(static_cast<std::size_t>(units), L'\0');
    GetDlgItemTextW(dialog, id, buffer.data(), units);
    return buffer.data();
}

// The result points into session.paths and is good only while that vector is untouched. No
// selection gives LB_ERR, which is -1, and so null.
const std::wstring* selectedPath(HWND dialog, const GallerySession& session) {
    const LRESULT row = SendDlgItemMessageW(dialog, IDC_GALLERY_LIST, LB_GETCURSEL, 0, 0);
    if (row == LB_ERR || row < 0 || static_cast<std::size_t>(row) >= session.view.size()) {
        return nullptr;
    }
    return session.view[static_cast<std::size_t>(row)];
}

void showStatus(HWND dialog, GallerySession& session, const std::wstring& text,
                DialogSkin::StatusTone tone) {
    if (session.skin) {
        session.skin->setStatus(text, tone);
    } else {
        SetDlgItemTextW(dialog, IDC_GALLERY_STATUS, text.c_str());
    }
}

void closeFor(HWND dialog, GallerySession& session, GallerySession::Action action,
              const std::wstring& path) {
    session.action = action;
    // path refers to an element of session.paths, which runGalleryDialog empties before
    // openGallery reads the choice, so a copy is kept.
    session.actionPath = path;
    EndDialog(dialog, IDOK);
}

void command(HWND dialog, GallerySession& session, int id, int code) {
    switch (id) {
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return;
        case IDC_GALLERY_ORDER_FILTER:
        case IDC_GALLERY_DATE_FILTER:
            if (code == EN_CHANGE) {
                refilterGallery(dialog, session);
            }
            return;
        case IDC_GALLERY_LIST:
            if (code == LBN_SELCHANGE) {
                SetDlgItemTextW(dialog, IDC_GALLERY_START, L"");
                SetDlgItemTextW(dialog, IDC_GALLERY_END, L"");
            } else if (code == LBN_DBLCLK) {
                if (const std::wstring* path = selectedPath(dialog, session)) {
                    openFile(session.ui.mainWindow, *path);
                }
            }
            return;
        default:
            break;
    }
    if (id < IDC_GALLERY_OPEN || id > IDC_GALLERY_EXPORT) {
        return;
    }
    const std::wstring* path = selectedPath(dialog, session);
    if (!path) {
        return;
    }
    switch (id) {
        case IDC_GALLERY_OPEN:
            openFile(session.ui.mainWindow, *path);
            break;
        case IDC_GALLERY_ORDER:
            closeFor(dialog, session, GallerySession::Action::OrderNumber, *path);
            break;
        case IDC_GALLERY_COPY:
            closeFor(dialog, session, GallerySession::Action::Copy, *path);
            break;
        case IDC_GALLERY_EXPORT: {
            const std::optional<TrimRange> range =
                parseTrimRange(fieldText(dialog, IDC_GALLERY_START, kTrimBufferUnits),
                               fieldText(dialog, IDC_GALLERY_END, kTrimBufferUnits));
            if (!range) {
                showStatus(dialog, session, kMessageTrimRange, DialogSkin::StatusTone::Error);
                break;
            }
            session.range = *range;
            closeFor(dialog, session, GallerySession::Action::Export, *path);
            break;
        }
        default:
            break;
    }
}

}  // namespace

void refilterGallery(HWND dialog, GallerySession& session) {
    const std::wstring order = fieldText(dialog, IDC_GALLERY_ORDER_FILTER, kFilterBufferUnits);
    const std::wstring date = fieldText(dialog, IDC_GALLERY_DATE_FILTER, kFilterBufferUnits);
    HWND list = GetDlgItem(dialog, IDC_GALLERY_LIST);
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    session.view.clear();
    for (const std::wstring& path : session.paths) {
        if (!passesGalleryFilters(path, order, date)) {
            continue;
        }
        session.view.push_back(&path);
        const std::wstring name(fileNameOf(path));
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
    const bool any = !session.view.empty();
    if (any) {
        SendMessageW(list, LB_SETCURSEL, 0, 0);
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
    if (session.skin) {
        const bool none = session.paths.empty();
        session.skin->setEmptyState(none ? kGalleryEmptyTitle : kGalleryNoMatchTitle,
                                    none ? kGalleryEmptyHint : kGalleryNoMatchHint);
    }
    showStatus(dialog, session, any ? galleryStatus(session.view.size()) : kMessageNothingFound,
               DialogSkin::StatusTone::Normal);
    for (int id = IDC_GALLERY_OPEN; id <= IDC_GALLERY_EXPORT; ++id) {
        EnableWindow(GetDlgItem(dialog, id), any);
    }
}

INT_PTR CALLBACK galleryDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_INITDIALOG && message != WM_MEASUREITEM && message != WM_CTLCOLOREDIT &&
        message != WM_CTLCOLORLISTBOX && message != WM_CTLCOLORDLG &&
        message != WM_CTLCOLORSTATIC) {
        GallerySession* session = sessionOf(dialog);
        INT_PTR result = FALSE;
        if (session && session->skin && session->skin->handle(message, wParam, lParam, result)) {
            return result;
        }
    }
    switch (message) {
        case WM_INITDIALOG: {
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            auto& session = *reinterpret_cast<GallerySession*>(lParam);
            session.skin = std::make_unique<DialogSkin>(dialog, session.ui.theme,
                                                        IDC_GALLERY_STATUS, IDC_GALLERY_LIST);
            session.paths.clear();
            collectGalleryPaths(platformCatalogueDisk(), session.folder, true, session.paths);
            sortGalleryPaths(session.paths);
            refilterGallery(dialog, session);
            return TRUE;
        }
        case WM_MEASUREITEM: {
            GallerySession* session = sessionOf(dialog);
            auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            if (!session || !session->rows || measure->CtlID != IDC_GALLERY_LIST) {
                return FALSE;
            }
            measure->itemHeight = static_cast<UINT>(session->rows->rowHeight());
            return TRUE;
        }
        case WM_DRAWITEM: {
            GallerySession* session = sessionOf(dialog);
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (!session || item->CtlID != IDC_GALLERY_LIST) {
                return FALSE;
            }
            if (item->itemID < session->view.size()) {
                const bool hovered =
                    session->skin && session->skin->hoveredRow() == static_cast<int>(item->itemID);
                session->rows->draw(*item, *session->view[item->itemID], hovered);
            }
            return TRUE;
        }
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC: {
            GallerySession* session = sessionOf(dialog);
            if (!session) {
                return FALSE;
            }
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, session->ui.theme.text);
            SetBkColor(dc, session->ui.theme.card);
            return reinterpret_cast<INT_PTR>(session->cardBrush.get());
        }
        case WM_COMMAND:
            if (GallerySession* session = sessionOf(dialog)) {
                command(dialog, *session, LOWORD(wParam), HIWORD(wParam));
                return TRUE;
            }
            return FALSE;
        case WM_CLOSE:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
    }
}

INT_PTR runGalleryDialog(GallerySession& session) {
    session.cardBrush.reset(CreateSolidBrush(session.ui.theme.card));
    session.rows = std::make_unique<GalleryRows>(session.ui.theme);
    sessionBeingCreated = &session;
    const INT_PTR result =
        DialogBoxParamW(session.ui.resources, MAKEINTRESOURCEW(IDD_GALLERY), session.ui.mainWindow,
                        galleryDialogProc, reinterpret_cast<LPARAM>(&session));
    sessionBeingCreated = nullptr;
    session.skin.reset();
    session.cardBrush.reset();
    session.thumbnailDecodes = session.rows->decodes();
    session.rows.reset();
    session.view = {};
    session.paths = {};
    return result;
}

void openGallery(LibraryUi& ui, const std::wstring& folder) {
    Library& library = ui.library;
    if (!mayOpenGallery(library)) {
        return;
    }
    library.host.hideNotice();
    library.host.hideQuickPanel();
    library.modalOpen = true;
    GallerySession session{ui, folder};
    const INT_PTR result = runGalleryDialog(session);
    // Cleared before the chosen action, so that one which asks mayOpenOrderDialog is not refused
    // because of the gallery just closed.
    library.modalOpen = false;
    // -1 means the dialog could not be created; cancelling gives IDCANCEL and leaves the action at
    // None.
    if (result == -1) {
        MessageBoxW(ui.mainWindow, kMessageGalleryFailed, kMainCaption, MB_ICONWARNING);
        return;
    }
    switch (session.action) {
        case GallerySession::Action::OrderNumber:
            openOrderNumberDialog(ui, session.actionPath);
            break;
        case GallerySession::Action::Copy:
            copyVideo(library, session.actionPath);
            break;
        case GallerySession::Action::Export:
            startExport(library, session.actionPath, session.range.startSeconds,
                        session.range.endSeconds, false);
            break;
        case GallerySession::Action::None:
            break;
    }
}

}  // namespace zelk
