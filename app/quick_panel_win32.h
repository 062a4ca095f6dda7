#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "app/capture_exclusion_win32.h"
#include "app/controller_flags.h"
#include "app/floating_card_win32.h"
#include "app/program_values.h"
#include "engine/session/session.h"
#include "library/catalogue.h"
#include "settings/app_settings.h"
#include "ui/panel_model.h"
#include "ui/quick_panel_model.h"
#include "ui/tooltip_win32.h"

namespace zelk {

// What the quick panel needs from the controller.
class QuickPanelHost {
public:
    virtual ~QuickPanelHost() = default;
    virtual ControllerFlags flags() = 0;
    // What the main window's panel shows now.
    virtual PanelView panelView() = 0;
    // The switches the panel turns while idle, and the running session's
    // mutes it turns while recording.
    virtual AppSettings& appSettings() = 0;
    virtual Session& session() = 0;
    virtual const std::vector<RecentRecording>& recentRecordings() = 0;
    virtual void rebuildRecentRecordings() = 0;
    // Ends a key capture of the main window's panel.
    virtual void cancelKeyCapture() = 0;
    virtual void hideNotice() = 0;
    virtual void startRecording() = 0;
    virtual void requestStop() = 0;
    virtual void showMainWindow() = 0;
    virtual void refreshUi() = 0;
    virtual void openGallery() = 0;
    virtual void openOrderNumberDialog(const std::wstring& path) = 0;
    virtual void copyVideo(const std::wstring& path) = 0;
};

// The quick panel's window: a topmost popup painted by the program that
// starts and stops recording, switches the sources and acts on the newest
// recordings without the main window. It is a floating card: a click on its
// shadow is a click outside it.
class QuickPanel {
public:
    QuickPanel(HWND mainWindow, QuickPanelHost& host, const ProgramValues& values,
               CaptureExclusion& capture = systemCaptureExclusion())
        : mainWindow_(mainWindow), host_(host), values_(values), capture_(capture) {}
    QuickPanel(const QuickPanel&) = delete;
    QuickPanel& operator=(const QuickPanel&) = delete;
    ~QuickPanel() { destroy(); }

    // Shown when hidden (not while exiting, with a box open or with the main
    // window disabled), else hidden.
    void toggle();
    void hide();
    // With rebuild the recent list is read again first and the panel takes
    // its new height; nothing happens while the panel is hidden.
    void refresh(bool rebuild);
    void repaint() { refresh(false); }
    // Keeps the panel on its monitor's work area after a display change.
    void place();
    // The UI scale changed: a shown panel takes its new size.
    void rescale();
    bool visible() const;
    HWND window() const { return window_; }
    void destroy();

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    QuickPanelView currentView();
    bool itemEnabled(int item);
    // Shows the current look: the layered picture, or a repaint where the
    // panel is region-shaped.
    void invalidate();
    void applySize();
    // The card at its place now, in screen pixels.
    Rect cardRect() const;
    bool onCard(POINT client) const;
    void updateTips();
    void placeOn(HMONITOR monitor);
    bool create();
    void show();
    void showInFolder(const std::wstring& path);
    void runEntryItem(const QuickPanelView& view, int item);
    void runItem(int item);
    int itemAtPoint(POINT point);
    void setItemCursor(int item);
    void moveFocus(int step);
    bool onKeyDown(WPARAM key, LPARAM lParam);
    void paint(HWND window);

    HWND mainWindow_;
    QuickPanelHost& host_;
    const ProgramValues& values_;
    CaptureExclusion& capture_;
    HWND window_ = nullptr;
    FloatingCard card_;
    POINT cardTopLeft_{0, 0};  // on the screen
    Tooltip tips_;
    int hover_ = 0;
    int focus_ = 0;
    int pressed_ = 0;
};

}  // namespace zelk
