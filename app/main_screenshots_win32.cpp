// Renders the control panel in its states and themes, and every message box
// the controller shows, into PNG files of the folder given as argument.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/games_win32.h"
#include "app/settings_menu_win32.h"
#include "encoders/avi_writer.h"
#include "engine/outputs/recording_files.h"
#include "engine/session/session.h"
#include "overlays/indicator_picture.h"
#include "overlays/indicator_placement.h"
#include "overlays/notice_paint_win32.h"
#include "overlays/replay_bar_layout.h"
#include "overlays/replay_bar_paint_win32.h"
#include "overlays/tray_menu_model.h"
#include "settings/app_settings.h"
#include "ui/background_picture_win32.h"
#include "ui/controller_texts.h"
#include "ui/draw_win32.h"
#include "ui/panel_render_win32.h"
#include "ui/layered_paint_win32.h"
#include "ui/png_file_win32.h"
#include "ui/popup_menu_win32.h"
#include "ui/quick_panel_paint_win32.h"
#include "ui/settings_menu_model.h"
#include "ui/window_picture_win32.h"

namespace {

using namespace zelk;

// Fills a view with fixed sample data, so every run draws the same panel. Only the duration and
// the saved-recording flag depend on the state: Recording shows 83 seconds (1 min 23 s) of running
// time, while Idle and also Stopping take the other branch and show a finished recording of 754
// seconds (12 min 34 s).
PanelView sampleView(AppState state, bool dark) {
    PanelView v;
    v.state = state;
    v.dark = dark;
    v.monitorLabel = L"Основной  ·  1920 × 1080";
    v.recordingsFolder = L"C:\\Users\\Анна\\Videos\\Зелк";
    v.startKeyName = v.stopKeyName = L"\\";
    v.startRegistered = v.stopRegistered = v.fallbackRegistered = true;
    v.quickKeyLabel = L"Ctrl + Alt + Z";
    v.quality = 0;
    if (state == AppState::Recording) {
        v.lastDurationSeconds = 83;
    } else {
        v.haveSavedRecording = true;
        v.lastDurationSeconds = 754;
    }
    return v;
}

// Draws one panel off screen, without a window, and writes it as name.png. The optional picture is
// the panel's background and stays owned by the caller. The result goes back to wmain, which adds
// it to the overall outcome, so a failed file is named on the console without stopping the run.
bool savePanel(const std::wstring& folder, const std::wstring& name, const PanelView& view,
               float scale, Gdiplus::Bitmap* picture = nullptr) {
    auto bitmap = renderPanel(view, picture, scale, PanelButton::None);
    const bool saved = savePng(*bitmap, folder + L"\\" + name + L".png");
    std::wprintf(L"%ls %ls\n", saved ? L"saved" : L"FAILED", name.c_str());
    return saved;
}

// Four recordings as the catalogue lists them, newest first.
std::vector<RecentRecording> sampleRecordings() {
    // The rows differ on purpose: sizes in two units, labels with and without a date, and order
    // numbers that are empty, short and long, so that each variant of the list is drawn at least
    // once.
    const struct {
        const wchar_t* label;
        const wchar_t* size;
        const wchar_t* order;
    } rows[] = {{L"Сегодня   14:05:31", L"48.3 МБ", L""},
                {L"Сегодня   11:20:07", L"1.2 ГБ", L"4512"},
                {L"Резерв   10:58:44", L"312.0 МБ", L""},
                {L"16.12.2026   19:02:10", L"7.9 МБ", L"2026-12-ZK-0042"}};
    std::vector<RecentRecording> recent;
    for (const auto& row : rows) {
        RecentRecording r;
        // The path is only built from the label to fill the field; no such file is created here.
        r.path = std::wstring(L"C:\\Users\\Анна\\Videos\\Зелк\\") + row.label + L".mp4";
        r.label = row.label;
        r.sizeText = row.size;
        r.orderNumber = row.order;
        recent.push_back(r);
    }
    return recent;
}

// The desktop's blue that the floating windows are shown over.
constexpr std::uint32_t kDesktopBlue = 0x3A6EA5;

// Puts a layered window's translucent picture on the desktop colour and saves it, since corners
// and shadows can only be judged against something behind them. The quick panel, the notices and
// the replay bar all end here.
bool saveLayered(const std::wstring& folder, const std::wstring& name,
                 const LayeredPicture& picture) {
    auto bitmap = layeredOver(picture, kDesktopBlue);
    // The test for pixels comes first, so the bitmap is only dereferenced for a picture that has
    // some. An empty picture counts as a failure and writes no file.
    const bool saved = !picture.pixels.empty() && savePng(*bitmap, folder + L"\\" + name + L".png");
    std::wprintf(L"%ls %ls\n", saved ? L"saved" : L"FAILED", name.c_str());
    return saved;
}

// The quick panel as its layered window shows it: smooth corners and a
// shadow over the desktop.
bool saveQuickPanel(const std::wstring& folder, const std::wstring& name,
                    const QuickPanelView& view, float scale) {
    return saveLayered(folder, name, renderQuickPanelLayered(view, scale));
}

// Shows a real message box and takes its picture from the screen once it
// is painted, then answers it.
bool saveMessageBox(const std::wstring& folder, const std::wstring& name, const std::wstring& text,
                    UINT icon, const wchar_t* caption) {
    // Written by the watcher thread and read here after the join. It stays false when the box is
    // never found, so that case is reported as FAILED.
    std::atomic<bool> saved{false};
    // MessageBoxW holds the calling thread until the box is answered, so a second thread has to
    // find the box, take the picture and answer it. It must be running before the box opens.
    std::thread watcher([&] {
        HWND box = nullptr;
        for (int i = 0; i < 500 && !box; ++i) {
            // #32770 is the window class of Windows dialogs, message boxes included; the caption
            // tells this box from other dialogs. Up to 500 tries with 20 ms between them give the
            // box about 10 seconds to appear.
            box = FindWindowW(L"#32770", caption);
            Sleep(20);
        }
        if (!box) {
            return;
        }
        RedrawWindow(box, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        Sleep(300);  // the box paints on its own thread's loop
        saved = saveWindowPng(box, folder + L"\\" + name + L".png");
        // Acts as a press of OK, which ends the box and lets MessageBoxW return. It has to follow
        // the capture, because the box is gone afterwards.
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
    // MB_OK is zero, so a caller can pass MB_OKCANCEL together with the icon and get both buttons.
    // The picture is taken from the screen, hence the request to bring the box to the front.
    MessageBoxW(nullptr, text.c_str(), caption, MB_OK | icon | MB_SETFOREGROUND);
    // The watcher uses this function's locals by reference, so it has to finish before they go out
    // of scope. A std::thread destroyed while still joinable would also end the program.
    watcher.join();
    std::wprintf(L"%ls %ls\n", saved ? L"saved" : L"FAILED", name.c_str());
    return saved;
}

// Progress 1.0 is the notice at rest, the same value Notices::slideProgress() gives once its slide
// is over. Hover and pressed are separate, because a button held down is normally under the
// pointer too.
bool saveNotice(const std::wstring& folder, const std::wstring& name, const NoticeContent& content,
                NoticeElement hover, float scale, NoticeElement pressed = NoticeElement::None) {
    return saveLayered(folder, name, renderNoticeLayered(content, hover, 1.0, pressed, scale));
}

// The pill as the indicator window pushes it, on the desktop's blue so that
// its translucent body shows.
bool saveIndicator(const std::wstring& folder, const std::wstring& name, IndicatorMode mode,
                   int islandScale, int alpha, bool stopSign, float scale) {
    // The size is worked out once and used for the look, the wrapping bitmap and the margin below;
    // these have to agree, or the rows of pixels would be read at the wrong width.
    const PixelSize size = indicatorSize(islandScale, scale);
    IndicatorLook look;
    look.width = size.width;
    look.height = size.height;
    look.mode = mode;
    look.stopSign = stopSign;
    look.alphaPercent = alpha;
    // Only the recording pill gets a phase for its bars, a fixed one so that the picture is the
    // same on every run. The other modes get -1.
    look.barPhase = mode == IndicatorMode::Recording ? 3 : -1;
    std::vector<std::uint8_t> pixels = renderIndicator(look);
    // This bitmap wraps the vector's memory instead of copying it, with four bytes a pixel and
    // therefore width * 4 bytes a row. The vector is declared first and so outlives it; do not
    // resize it while the bitmap is in use.
    Gdiplus::Bitmap pill(size.width, size.height, size.width * 4, PixelFormat32bppPARGB,
                         pixels.data());
    // Eight pixels of desktop on each side: a pill 100 pixels wide gives a picture of 116.
    const int margin = 8;
    Gdiplus::Bitmap bitmap(size.width + 2 * margin, size.height + 2 * margin, PixelFormat32bppARGB);
    {
        // The inner block ends the Graphics object before the bitmap is saved, so that no drawing
        // is still pending on it.
        Gdiplus::Graphics g(&bitmap);
        // The same blue as kDesktopBlue, written as separate channels: 0x3A is 58, 0x6E is 110 and
        // 0xA5 is 165.
        g.Clear(Gdiplus::Color(255, 58, 110, 165));
        // The explicit width and height keep the pill at one pixel to one pixel; without them GDI+
        // would scale it by the resolutions of the two bitmaps.
        g.DrawImage(&pill, margin, margin, size.width, size.height);
    }
    const bool saved = savePng(bitmap, folder + L"\\" + name + L".png");
    std::wprintf(L"%ls %ls\n", saved ? L"saved" : L"FAILED", name.c_str());
    return saved;
}

// Opens a themed popup menu on the screen at (x, y), takes its picture once
// it has painted and closes it again.
bool saveMenu(const std::wstring& folder, const std::wstring& name,
              const std::vector<PopupMenuItem>& items, const MenuLook& look, int x, int y,
              UINT alignment) {
    // A popup menu needs an owner window to receive its messages. This one is a single pixel, is
    // never shown, and exists only for the length of this call.
    HWND owner = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
    PopupMenu menu = PopupMenu::build(items, look);
    // Either part can fail on its own, so the owner is destroyed here only if it was made. Nothing
    // was started yet, and no thread needs to be joined.
    if (!owner || !menu) {
        if (owner) {
            DestroyWindow(owner);
        }
        std::wprintf(L"FAILED %ls\n", name.c_str());
        return false;
    }
    std::atomic<bool> saved{false};
    // As with the message boxes, the calling thread is busy with the menu while it is open, so the
    // capture and the closing are done from a second thread that is started first.
    std::thread watcher([&] {
        HWND shown = nullptr;
        for (int i = 0; i < 500 && !shown; ++i) {
            // #32768 is the class of every popup menu on the desktop, and the search has no title
            // to go by. The process id and visibility checks keep another program's menu, or one
            // not yet shown, out of the picture.
            HWND candidate = FindWindowW(L"#32768", nullptr);
            DWORD pid = 0;
            GetWindowThreadProcessId(candidate, &pid);
            if (candidate && pid == GetCurrentProcessId() && IsWindowVisible(candidate)) {
                shown = candidate;
            }
            Sleep(20);
        }
        if (shown) {
            const WindowPicture picture = capturePainted(shown, menuBackground(look.dark), 5000);
            // A blank capture is treated as a failure and not saved, so an empty menu cannot pass
            // for a good picture.
            saved = !picture.blank() && savePicturePng(picture, folder + L"\\" + name + L".png");
        }
        // Posted whether or not the menu was found: this is what closes it, and without it track()
        // would keep the main thread waiting. It comes after the capture, since a closed menu has
        // nothing left to take.
        PostMessageW(owner, WM_CANCELMODE, 0, 0);
    });
    // Windows expects a menu's owner to be the foreground window; otherwise the menu may not close
    // when it loses the focus.
    SetForegroundWindow(owner);
    menu.track(owner, TPM_NONOTIFY | alignment, x, y);
    watcher.join();
    // Only after the join, because the watcher still posts to this window as its last step.
    DestroyWindow(owner);
    std::wprintf(L"%ls %ls\n", saved ? L"saved" : L"FAILED", name.c_str());
    return saved;
}

// The replay bar as its layered window shows it: a smooth pill with its
// shadow over the desktop.
bool saveReplayBar(const std::wstring& folder, const std::wstring& name, const std::wstring& text,
                   float scale, bool hovered = false, bool pressed = false) {
    return saveLayered(folder, name, renderReplayBarLayered(text, scale, hovered, pressed));
}

bool saveTrayMenu(const std::wstring& folder, const std::wstring& name,
                  const TrayMenuInputs& inputs, const MenuLook& look) {
    // No alignment flag is given, so the point (400, 120) is the menu's top left corner.
    return saveMenu(folder, name, trayPopupItems(trayMenuItems(inputs)), look, 400, 120,
                    TPM_RIGHTBUTTON);
}

// The settings menu as the panel's button opens it: up and to the left of
// the point.
bool saveSettingsMenu(const std::wstring& folder, const std::wstring& name, const MenuLook& look) {
    // Default settings except for the opacity, so the menu shows a value picked here and not one
    // read from the user's saved settings.
    AppSettings settings;
    settings.islandAlpha = 75;
    return saveMenu(folder, name, settingsPopupItems(settingsMenuEntries(settings, true, false)),
                    look, 610, 700, TPM_BOTTOMALIGN | TPM_RIGHTALIGN);
}

// The recording variant also turns on automatic recording and offers an update version, so the two
// tray pictures together cover entries that one state alone would not show.
TrayMenuInputs sampleTrayMenu(AppState state) {
    TrayMenuInputs in;
    in.state = state;
    in.startRegistered = in.stopRegistered = in.fallbackRegistered = true;
    in.startKeyName = in.stopKeyName = L"\\";
    in.quickKeyLabel = L"Alt + Z";
    if (state == AppState::Recording) {
        in.autoRecord = true;
        in.gameButtonMode = 0;
        in.knownUpdateVersion = L"1.23";
    }
    return in;
}

}  // namespace

// Returns 2 without a folder argument, 1 when GDI+ cannot start or any picture failed, and 0 when
// all were saved. Most pictures are drawn off screen, but the menus and message boxes really open,
// so the run needs a visible desktop that nobody uses meanwhile.
int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fwprintf(stderr, L"usage: zelk-screenshots <folder>\n");
        return 2;
    }
    const std::wstring folder = argv[1];
    // The result is ignored because the call also fails for a folder that already exists. If the
    // folder cannot be made, the saves that follow fail and are reported. Only the last level of
    // the path is created.
    CreateDirectoryW(folder.c_str(), nullptr);
    // Has to come before the first window. Otherwise Windows could stretch the menus and boxes on
    // a scaled display, and screen coordinates would not match real pixels.
    SetProcessDPIAware();
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) {
        return 1;
    }
    useUiFontFamily(detectUiFontFamily());
    // Each result is joined with &=, which always evaluates its right side. One failure therefore
    // makes the exit code 1 but does not skip the remaining pictures, as && would.
    bool ok = true;
    // The scale the interface picks at 96 DPI, the Windows standard, on a 1366 × 728 area. It is
    // used for the pictures whose names end in that size.
    const float small = computeUiScale(96, 1366, 728);
    for (bool dark : {false, true}) {
        const std::wstring theme = dark ? L"dark" : L"light";
        ok &= savePanel(folder, L"panel-idle-" + theme, sampleView(AppState::Idle, dark), 1.0f);
        ok &= savePanel(folder, L"panel-recording-" + theme, sampleView(AppState::Recording, dark),
                        1.0f);
        ok &= savePanel(folder, L"panel-idle-" + theme + L"-1366x728",
                        sampleView(AppState::Idle, dark), small);
        ok &= savePanel(folder, L"panel-recording-" + theme + L"-1366x728",
                        sampleView(AppState::Recording, dark), small);
    }
    // A background picture: a photo-like 1920 × 1080 of coloured bands,
    // through the same decoding and cover-scaling as a chosen one.
    {
        Gdiplus::Bitmap photo(1920, 1080, PixelFormat32bppARGB);
        {
            Gdiplus::Graphics g(&photo);
            Gdiplus::LinearGradientBrush sky(Gdiplus::PointF(0, 0), Gdiplus::PointF(1920, 1080),
                                             Gdiplus::Color(255, 255, 140, 60),
                                             Gdiplus::Color(255, 40, 60, 160));
            g.FillRectangle(&sky, 0, 0, 1920, 1080);
            Gdiplus::SolidBrush sun(Gdiplus::Color(255, 255, 230, 120));
            g.FillEllipse(&sun, 860, 300, 260, 260);
            Gdiplus::SolidBrush hills(Gdiplus::Color(255, 30, 90, 70));
            // The ellipses reach past the left, right and bottom edges and are clipped there, so
            // only their upper arcs show as hills.
            g.FillEllipse(&hills, -200, 700, 1400, 800);
            g.FillEllipse(&hills, 800, 760, 1500, 700);
        }
        const std::wstring photoPath = folder + L"\\sample-photo.png";
        // The result is not added to ok directly: if the file could not be written, the decoding
        // below has nothing to read and the null check on the cover records the failure.
        savePng(photo, photoPath);
        std::unique_ptr<Gdiplus::Bitmap> cover = decodeCoverPicture(photoPath);
        // The file serves only as input for the decoding, so it is removed and does not stay among
        // the results.
        DeleteFileW(photoPath.c_str());
        ok &= cover != nullptr;
        if (cover) {
            // The panel only borrows the cover, which stays owned by the unique_ptr for both
            // calls. The pair combines light with idle and dark with recording, so two pictures
            // cover both themes and both states.
            ok &= savePanel(folder, L"panel-picture-light", sampleView(AppState::Idle, false), 1.0f,
                            cover.get());
            ok &= savePanel(folder, L"panel-picture-dark", sampleView(AppState::Recording, true),
                            1.0f, cover.get());
        }
    }
    // The quick panel keeps its own dark colours in both themes.
    for (bool dark : {false, true}) {
        const std::wstring theme = dark ? L"dark" : L"light";
        QuickPanelView empty;
        empty.panel = sampleView(AppState::Idle, dark);
        ok &= saveQuickPanel(folder, L"quick-panel-empty-" + theme, empty, 1.0f);
        // Starts as a copy of the empty view, so the two pictures differ only in the list and the
        // hovered item.
        QuickPanelView four = empty;
        four.recent = sampleRecordings();
        four.hover = 12;
        ok &= saveQuickPanel(folder, L"quick-panel-four-" + theme, four, 1.0f);
    }
    {
        QuickPanelView recording;
        recording.panel = sampleView(AppState::Recording, true);
        recording.panel.sound = true;
        recording.panel.mic = false;
        recording.recent = sampleRecordings();
        // Keeps the first two entries, which are the newest: those of 14:05:31 and 11:20:07.
        recording.recent.resize(2);
        recording.focus = 14;
        ok &= saveQuickPanel(folder, L"quick-panel-recording-dark", recording, 1.0f);
        // The same view again at one and a half times the size, to show whether spacing and text
        // scale together.
        ok &= saveQuickPanel(folder, L"quick-panel-recording-dark-150", recording, 1.5f);
    }
    // Buttons under the pointer and, for the quick panel, held down.
    for (const auto& [scale, suffix] : {std::pair<float, const wchar_t*>{1.0f, L""},
                                        std::pair<float, const wchar_t*>{1.5f, L"-150"}}) {
        // The name is put together from the button, the theme and the scale, for example
        // panel-hover-record-dark-150. Two scales, two themes and four buttons make 16 panel
        // pictures, and any new button needs a name part of its own or it overwrites another file.
        for (bool dark : {false, true}) {
            const std::wstring theme = dark ? L"-dark" : L"-light";
            for (const auto& [button, what] :
                 {std::pair<PanelButton, const wchar_t*>{PanelButton::Monitor, L"monitor"},
                  {PanelButton::Record, L"record"},
                  {PanelButton::OpenVideo, L"open-video"},
                  {PanelButton::Gallery, L"gallery"}}) {
                PanelView hovered = sampleView(AppState::Idle, dark);
                hovered.hover = button;
                ok &= savePanel(folder, std::wstring(L"panel-hover-") + what + theme + suffix,
                                hovered, scale);
            }
        }
        for (bool dark : {false, true}) {
            const std::wstring theme = dark ? L"-dark" : L"-light";
            QuickPanelView pressed;
            pressed.panel = sampleView(AppState::Idle, dark);
            pressed.recent = sampleRecordings();
            pressed.hover = quickEntryItem(1, QuickEntryAction::Copy);
            ok &= saveQuickPanel(folder, L"quick-panel-copy-hovered" + theme + suffix, pressed,
                                 scale);
            // Changed only after the hovered picture was saved, since both use the same view. The
            // hover is kept, because a button held down still has the pointer over it.
            pressed.pressed = pressed.hover;
            ok &= saveQuickPanel(folder, L"quick-panel-copy-pressed" + theme + suffix, pressed,
                                 scale);
        }
    }
    // The idle sample has a finished recording of 754 seconds; clearing both fields gives the
    // panel as it looks before anything was recorded.
    PanelView fresh = sampleView(AppState::Idle, false);
    fresh.haveSavedRecording = false;
    fresh.lastDurationSeconds = 0;
    ok &= savePanel(folder, L"panel-ready-light", fresh, 1.0f);
    PanelView saving = sampleView(AppState::Stopping, true);
    ok &= savePanel(folder, L"panel-saving-dark", saving, 1.0f);

    // The last field tells whether the notice belongs to a video; Notices sets it from a non-empty
    // video path. The plain notice has it false.
    const NoticeContent saved{L"Запись сохранена", L"00:01:23   ·   2026-12-18 14-05-31 (3).mp4",
                              true};
    const NoticeContent plain{L"Подготовка MP4", L"Дождитесь сообщения о завершении.", false};
    for (float scale : {1.0f, 1.5f}) {
        // The exact comparison works because the value comes straight from the list above and is
        // not the result of a calculation.
        const std::wstring suffix = scale == 1.0f ? L"" : L"-150";
        ok &= saveNotice(folder, L"notice-saved" + suffix, saved, NoticeElement::None, scale);
        ok &= saveNotice(folder, L"notice-plain" + suffix, plain, NoticeElement::None, scale);
    }
    ok &= saveNotice(folder, L"notice-saved-copy-hovered", saved, NoticeElement::Copy, 1.0f);
    ok &= saveNotice(folder, L"notice-saved-copy-pressed", saved, NoticeElement::Copy, 1.0f,
                     NoticeElement::Copy);
    ok &= saveNotice(folder, L"notice-saved-order-hovered-150", saved, NoticeElement::OrderNumber,
                     1.5f);
    // The two recording rows differ only in the stop sign, which stands for the pointer being over
    // the pill.
    const struct {
        const wchar_t* name;
        IndicatorMode mode;
        bool stopSign;
    } pills[] = {{L"starting", IndicatorMode::Starting, false},
                 {L"recording", IndicatorMode::Recording, false},
                 {L"recording-hovered", IndicatorMode::Recording, true},
                 {L"saving", IndicatorMode::Saving, false},
                 {L"saved", IndicatorMode::Saved, false}};
    for (const auto& pill : pills) {
        ok &= saveIndicator(folder, std::wstring(L"window-indicator-") + pill.name, pill.mode, 100,
                            95, pill.stopSign, 1.0f);
    }
    // Two different ways to grow: here the pill's own size goes to 125 on an unscaled screen,
    // while the next call leaves it at 100 and raises the screen's scale to 1.5.
    ok &= saveIndicator(folder, L"window-indicator-recording-125-alpha55", IndicatorMode::Recording,
                        125, 55, false, 1.0f);
    ok &= saveIndicator(folder, L"window-indicator-recording-150", IndicatorMode::Recording, 100,
                        95, false, 1.5f);
    ok &= saveReplayBar(folder, L"window-replay-bar", replayBarText(replayBarSeconds(591), true),
                        1.0f);
    ok &= saveReplayBar(folder, L"window-replay-bar-click", replayBarText(12, false), 1.0f);
    ok &= saveReplayBar(folder, L"window-replay-bar-hovered",
                        replayBarText(replayBarSeconds(591), true), 1.0f, true);
    // Hovered stays true along with pressed, as it would be with a real pointer.
    ok &= saveReplayBar(folder, L"window-replay-bar-pressed",
                        replayBarText(replayBarSeconds(591), true), 1.0f, true, true);
    ok &= saveReplayBar(folder, L"window-replay-bar-150", replayBarText(replayBarSeconds(47), true),
                        1.5f);
    ok &= saveReplayBar(folder, L"window-replay-bar-hovered-150",
                        replayBarText(replayBarSeconds(47), true), 1.5f, true);
    ok &= saveReplayBar(folder, L"window-replay-bar-pressed-150",
                        replayBarText(replayBarSeconds(47), true), 1.5f, true, true);

    // The text is a std::wstring, not a pointer, because some entries are joined from a message
    // and a hint and need to own the result. The caption does double duty: it is shown, and it is
    // what the watcher searches for.
    const struct {
        const wchar_t* name;
        std::wstring text;
        UINT icon;
        const wchar_t* caption;
    } boxes[] = {
        {L"box-check-monitor-and-folder", kMessageCheckMonitorAndFolder, MB_ICONWARNING, kAppTitle},
        {L"box-cannot-start", kMessageCannotStart, MB_ICONERROR, kAppTitle},
        {L"box-session-failed", std::wstring(kMessageCannotCreateVideo) + kHintAvi, MB_ICONERROR,
         kAppTitle},
        {L"box-wait-for-export", kMessageWaitForExport, MB_ICONINFORMATION, kAppTitle},
        {L"box-folder-until-exit", kMessageFolderUntilExit, MB_ICONINFORMATION, kAppTitle},
        {L"box-older-version", kMessageOlderVersion, MB_ICONINFORMATION, kAppTitle},
        {L"box-update-blocked", kMessageUpdateBlocked, MB_ICONINFORMATION, kAppTitle},
        {L"box-update-question", updateQuestion(L"1.23"), MB_ICONQUESTION, kUpdateCaption},
        {L"box-picture-refused", kMessagePictureRefused, MB_ICONWARNING, kAppTitle},
        {L"box-replay-question", kReplayQuestion, MB_ICONQUESTION, kAppTitle},
        {L"box-replay-save-failed", std::wstring(kMessageAviWrite) + kHintReplayGoesOn,
         MB_ICONWARNING, kAppTitle},
        {L"box-settings-replay-first", kMessageReplayFirst, MB_ICONINFORMATION, kAppTitle},
        {L"box-settings-stop-capture-first", kMessageStopCaptureFirst, MB_ICONINFORMATION,
         kAppTitle},
        {L"box-settings-replay-off-first", kMessageReplayOffFirst, MB_ICONINFORMATION, kAppTitle},
        {L"box-settings-nvenc-question", kQuestionNvenc, MB_ICONINFORMATION | MB_OKCANCEL,
         kAppTitle},
        {L"box-settings-nvenc-failed", kMessageNvencFailed, MB_ICONWARNING, kAppTitle},
        {L"box-settings-mask-question", kQuestionMask, MB_ICONINFORMATION | MB_OKCANCEL, kAppTitle},
    };
    // Every popup menu in both themes, the tray menu at 1.5 too.
    for (bool dark : {false, true}) {
        const std::wstring theme = dark ? L"-dark" : L"-light";
        const MenuLook look{dark, 1.0f};
        ok &= saveTrayMenu(folder, L"menu-tray-idle" + theme, sampleTrayMenu(AppState::Idle), look);
        ok &= saveTrayMenu(folder, L"menu-tray-recording" + theme,
                           sampleTrayMenu(AppState::Recording), look);
        ok &= saveSettingsMenu(folder, L"menu-settings" + theme, look);
        std::vector<std::wstring> qualities;
        // Runs up to kQualityCount, so a quality added there appears in the picture without a
        // change here.
        for (int q = 0; q < kQualityCount; ++q) {
            qualities.push_back(qualityLabel(q));
        }
        // With right alignment the point is the menu's top right corner, so the menu extends to
        // the left of x = 436.
        ok &= saveMenu(folder, L"menu-quality" + theme, choiceMenuItems(qualities, 1), look, 436,
                       221, TPM_RIGHTALIGN);
        ok &=
            saveMenu(folder, L"menu-monitor" + theme,
                     choiceMenuItems(
                         {L"Экран 1  ·  Основной  ·  1920 × 1080", L"Экран 2  ·  2560 × 1440"}, 0),
                     look, 436, 177, TPM_RIGHTALIGN);
        // The null and zero fields are placeholders: the menu is closed by cancelling, so no entry
        // is ever chosen and only the texts matter.
        ok &= saveMenu(
            folder, L"menu-game" + theme,
            gameMenuItems({GameMenuEntry{nullptr, 0, L"Cyberpunk 2077  ·  Cyberpunk2077.exe"},
                           GameMenuEntry{nullptr, 0, L"Counter-Strike 2  ·  cs2.exe"}}),
            look, 446, 534, TPM_BOTTOMALIGN | TPM_RIGHTALIGN);
    }
    ok &= saveTrayMenu(folder, L"menu-tray-idle-dark-150", sampleTrayMenu(AppState::Idle),
                       MenuLook{true, 1.5f});
    // One box at a time: each call returns only after its box was answered. Most boxes share one
    // caption, so two open together could not be told apart.
    for (const auto& box : boxes) {
        ok &= saveMessageBox(folder, box.name, box.text, box.icon, box.caption);
    }

    // Cached drawing objects have to go before GDI+ is shut down, since releasing them afterwards
    // would call into a library that has already stopped.
    releaseDrawingCache();
    Gdiplus::GdiplusShutdown(token);
    return ok ? 0 : 1;
}
