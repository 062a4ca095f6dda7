#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "base/gdi_handles_win32.h"
#include "library/gallery_filter.h"
#include "library/dialog_skin_win32.h"
#include "library/gallery_rows_win32.h"
#include "library/library_ui_win32.h"

namespace zelk {

// The gallery while it is open: the recordings found when it opened, those
// the filters let through, and what the user chose to do when it closes.
struct GallerySession {
    enum class Action { None, OrderNumber, Copy, Export };

    GallerySession(LibraryUi& ui, std::wstring folder) : ui(ui), folder(std::move(folder)) {}

    LibraryUi& ui;
    std::wstring folder;
    std::vector<std::wstring> paths;
    std::vector<const std::wstring*> view;
    UniqueBrush cardBrush;
    std::unique_ptr<GalleryRows> rows;
    std::unique_ptr<DialogSkin> skin;
    Action action = Action::None;
    std::wstring actionPath;
    TrimRange range;
    // Thumbnails decoded while it was open (each file state once).
    std::size_t thumbnailDecodes = 0;
};

INT_PTR CALLBACK galleryDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Rebuilds the list box and the status line from the two filters.
void refilterGallery(HWND dialog, GallerySession& session);

// Runs dialog 300 modally for session (brush, lists, rows made and released
// here); returns what DialogBoxParamW returned.
INT_PTR runGalleryDialog(GallerySession& session);

constexpr const wchar_t* kMessageGalleryFailed = L"Не удалось открыть галерею.";
// The empty list: no recordings at all, or none that pass the filters.
constexpr const wchar_t* kGalleryEmptyTitle = L"Здесь пока нет видео";
constexpr const wchar_t* kGalleryEmptyHint = L"Сохранённые записи появятся в списке";
constexpr const wchar_t* kGalleryNoMatchTitle = L"Ничего не найдено";
constexpr const wchar_t* kGalleryNoMatchHint = L"Измените номер заказа или дату";

}  // namespace zelk
