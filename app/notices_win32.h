#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "app/capture_exclusion_win32.h"
#include "app/controller_flags.h"
#include "app/program_values.h"
#include "base/platform_types.h"
#include "overlays/cue_player_win32.h"
#include "overlays/notice_layout.h"
#include "settings/app_settings.h"
#include "ui/tooltip_win32.h"

namespace zelk {

// What the notices need from the controller.
class NoticesHost {
public:
    virtual ~NoticesHost() = default;
    virtual ControllerFlags flags() = 0;
    virtual const AppSettings& appSettings() = 0;
    // The work area of the recorded monitor (the primary one by default).
    virtual Rect noticeArea() = 0;
    // The indicator's rectangle while it lingers after a save.
    virtual std::optional<Rect> lingeringIndicator() = 0;
    // The notice's two buttons.
    virtual void openOrderNumberDialog(const std::wstring& video) = 0;
    virtual void copyVideo(const std::wstring& video) = 0;
};

// The notice in the corner of the recorded monitor and the two cues.
class Notices {
public:
    Notices(NoticesHost& host, const ProgramValues& values,
            CaptureExclusion& capture = systemCaptureExclusion())
        : host_(host), values_(values), capture_(capture) {}
    Notices(const Notices&) = delete;
    Notices& operator=(const Notices&) = delete;
    ~Notices() { destroy(); }

    void playStartCue();
    void playSaveCue();
    // `video` is the file the notice's two buttons act on (none for a plain
    // notice). Nothing unless idle, while exiting or with Quiet on.
    void show(const std::wstring& title, const std::wstring& text, const std::wstring& video = {});
    void hide();
    // The UI scale changed: a shown notice takes its new size and place.
    void rescale();
    void destroy();

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    float slideProgress() const;
    void paintWindow(HDC dc, int width, int height);
    NoticeElement elementAt(LPARAM lParam) const;
    NoticeElement elementAtClient(int x, int y) const;
    bool create(int width, int height);
    // Shapes the window and puts it in its corner, shown.
    void place(const Rect& where);
    void playCue(bool startCue);
    // Shows the current look: the layered picture, or a repaint of the
    // region-shaped window where layering failed.
    void render();
    void useRegionFallback();
    void updateTips();

    NoticesHost& host_;
    const ProgramValues& values_;
    CaptureExclusion& capture_;
    CuePlayerWin32 player_;
    HWND window_ = nullptr;
    std::wstring title_;
    std::wstring text_;
    std::wstring video_;
    NoticeElement hover_ = NoticeElement::None;
    NoticeElement pressed_ = NoticeElement::None;
    bool tracking_ = false;
    // Layered: per-pixel alpha, smooth corners and a shadow in a margin round
    // the card; else the card alone, cut by a window region.
    bool layered_ = true;
    int margin_ = 0;
    Rect place_;  // the card on the screen
    Tooltip tips_;
    std::uint32_t slideStart_ = 0;  // GetTickCount, 0 = no slide
    UINT periodMs_ = 0;
};

}  // namespace zelk
