#include "library/dialog_skin_win32.h"

// GDI+ and the common controls, after windows.h; GDI+ needs the COM types
// that the lean windows.h leaves out.
#include <objidl.h>
#include <gdiplus.h>
#include <commctrl.h>
#include <uxtheme.h>
#include <windowsx.h>

#include <cmath>
#include <cstdlib>

#include "base/frame_theme_win32.h"
#include "base/round_rect_path_win32.h"
#include "base/theme_colours.h"

namespace zelk {

namespace {

constexpr UINT_PTR kSubclassId = 0x5A454C4B;  // one subclass of ours per control

Gdiplus::Color gdiplusColour(std::uint32_t rgb) {
    return Gdiplus::Color(255, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

std::uint32_t rgbOf(COLORREF colour) {
    return (static_cast<std::uint32_t>(GetRValue(colour)) << 16) |
           (static_cast<std::uint32_t>(GetGValue(colour)) << 8) | GetBValue(colour);
}

void prepare(Gdiplus::Graphics& g) {
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
}

std::wstring className(HWND window) {
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    return name;
}

std::wstring windowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
    GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(length, 0)));
    return text;
}

RECT rectInDialog(HWND dialog, HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

LRESULT CALLBACK skinnedControlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                                    UINT_PTR, DWORD_PTR data) {
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(control, skinnedControlProc, kSubclassId);
        return DefSubclassProc(control, message, wParam, lParam);
    }
    return reinterpret_cast<DialogSkin*>(data)->controlMessage(control, message, wParam, lParam);
}

// One line of text in a box, vertically centred, ended with "…" when it is
// too long.
void drawLine(Gdiplus::Graphics& g, const std::wstring& text, const Gdiplus::Font& font,
              std::uint32_t rgb, const Gdiplus::RectF& box, Gdiplus::StringAlignment align) {
    Gdiplus::StringFormat format;
    format.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap);
    format.SetAlignment(align);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    format.SetTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
    Gdiplus::SolidBrush brush(gdiplusColour(rgb));
    g.DrawString(text.c_str(), -1, &font, box, &format, &brush);
}

}  // namespace

DialogSkin::DialogSkin(HWND dialog, const LibraryTheme& theme, int statusId, int listId)
    : dialog_(dialog), theme_(theme), statusId_(statusId), listId_(listId) {
    // The controls follow the dialog's own size (its template font at the
    // monitor's DPI: 13 pixels at 96 DPI), so texts fit the boxes the
    // template gives them.
    LOGFONTW dialogFont{};
    if (auto font = reinterpret_cast<HFONT>(SendMessageW(dialog_, WM_GETFONT, 0, 0));
        font && GetObjectW(font, sizeof(dialogFont), &dialogFont) && dialogFont.lfHeight != 0) {
        scale_ = static_cast<double>(std::abs(dialogFont.lfHeight)) / 13.0;
    }
    cardBrush_.reset(CreateSolidBrush(theme_.card));
    font_.reset(CreateFontW(-px(14), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                            DEFAULT_PITCH, theme_.fontFamily.c_str()));
    applyFrameTheme(dialog_, theme_.dark);
    restyleControls();
}

DialogSkin::~DialogSkin() {
    for (const Button& button : buttons_) {
        RemoveWindowSubclass(button.control, skinnedControlProc, kSubclassId);
    }
    for (const Field& field : fields_) {
        RemoveWindowSubclass(field.control, skinnedControlProc, kSubclassId);
    }
}

int DialogSkin::px(double units) const {
    return static_cast<int>(std::lround(units * scale_));
}

void DialogSkin::restyleControls() {
    const int pad = px(8);
    for (HWND child = GetWindow(dialog_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        const std::wstring kind = className(child);
        const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
        if (font_) {
            SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
        }
        if (_wcsicmp(kind.c_str(), L"Button") == 0) {
            const LONG_PTR type = style & BS_TYPEMASK;
            if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON) {
                continue;
            }
            // Owner-drawn from now on; the dialog manager still moves the
            // default between buttons (BM_SETSTYLE, caught below).
            SetWindowLongPtrW(child, GWL_STYLE, (style & ~BS_TYPEMASK) | BS_OWNERDRAW);
            buttons_.push_back({child, type == BS_DEFPUSHBUTTON});
            SetWindowSubclass(child, skinnedControlProc, kSubclassId,
                              reinterpret_cast<DWORD_PTR>(this));
            if (type == BS_DEFPUSHBUTTON) {
                SendMessageW(dialog_, DM_SETDEFID, static_cast<WPARAM>(GetDlgCtrlID(child)), 0);
            }
        } else if (_wcsicmp(kind.c_str(), L"Edit") == 0 ||
                   _wcsicmp(kind.c_str(), L"ListBox") == 0) {
            const RECT frame = rectInDialog(dialog_, child);
            fields_.push_back({child, frame});
            // The field's outline is painted by the dialog; the control sits
            // inside it without a border of its own.
            SetWindowLongPtrW(child, GWL_STYLE, style & ~WS_BORDER);
            SetWindowLongPtrW(child, GWL_EXSTYLE,
                              GetWindowLongPtrW(child, GWL_EXSTYLE) & ~WS_EX_CLIENTEDGE);
            RECT inner = frame;
            if (_wcsicmp(kind.c_str(), L"Edit") == 0) {
                // One line of text, vertically centred in the field.
                const int line = px(18);
                inner.left += pad;
                inner.right -= pad;
                inner.top = frame.top + (frame.bottom - frame.top - line) / 2;
                inner.bottom = inner.top + line;
            } else {
                InflateRect(&inner, -px(3), -px(3));
                if (theme_.dark) {
                    // Dark scroll bars where the system has them.
                    SetWindowTheme(child, L"DarkMode_Explorer", nullptr);
                }
            }
            SetWindowPos(child, nullptr, inner.left, inner.top, inner.right - inner.left,
                         inner.bottom - inner.top,
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
            SetWindowSubclass(child, skinnedControlProc, kSubclassId,
                              reinterpret_cast<DWORD_PTR>(this));
        } else if (_wcsicmp(kind.c_str(), L"Static") == 0 && statusId_ != 0 &&
                   GetDlgCtrlID(child) == statusId_) {
            SetWindowLongPtrW(child, GWL_STYLE, (style & ~SS_TYPEMASK) | SS_OWNERDRAW);
        }
    }
}

DialogSkin::Button* DialogSkin::buttonOf(HWND control) {
    for (Button& button : buttons_) {
        if (button.control == control) {
            return &button;
        }
    }
    return nullptr;
}

void DialogSkin::setStatus(const std::wstring& text, StatusTone tone) {
    tone_ = tone;
    SetDlgItemTextW(dialog_, statusId_, text.c_str());
    InvalidateRect(GetDlgItem(dialog_, statusId_), nullptr, FALSE);
}

void DialogSkin::setEmptyState(const std::wstring& title, const std::wstring& hint) {
    emptyTitle_ = title;
    emptyHint_ = hint;
}

void DialogSkin::invalidateField(HWND control) {
    for (const Field& field : fields_) {
        if (field.control == control) {
            RECT outline = field.frame;
            InflateRect(&outline, 1, 1);
            InvalidateRect(dialog_, &outline, FALSE);
        }
    }
}

void DialogSkin::setHovered(HWND control) {
    if (hovered_ == control) {
        return;
    }
    // Only the button that the pointer leaves and the one it enters repaint.
    if (hovered_) {
        InvalidateRect(hovered_, nullptr, FALSE);
    }
    hovered_ = control;
    if (control) {
        InvalidateRect(control, nullptr, FALSE);
    }
}

void DialogSkin::setHoveredRow(int row) {
    if (row == hoveredRow_) {
        return;
    }
    HWND list = GetDlgItem(dialog_, listId_);
    for (int changed : {hoveredRow_, row}) {
        RECT item{};
        if (changed >= 0 && SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(changed),
                                         reinterpret_cast<LPARAM>(&item)) != LB_ERR) {
            InvalidateRect(list, &item, FALSE);
        }
    }
    hoveredRow_ = row;
}

LRESULT DialogSkin::controlMessage(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    Button* button = buttonOf(control);
    const bool isList = listId_ != 0 && GetDlgCtrlID(control) == listId_;
    switch (message) {
        case WM_MOUSEMOVE: {
            TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, control, 0};
            TrackMouseEvent(&track);
            if (button) {
                setHovered(control);
            } else if (isList) {
                // A point below the last row gives that row too: only a row
                // whose rectangle holds the pointer counts.
                const LRESULT hit = SendMessageW(control, LB_ITEMFROMPOINT, 0, lParam);
                RECT row{};
                const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
                const bool inside = HIWORD(hit) == 0 &&
                                    SendMessageW(control, LB_GETITEMRECT, LOWORD(hit),
                                                 reinterpret_cast<LPARAM>(&row)) != LB_ERR &&
                                    PtInRect(&row, at);
                setHoveredRow(inside ? static_cast<int>(LOWORD(hit)) : -1);
            }
            break;
        }
        case WM_MOUSELEAVE:
            if (button && hovered_ == control) {
                setHovered(nullptr);
            } else if (isList) {
                setHoveredRow(-1);
            }
            break;
        case WM_GETDLGCODE:
            if (button) {
                // As a push button: Enter presses the default, which follows
                // the focus among the buttons.
                return DLGC_BUTTON |
                       (button->isDefault ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
            }
            break;
        case BM_SETSTYLE:
            if (button) {
                // Keep the owner-drawn type; only the default look changes.
                button->isDefault = (wParam & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
                InvalidateRect(control, nullptr, FALSE);
                return 0;
            }
            break;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            if (!button) {
                invalidateField(control);
            }
            break;
        case WM_PAINT:
            if (isList && SendMessageW(control, LB_GETCOUNT, 0, 0) == 0) {
                paintEmptyList(control);
                return 0;
            }
            break;
        case WM_ERASEBKGND:
            if (button) {
                return 1;  // painted whole by WM_DRAWITEM
            }
            break;
        default:
            break;
    }
    return DefSubclassProc(control, message, wParam, lParam);
}

bool DialogSkin::handle(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint{};
            HDC dc = BeginPaint(dialog_, &paint);
            FillRect(dc, &paint.rcPaint, cardBrush_.get());
            paintFields(dc);
            EndPaint(dialog_, &paint);
            result = TRUE;
            return true;
        }
        case WM_ERASEBKGND: {
            RECT client{};
            GetClientRect(dialog_, &client);
            FillRect(reinterpret_cast<HDC>(wParam), &client, cardBrush_.get());
            result = TRUE;
            return true;
        }
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, theme_.text);
            SetBkColor(dc, theme_.card);
            result = reinterpret_cast<INT_PTR>(cardBrush_.get());
            return true;
        }
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item->CtlType == ODT_BUTTON && buttonOf(item->hwndItem)) {
                drawButton(*item);
            } else if (item->CtlType == ODT_STATIC && statusId_ != 0 &&
                       static_cast<int>(item->CtlID) == statusId_) {
                drawStatus(*item);
            } else {
                return false;
            }
            result = TRUE;
            return true;
        }
        default:
            return false;
    }
}

void DialogSkin::paintFields(HDC dc) {
    const ControlColours& colours = controlColours(theme_.dark);
    Gdiplus::Graphics g(dc);
    prepare(g);
    HWND focus = GetFocus();
    for (const Field& field : fields_) {
        const bool focused = focus == field.control;
        const float inset = focused ? 1.0f : 0.5f;
        Gdiplus::GraphicsPath outline;
        addRoundRect(outline, static_cast<float>(field.frame.left) + inset,
                     static_cast<float>(field.frame.top) + inset,
                     static_cast<float>(field.frame.right - field.frame.left) - 2 * inset,
                     static_cast<float>(field.frame.bottom - field.frame.top) - 2 * inset,
                     static_cast<float>(px(8)));
        Gdiplus::SolidBrush inside(gdiplusColour(rgbOf(theme_.card)));
        g.FillPath(&inside, &outline);
        Gdiplus::Pen pen(gdiplusColour(focused ? colours.focusRing : colours.fieldBorder),
                         focused ? 2.0f : 1.0f);
        g.DrawPath(&pen, &outline);
    }
}

void DialogSkin::drawButton(const DRAWITEMSTRUCT& item) {
    const ControlColours& colours = controlColours(theme_.dark);
    const Button* button = buttonOf(item.hwndItem);
    const bool enabled = !(item.itemState & ODS_DISABLED);
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    const bool hovered = hovered_ == item.hwndItem;
    const bool primary = button && button->isDefault;
    std::uint32_t fill;
    std::uint32_t text;
    if (!enabled) {
        fill = colours.disabledFill;
        text = colours.disabledText;
    } else if (primary) {
        fill = pressed ? colours.primaryPressed : hovered ? colours.primaryHover : colours.primary;
        text = colours.primaryText;
    } else {
        fill = pressed   ? colours.secondaryPressed
               : hovered ? colours.secondaryHover
                         : colours.secondary;
        text = colours.secondaryText;
    }
    const RECT& r = item.rcItem;
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    // Double-buffered, so that hover changes never flicker.
    const UniqueMemoryDc memory(CreateCompatibleDC(item.hDC));
    const UniqueBitmap bitmap(CreateCompatibleBitmap(item.hDC, width, height));
    if (!memory || !bitmap) {
        return;
    }
    HGDIOBJ previous = SelectObject(memory.get(), bitmap.get());
    {
        Gdiplus::Graphics g(memory.get());
        prepare(g);
        g.Clear(gdiplusColour(rgbOf(theme_.card)));
        const float w = static_cast<float>(width);
        const float h = static_cast<float>(height);
        Gdiplus::GraphicsPath pill;
        addRoundRect(pill, 0.5f, 0.5f, w - 1, h - 1, (h - 1) / 2);
        Gdiplus::SolidBrush brush(gdiplusColour(fill));
        g.FillPath(&brush, &pill);
        if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT)) {
            // The focus ring in the fill's own text colour on the default
            // button, in the accent elsewhere, inside the pill.
            const float ring = static_cast<float>(px(3));
            Gdiplus::GraphicsPath inner;
            addRoundRect(inner, ring, ring, w - 2 * ring, h - 2 * ring, (h - 2 * ring) / 2);
            Gdiplus::Pen pen(gdiplusColour(primary && enabled ? text : colours.focusRing),
                             static_cast<float>(std::max(1, px(1.5))));
            g.DrawPath(&pen, &inner);
        }
        Gdiplus::FontFamily family(theme_.fontFamily.c_str());
        const Gdiplus::Font font(&family, static_cast<Gdiplus::REAL>(px(14)),
                                 Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
        drawLine(g, windowText(item.hwndItem), font, text,
                 Gdiplus::RectF(static_cast<float>(px(6)), 0, w - static_cast<float>(px(12)), h),
                 Gdiplus::StringAlignmentCenter);
    }
    BitBlt(item.hDC, r.left, r.top, width, height, memory.get(), 0, 0, SRCCOPY);
    SelectObject(memory.get(), previous);
}

void DialogSkin::drawStatus(const DRAWITEMSTRUCT& item) {
    const ControlColours& colours = controlColours(theme_.dark);
    FillRect(item.hDC, &item.rcItem, cardBrush_.get());
    Gdiplus::Graphics g(item.hDC);
    prepare(g);
    const RECT& r = item.rcItem;
    float x = static_cast<float>(r.left);
    const float h = static_cast<float>(r.bottom - r.top);
    std::uint32_t text = rgbOf(theme_.subtext);
    if (tone_ == StatusTone::Error) {
        // A round mark before a refusal.
        text = colours.error;
        const float d = static_cast<float>(px(14));
        const float top = static_cast<float>(r.top) + (h - d) / 2;
        Gdiplus::SolidBrush mark(gdiplusColour(colours.error));
        g.FillEllipse(&mark, x, top, d, d);
        Gdiplus::Pen bar(gdiplusColour(rgbOf(theme_.card)), static_cast<float>(px(1.6)));
        bar.SetStartCap(Gdiplus::LineCapRound);
        bar.SetEndCap(Gdiplus::LineCapRound);
        g.DrawLine(&bar, x + d / 2, top + d * 0.25f, x + d / 2, top + d * 0.58f);
        Gdiplus::SolidBrush dot(gdiplusColour(rgbOf(theme_.card)));
        const float dotSize = d * 0.14f;
        g.FillEllipse(&dot, x + (d - dotSize) / 2, top + d * 0.70f, dotSize, dotSize);
        x += d + static_cast<float>(px(6));
    }
    Gdiplus::FontFamily family(theme_.fontFamily.c_str());
    const Gdiplus::Font font(
        &family, static_cast<Gdiplus::REAL>(px(13)),
        tone_ == StatusTone::Error ? Gdiplus::FontStyleBold : Gdiplus::FontStyleRegular,
        Gdiplus::UnitPixel);
    drawLine(g, windowText(item.hwndItem), font, text,
             Gdiplus::RectF(x, static_cast<float>(r.top), static_cast<float>(r.right) - x, h),
             Gdiplus::StringAlignmentNear);
}

void DialogSkin::paintEmptyList(HWND list) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(list, &paint);
    RECT client{};
    GetClientRect(list, &client);
    FillRect(dc, &client, cardBrush_.get());
    {
        Gdiplus::Graphics g(dc);
        prepare(g);
        const float w = static_cast<float>(client.right);
        const float middle = static_cast<float>(client.bottom) / 2;
        // A folder, as in the quick panel's empty list.
        const float s = static_cast<float>(scale_) * 1.4f;
        const float ox = w / 2 - 12 * s;
        const float oy = middle - 48 * static_cast<float>(scale_);
        const Gdiplus::PointF folder[] = {{ox + 2 * s, oy + 19 * s}, {ox + 2 * s, oy + 5 * s},
                                          {ox + 9 * s, oy + 5 * s},  {ox + 12 * s, oy + 8 * s},
                                          {ox + 22 * s, oy + 8 * s}, {ox + 22 * s, oy + 19 * s}};
        Gdiplus::SolidBrush accent(gdiplusColour(palette(theme_.dark).accent));
        g.FillPolygon(&accent, folder, 6);
        Gdiplus::FontFamily family(theme_.fontFamily.c_str());
        const Gdiplus::Font title(&family, static_cast<Gdiplus::REAL>(px(17)),
                                  Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
        const Gdiplus::Font hint(&family, static_cast<Gdiplus::REAL>(px(14)),
                                 Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
        drawLine(
            g, emptyTitle_, title, rgbOf(theme_.text),
            Gdiplus::RectF(0, middle - static_cast<float>(px(12)), w, static_cast<float>(px(28))),
            Gdiplus::StringAlignmentCenter);
        drawLine(
            g, emptyHint_, hint, rgbOf(theme_.subtext),
            Gdiplus::RectF(0, middle + static_cast<float>(px(16)), w, static_cast<float>(px(24))),
            Gdiplus::StringAlignmentCenter);
    }
    EndPaint(list, &paint);
}

}  // namespace zelk
