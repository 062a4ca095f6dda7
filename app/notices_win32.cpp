#include "app/notices_win32.h"

#include <objidl.h>
#include <gdiplus.h>

#include "app/controller_rules.h"
#include "app/overlay_window_win32.h"
#include "base/app_messages.h"
#include "overlays/cue_sounds.h"
#include "overlays/indicator_placement.h"
#include "overlays/notice_paint_win32.h"
#include "ui/panel_render_win32.h"

namespace zelk {

namespace {

constexpr wchar_t kNoticeClass[] = L"ZelkNotice16";
constexpr wchar_t kNoticeTitle[] = L"Зелк — Уведомление";

}  // namespace

float Notices::slideProgress() const {
    if (slideStart_ == 0) {
        return 1.0f;
    }
    return easedProgress(GetTickCount() - slideStart_, kStateAnimationMs);
}

void Notices::paintWindow(HDC dc, int width, int height) {
    const NoticeContent content{title_, text_, !video_.empty()};
    paintBuffered(dc, 0, 0, width, height, values_.uiScale,
                  [&](Gdiplus::Graphics& g) { paintNotice(g, content, hover_, slideProgress()); });
}

NoticeElement Notices::elementAt(LPARAM lParam) const {
    return noticeHitTest(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)),
                         values_.uiScale, !video_.empty());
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
            return MA_NOACTIVATE;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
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
                const bool active = noticeHitTest(cursor.x, cursor.y, values_.uiScale,
                                                  !video_.empty()) != NoticeElement::None;
                SetCursor(LoadCursorW(nullptr, active ? IDC_HAND : IDC_ARROW));
                return TRUE;
            }
            break;
        case WM_MOUSEMOVE: {
            const NoticeElement hover = elementAt(lParam);
            if (hover != hover_) {
                hover_ = hover;
                InvalidateRect(window, nullptr, FALSE);
            }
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
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        case WM_LBUTTONUP: {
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
                InvalidateRect(window, nullptr, FALSE);
                if (slideProgress() >= 1.0f) {
                    slideStart_ = 0;
                    KillTimer(window, kTimerNoticeSlide);
                }
                return 0;
            }
            hide();
            return 0;
        case WM_CLOSE:
            hide();
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool Notices::create(int width, int height) {
    window_ = createOverlayWindow(kNoticeClass, kNoticeTitle, procedure, IDC_ARROW, 0, width,
                                  height, this);
    return window_ != nullptr;
}

void Notices::playCue(bool startCue) {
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
    if (flags.state != AppState::Idle || flags.exiting || host_.appSettings().quiet) {
        return;
    }
    title_ = title;
    text_ = text;
    video_ = video;
    hover_ = NoticeElement::None;
    const bool hasVideo = !video.empty();
    const Rect place =
        noticePlacement(host_.noticeArea(), hasVideo, values_.uiScale, host_.lingeringIndicator());
    if (!window_ && !create(place.width(), place.height())) {
        return;
    }
    const int corner = static_cast<int>(scaledPixels(kNoticeCornerUnits, values_.uiScale));
    setRoundWindowRegion(window_, place.width(), place.height(), corner, false);
    BOOL animate = FALSE;
    SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animate, 0);
    slideStart_ = animate ? (GetTickCount() | 1) : 0;
    if (slideStart_ != 0) {
        SetTimer(window_, kTimerNoticeSlide, 16, nullptr);
    }
    SetWindowPos(window_, HWND_TOPMOST, place.left, place.top, place.width(), place.height(),
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
    InvalidateRect(window_, nullptr, FALSE);
    periodMs_ = static_cast<UINT>(noticeTimeoutMs(hasVideo));
    SetTimer(window_, kTimerNoticeHide, periodMs_, nullptr);
}

void Notices::hide() {
    if (!window_) {
        return;
    }
    KillTimer(window_, kTimerNoticeHide);
    KillTimer(window_, kTimerNoticeSlide);
    ShowWindow(window_, SW_HIDE);
    hover_ = NoticeElement::None;
}

void Notices::destroy() {
    if (window_) {
        DestroyWindow(window_);
        window_ = nullptr;
    }
}

}  // namespace zelk
