#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "app/app_context.h"
#include "app/controller_rules.h"
#include "app/indicator_win32.h"
#include "app/later_hooks.h"
#include "app/overlay_window_win32.h"
#include "base/app_messages.h"
#include "overlays/cue_player_win32.h"
#include "overlays/indicator_placement.h"
#include "overlays/notice_layout.h"
#include "overlays/notice_paint_win32.h"
#include "ui/panel_render_win32.h"
#include "ui/process_values.h"

// The notice in the corner of the recorded monitor and the two cues.
namespace zelk {

namespace {

constexpr wchar_t kNoticeClass[] = L"ZelkNotice16";
constexpr wchar_t kNoticeTitle[] = L"Зелк — Уведомление";

struct Notice {
    HWND window = nullptr;
    std::wstring title;
    std::wstring text;
    std::wstring video;
    NoticeElement hover = NoticeElement::None;
    bool tracking = false;
    std::uint32_t slideStart = 0;  // GetTickCount, 0 = no slide
    UINT periodMs = 0;
};

Notice notice;

float slideProgress() {
    if (notice.slideStart == 0) {
        return 1.0f;
    }
    return easedProgress(GetTickCount() - notice.slideStart, kStateAnimationMs);
}

void paintNoticeWindow(HDC dc, int width, int height) {
    const NoticeContent content{notice.title, notice.text, !notice.video.empty()};
    paintBuffered(dc, 0, 0, width, height, uiScale, [&](Gdiplus::Graphics& g) {
        paintNotice(g, content, notice.hover, slideProgress());
    });
}

NoticeElement elementAt(LPARAM lParam) {
    return noticeHitTest(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)),
                         uiScale, !notice.video.empty());
}

LRESULT CALLBACK noticeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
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
            paintNoticeWindow(dc, client.right, client.bottom);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_SETCURSOR:
            if (LOWORD(lParam) == HTCLIENT) {
                POINT cursor;
                GetCursorPos(&cursor);
                ScreenToClient(window, &cursor);
                const bool active = noticeHitTest(cursor.x, cursor.y, uiScale,
                                                  !notice.video.empty()) != NoticeElement::None;
                SetCursor(LoadCursorW(nullptr, active ? IDC_HAND : IDC_ARROW));
                return TRUE;
            }
            break;
        case WM_MOUSEMOVE: {
            const NoticeElement hover = elementAt(lParam);
            if (hover != notice.hover) {
                notice.hover = hover;
                InvalidateRect(window, nullptr, FALSE);
            }
            if (!notice.tracking) {
                TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, window, 0};
                notice.tracking = TrackMouseEvent(&track) != FALSE;
            }
            // The notice stays as long as the pointer moves over it.
            SetTimer(window, kTimerNoticeHide, notice.periodMs, nullptr);
            return 0;
        }
        case WM_MOUSELEAVE:
            notice.tracking = false;
            notice.hover = NoticeElement::None;
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        case WM_LBUTTONUP: {
            const std::wstring video = notice.video;
            switch (elementAt(lParam)) {
                case NoticeElement::OrderNumber:
                    hooks::openOrderNumberDialog(video);
                    break;
                case NoticeElement::Copy:
                    hooks::copyVideo(video);
                    break;
                case NoticeElement::Close:
                    hooks::hideNotice();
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
                    notice.slideStart = 0;
                    KillTimer(window, kTimerNoticeSlide);
                }
                return 0;
            }
            hooks::hideNotice();
            return 0;
        case WM_CLOSE:
            hooks::hideNotice();
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool createNotice(int width, int height) {
    notice.window =
        createOverlayWindow(kNoticeClass, kNoticeTitle, noticeProc, IDC_ARROW, 0, width, height);
    return notice.window != nullptr;
}

void playCue(bool startCue) {
    static CuePlayerWin32 player;
    playCueSound(player, startCue, app().settings.keySounds);
}

}  // namespace

namespace hooks {

void playStartCue() {
    playCue(true);
}

void playSaveCue() {
    playCue(false);
}

void showNotice(const std::wstring& title, const std::wstring& text, const std::wstring& video) {
    const AppContext& ctx = app();
    if (ctx.state != AppState::Idle || ctx.exiting || ctx.settings.quiet) {
        return;
    }
    notice.title = title;
    notice.text = text;
    notice.video = video;
    notice.hover = NoticeElement::None;
    const bool hasVideo = !video.empty();
    const Rect place =
        noticePlacement(recordedWorkArea(true), hasVideo, uiScale, lingeringIndicatorRect());
    if (!notice.window && !createNotice(place.width(), place.height())) {
        return;
    }
    const int corner = static_cast<int>(scaledPixels(kNoticeCornerUnits, uiScale));
    setRoundWindowRegion(notice.window, place.width(), place.height(), corner, false);
    BOOL animate = FALSE;
    SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animate, 0);
    notice.slideStart = animate ? (GetTickCount() | 1) : 0;
    if (notice.slideStart != 0) {
        SetTimer(notice.window, kTimerNoticeSlide, 16, nullptr);
    }
    SetWindowPos(notice.window, HWND_TOPMOST, place.left, place.top, place.width(), place.height(),
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
    InvalidateRect(notice.window, nullptr, FALSE);
    notice.periodMs = static_cast<UINT>(noticeTimeoutMs(hasVideo));
    SetTimer(notice.window, kTimerNoticeHide, notice.periodMs, nullptr);
}

void hideNotice() {
    if (!notice.window) {
        return;
    }
    KillTimer(notice.window, kTimerNoticeHide);
    KillTimer(notice.window, kTimerNoticeSlide);
    ShowWindow(notice.window, SW_HIDE);
    notice.hover = NoticeElement::None;
}

void destroyNotice() {
    if (notice.window) {
        DestroyWindow(notice.window);
        notice.window = nullptr;
    }
}

}  // namespace hooks
}  // namespace zelk
