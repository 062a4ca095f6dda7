// Times one full paint of the control panel at scale 1 (the surface and its
// 19 buttons, double-buffered, one BitBlt) against a bare BitBlt of the same
// size, and prints both with their ratio.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/gdi_handles_win32.h"
#include "ui/draw_win32.h"
#include "ui/panel_paint_win32.h"
#include "ui/panel_render_win32.h"

namespace {

using namespace zelk;

double nowMs() {
    LARGE_INTEGER counter;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    // Multiplying as double before dividing keeps fractions of a millisecond: 25,000 ticks at
    // 10,000,000 a second give 2.5.
    return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// The median keeps a few rounds interrupted by other work from shifting the result. For an even
// count it is the upper of the two middle values: 50 rounds give index 25. At least one round is
// required, as an empty list has no element to return.
template <typename Body>
double medianMs(int rounds, Body body) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const double start = nowMs();
        body();
        times.push_back(nowMs() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int wmain() {
    // Keeps Windows from scaling coordinates for this process; it has to come before any window or
    // screen context is used.
    SetProcessDPIAware();
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) {
        return 1;
    }
    useUiFontFamily(detectUiFontFamily());
    {
        // Declared so that the contexts go before their bitmaps.
        const UniqueScreenDc screenDc(GetDC(nullptr));
        HDC screen = screenDc.get();
        // Made from the screen context, because a fresh memory context holds a monochrome bitmap
        // and would yield monochrome ones.
        const UniqueBitmap targetBitmap(CreateCompatibleBitmap(screen, kPanelWidth, kPanelHeight));
        const UniqueBitmap sourceBitmap(CreateCompatibleBitmap(screen, kPanelWidth, kPanelHeight));
        const UniqueMemoryDc targetDc(CreateCompatibleDC(screen));
        const UniqueMemoryDc sourceDc(CreateCompatibleDC(screen));
        HDC target = targetDc.get();
        HDC source = sourceDc.get();
        SelectObject(target, targetBitmap.get());
        SelectObject(source, sourceBitmap.get());
        PanelView view;
        view.monitorLabel = L"Основной  ·  1920 × 1080";
        view.recordingsFolder = L"C:\\Users\\Анна\\Videos\\Зелк";
        view.startKeyName = view.stopKeyName = L"\\";
        view.startRegistered = view.stopRegistered = true;
        // The window's paint and then each button's own WM_DRAWITEM paint.
        auto fullPaint = [&] {
            paintBuffered(target, 0, 0, kPanelWidth, kPanelHeight, 1.0f,
                          [&](Gdiplus::Graphics& g) { paintPanel(g, view, nullptr); });
            const RecordRow row = recordRow(view);
            // Each place is a copy, since Record and Game take their position from the row
            // computed for this view, and OpenVideo is skipped when that row does not show it.
            for (ButtonPlace place : panelButtons()) {
                if (place.id == PanelButton::Record) {
                    place = row.record;
                } else if (place.id == PanelButton::Game) {
                    place = row.game;
                } else if (place.id == PanelButton::OpenVideo && !row.showOpenVideo) {
                    continue;
                }
                paintBuffered(target, place.x, place.y, place.width, place.height, 1.0f,
                              [&](Gdiplus::Graphics& g) {
                                  drawPanelButton(g, view, nullptr, place.id, 0, place.width,
                                                  place.height, place.x, place.y, 1.0f);
                              });
            }
        };
        // The same surface paint without the buttons, so that subtracting its time leaves the
        // buttons' share.
        auto surfaceOnly = [&] {
            paintBuffered(target, 0, 0, kPanelWidth, kPanelHeight, 1.0f,
                          [&](Gdiplus::Graphics& g) { paintPanel(g, view, nullptr); });
        };
        // One untimed run keeps first-use costs out of the samples.
        fullPaint();
        const double paint = medianMs(50, fullPaint);
        const double surface = medianMs(50, surfaceOnly);
        const double blit = medianMs(200, [&] {
            BitBlt(target, 0, 0, kPanelWidth, kPanelHeight, source, 0, 0, SRCCOPY);
            // GDI may batch calls, so the flush makes the copy itself count, not just its
            // queueing.
            GdiFlush();
        });
        std::printf("full panel paint at scale 1: %.3f ms (median of 50)\n", paint);
        // The buttons' share is a difference of two medians: 6.0 ms in full and 4.5 ms for the
        // surface print 1.5 ms. It is an estimate and can be slightly off through timing noise.
        std::printf("  of which the surface:      %.3f ms, the 19 buttons: %.3f ms\n", surface,
                    paint - surface);
        std::printf("bare BitBlt of 466 x 684:    %.3f ms (median of 200)\n", blit);
        std::printf("ratio paint / BitBlt:        %.1f\n", blit > 0 ? paint / blit : 0.0);
    }
    // Runs before GdiplusShutdown, since GDI+ objects must not be released after it. The block
    // above has already freed the contexts and bitmaps.
    releaseDrawingCache();
    Gdiplus::GdiplusShutdown(token);
    return 0;
}
