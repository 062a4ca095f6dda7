/*
 * Shows a floating notice that can slide in and hides itself after a time, and plays the cue
 * sounds. show() stores the texts, creates the window on first use and passes on to place(), which
 * draws before the window appears. From then on mouse messages change the hovered and pressed
 * elements and redraw, while two timers drive the slide and the hiding. Drawing pushes a layered
 * picture with a shadow; if that fails, the notice turns into a plain window with rounded corners
 * painted on WM_PAINT.
 */
#include "app/notices_win32.h"

#include <objidl.h>
#include <gdiplus.h>

#include "app/controller_rules.h"
#include "app/overlay_window_win32.h"
#include "base/app_messages.h"
#include "overlays/cue_sounds.h"
#include "overlays/indicator_placement.h"
#include "overlays/notice_paint_win32.h"
#include "ui/layered_paint_win32.h"
#include "ui/panel_render_win32.h"
#include "ui/soft_shadow.h"

namespace zelk {

namespace {

constexpr wchar_t kNoticeClass[] = L"ZelkNotice16";
constexpr wchar_t kNoticeTitle[] = L"Зелк — Уведомление";

}  // namespace

float Notices::slideProgress() const {
    // Zero means that no slide is running, so the notice is drawn at its final place.
    if (slideStart_ == 0) {
        return 1.0f;
    }
    return easedProgress(GetTickCount() - slideStart_, kStateAnimationMs);
}

void Notices::paintWindow(HDC dc, int width, int height) {
    const NoticeContent content{title_, text_, !video_.empty()};
    paintBuffered(dc, 0, 0, width, height, values_.uiScale, [&](Gdiplus::Graphics& g) {
        paintNotice(g, content, hover_, slideProgress(), pressed_);
    });
}

NoticeElement Notices::elementAtClient(int x, int y) const {
    // The card starts after the shadow's margin.
    return noticeHitTest(x - margin_, y - margin_, values_.uiScale, !video_.empty());
}

NoticeElement Notices::elementAt(LPARAM lParam) const {
    // The casts keep the sign of the coordinates: 0xFFFF has to become -1 and not 65535 when the
    // pointer is just outside the left or top edge.
    return elementAtClient(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
}

void Notices::render() {
    if (!window_) {
        return;
    }
    // Builds the content from the current fields on each call, so changing a field and calling
    // render() is enough to update the screen. In layered mode the picture is pushed at once;
    // otherwise the window is only marked for a later WM_PAINT.
    if (layered_) {
        const NoticeContent content{title_, text_, !video_.empty()};
        const LayeredPicture picture =
            renderNoticeLayered(content, hover_, slideProgress(), pressed_, values_.uiScale);
        if (pushLayered(window_, picture, place_.left, place_.top)) {
            return;
        }
        useRegionFallback();
    }
    InvalidateRect(window_, nullptr, FALSE);
}

// Gives up the layered window after a failed push. The change lasts, as no method here sets
// layered_ back. The margin becomes 0 because there is no shadow any more, so the window shrinks
// to the card itself, and the tips have to be set again because their areas moved with it.
void Notices::useRegionFallback() {
    layered_ = false;
    margin_ = 0;
    SetWindowLongPtrW(
        window_, GWL_EXSTYLE,
        GetWindowLongPtrW(window_, GWL_EXSTYLE) & ~static_cast<LONG_PTR>(WS_EX_LAYERED));
    const int corner = static_cast<int>(scaledPixels(kNoticeCornerUnits, values_.uiScale));
    setRoundWindowRegion(window_, place_.width(), place_.height(), corner, false);
    SetWindowPos(window_, nullptr, place_.left, place_.top, place_.width(), place_.height(),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    updateTips();
}

void Notices::updateTips() {
    // The tip window is made on first need. If that fails the notice works without tips, and the
    // next call tries again.
    if (!tips_.handle() && !tips_.create(window_, true, values_.uiScale)) {
        return;
    }
    // Nothing is drawn on this single pixel; it only provides a Graphics object for measuring the
    // texts.
    Gdiplus::Bitmap measure(1, 1, PixelFormat32bppARGB);
    Gdiplus::Graphics g(&measure);
    preparePanelGraphics(g, 1.0f);
    tips_.setAreaTips(noticeTips(g, NoticeContent{title_, text_, !video_.empty()}), values_.uiScale,
                      POINT{margin_, margin_});
}

LRESULT CALLBACK Notices::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (Notices* notices = windowOwnerAs<Notices>(window, message, lParam)) {
        return notices->handle(window, message, wParam, lParam);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT Notices::handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_MOUSEACTIVATE:
            // Lets the notice take clicks without taking the focus from the program the user is
            // working in.
            return MA_NOACTIVATE;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            if (layered_) {
                // The layered picture is pushed by render(), not painted.
                ValidateRect(window, nullptr);
                return 0;
            }
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            RECT client;
            GetClientRect(window, &client);
            paintWindow(dc, client.right, client.bottom);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_SETCURSOR:
            if (LOWORD(lParam) == HTCLIENT) {
                POINT cursor;
                GetCursorPos(&cursor);
                ScreenToClient(window, &cursor);
                const bool active = elementAtClient(cursor.x, cursor.y) != NoticeElement::None;
                SetCursor(LoadCursorW(nullptr, active ? IDC_HAND : IDC_ARROW));
                return TRUE;
            }
            break;
        case WM_MOUSEMOVE: {
            const NoticeElement hover = elementAt(lParam);
            if (hover != hover_) {
                hover_ = hover;
                render();
            }
            // Windows reports the pointer leaving only once per request, so a new request is made
            // on the first move after each WM_MOUSELEAVE.
            if (!tracking_) {
                TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, window, 0};
                tracking_ = TrackMouseEvent(&track) != FALSE;
            }
            // The notice stays as long as the pointer moves over it.
            SetTimer(window, kTimerNoticeHide, periodMs_, nullptr);
            return 0;
        }
        case WM_MOUSELEAVE:
            tracking_ = false;
            hover_ = NoticeElement::None;
            pressed_ = NoticeElement::None;
            render();
            return 0;
        case WM_LBUTTONDOWN:
            pressed_ = elementAt(lParam);
            if (pressed_ != NoticeElement::None) {
                render();
            }
            return 0;
        case WM_LBUTTONUP: {
            if (pressed_ != NoticeElement::None) {
                pressed_ = NoticeElement::None;
                render();
            }
            // A copy, so that the path given to the host stays the same even if show() replaces
            // video_ during the call.
            const std::wstring video = video_;
            switch (elementAt(lParam)) {
                case NoticeElement::OrderNumber:
                    host_.openOrderNumberDialog(video);
                    break;
                case NoticeElement::Copy:
                    host_.copyVideo(video);
                    break;
                case NoticeElement::Close:
                    hide();
                    break;
                case NoticeElement::None:
                    break;
            }
            return 0;
        }
        case WM_TIMER:
            if (wParam == kTimerNoticeSlide) {
                render();
                if (slideProgress() >= 1.0f) {
                    slideStart_ = 0;
                    KillTimer(window, kTimerNoticeSlide);
                }
                return 0;
            }
            // Any timer other than the slide's is the hide timer.
            hide();
            return 0;
        case WM_CLOSE:
            // Closing only hides the window, which is kept for the next notice.
            hide();
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool Notices::create(int width, int height) {
    window_ = createOverlayWindow(kNoticeClass, kNoticeTitle, procedure, IDC_ARROW, WS_EX_LAYERED,
                                  width, height, this);
    // A notice still on screen would show in the next replay or recording.
    excludeFromCapture(window_, capture_);
    return window_ != nullptr;
}

void Notices::playCue(bool startCue) {
    // The setting is read on every call, so a change applies from the next cue on.
    playCueSound(player_, startCue, host_.appSettings().keySounds);
}

void Notices::playStartCue() {
    playCue(true);
}

void Notices::playSaveCue() {
    playCue(false);
}

void Notices::show(const std::wstring& title, const std::wstring& text, const std::wstring& video) {
    const ControllerFlags flags = host_.flags();
    // While recording or saving, on exit and in quiet mode the request is dropped, not kept for
    // later. A notice already on screen is left as it is.
    if (flags.state != AppState::Idle || flags.exiting || host_.appSettings().quiet) {
        return;
    }
    title_ = title;
    text_ = text;
    video_ = video;
    hover_ = NoticeElement::None;
    pressed_ = NoticeElement::None;
    const bool hasVideo = !video.empty();
    const Rect where =
        noticePlacement(host_.noticeArea(), hasVideo, values_.uiScale, host_.lingeringIndicator());
    if (!window_ && !create(where.width(), where.height())) {
        return;
    }
    // Stays FALSE if the query fails, so the notice then appears without a slide.
    BOOL animate = FALSE;
    SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animate, 0);
    // Setting the lowest bit keeps a tick count of 0 from being taken for "no slide"; it shifts
    // the start by at most one millisecond.
    slideStart_ = animate ? (GetTickCount() | 1) : 0;
    if (slideStart_ != 0) {
        SetTimer(window_, kTimerNoticeSlide, 16, nullptr);
    }
    place(where);
    periodMs_ = static_cast<UINT>(noticeTimeoutMs(hasVideo));
    // Setting a timer with the same id restarts it, so a notice that replaces another gets its
    // full time. The period is kept for the restarts on mouse moves.
    SetTimer(window_, kTimerNoticeHide, periodMs_, nullptr);
}

void Notices::place(const Rect& where) {
    place_ = where;
    if (layered_) {
        margin_ = shadowMargin(ShadowLook{}, values_.uiScale);
    } else {
        const int corner = static_cast<int>(scaledPixels(kNoticeCornerUnits, values_.uiScale));
        setRoundWindowRegion(window_, where.width(), where.height(), corner, false);
    }
    // The picture first (a layered window shows nothing before it), then the
    // window at the card's place, its shadow's margin round it.
    render();
    // The margin is read after render() on purpose, because a fallback in there sets it to 0. With
    // a margin of 12, a card 300 wide at x = 1000 gets a window 324 wide at 988; after the
    // fallback it is 300 at 1000.
    SetWindowPos(window_, HWND_TOPMOST, where.left - margin_, where.top - margin_,
                 where.width() + 2 * margin_, where.height() + 2 * margin_,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
    updateTips();
}

void Notices::rescale() {
    tips_.setScale(values_.uiScale);
    // A hidden notice is not moved; the next show() works out its place with the new scale anyway.
    if (window_ && IsWindowVisible(window_)) {
        place(noticePlacement(host_.noticeArea(), !video_.empty(), values_.uiScale,
                              host_.lingeringIndicator()));
    }
}

void Notices::hide() {
    if (!window_) {
        return;
    }
    // Both timers stop first, so that none fires for a hidden notice. The texts stay, as show()
    // overwrites them.
    KillTimer(window_, kTimerNoticeHide);
    KillTimer(window_, kTimerNoticeSlide);
    ShowWindow(window_, SW_HIDE);
    hover_ = NoticeElement::None;
    pressed_ = NoticeElement::None;
}

void Notices::destroy() {
    if (window_) {
        DestroyWindow(window_);
        // Cleared so that a second call does nothing and a later show() creates a new window.
        window_ = nullptr;
    }
}

}  // namespace zelk
