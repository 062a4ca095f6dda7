#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "base/gdi_handles_win32.h"
#include "library/library_ui_win32.h"

namespace zelk {

// Gives a dialog of stock controls the panel's look: the dark frame in the
// dark theme, the interface font, push buttons painted as pills (the default
// one in the accent colour) with hover, pressed and focus states, edits and
// list boxes inside rounded fields whose outline shows the focus, a status
// line in the theme and an empty state for an empty list. Controls keep their
// ids, texts, tab order and keyboard use.
class DialogSkin {
public:
    // Made in WM_INITDIALOG. `statusId` is the status line's static (0 for
    // none), `listId` the list box that shows an empty state (0 for none).
    DialogSkin(HWND dialog, const LibraryTheme& theme, int statusId = 0, int listId = 0);
    ~DialogSkin();
    DialogSkin(const DialogSkin&) = delete;
    DialogSkin& operator=(const DialogSkin&) = delete;

    // The dialog's messages that the skin answers: the frame of the fields,
    // the colours of its controls, the owner-drawn buttons and status line.
    // True when answered, with the dialog procedure's result.
    bool handle(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result);

    enum class StatusTone { Normal, Error };
    // Sets the status line's text and tone.
    void setStatus(const std::wstring& text, StatusTone tone);

    // What an empty list says: there is nothing yet, or nothing matches.
    void setEmptyState(const std::wstring& title, const std::wstring& hint);

    // The row of the list under the pointer, or −1.
    int hoveredRow() const { return hoveredRow_; }
    HBRUSH cardBrush() const { return cardBrush_.get(); }

    // The control procedure's view of the skin (window subclass).
    LRESULT controlMessage(HWND control, UINT message, WPARAM wParam, LPARAM lParam);

private:
    struct Field {
        HWND control;
        RECT frame;  // dialog client pixels
    };
    struct Button {
        HWND control;
        bool isDefault;
    };

    void restyleControls();
    void paintFields(HDC dc);
    void drawButton(const DRAWITEMSTRUCT& item);
    void drawStatus(const DRAWITEMSTRUCT& item);
    void paintEmptyList(HWND list);
    void setHovered(HWND control);
    void setHoveredRow(int row);
    void invalidateField(HWND control);
    Button* buttonOf(HWND control);
    int px(double units) const;

    HWND dialog_;
    LibraryTheme theme_;
    double scale_ = 1.0;  // pixels per unit of the dialog's controls
    int statusId_;
    int listId_;
    UniqueBrush cardBrush_;
    UniqueWin32<HFONT, DeleteObjectRelease> font_;
    std::vector<Field> fields_;
    std::vector<Button> buttons_;
    HWND hovered_ = nullptr;
    int hoveredRow_ = -1;
    StatusTone tone_ = StatusTone::Normal;
    std::wstring emptyTitle_;
    std::wstring emptyHint_;
};

}  // namespace zelk
