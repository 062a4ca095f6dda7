/*
 * Assembles a screen capture whose duplication, GDI and cursor parts share one frame surface.
 */
#include "engine/capture/capture_dxgi_win32.h"
#include "engine/capture/capture_fallback.h"
#include "engine/capture/capture_gdi_win32.h"
#include "engine/capture/cursor_win32.h"
#include "engine/capture/game_window_win32.h"

namespace zelk {

std::unique_ptr<ScreenCapture> createScreenCapture(const Rect& source, OutputSize size,
                                                   bool compatible) {
    auto surface = std::make_unique<GdiSurface>(size);
    std::unique_ptr<ScreenSource> duplication;
    if (!compatible) {
        // Compatible capture leaves this null, and the fall-back source then uses GDI alone.
        duplication = std::make_unique<DxgiScreenSource>(*surface, systemDxgiEntryPoints());
    }
    CaptureParts parts;
    parts.source = std::make_unique<FallbackScreenSource>(
        std::move(duplication), std::make_unique<GdiScreenSource>(*surface));
    parts.cursor = std::make_unique<Win32CursorOverlay>(*surface);
    parts.windows = std::make_unique<Win32WindowQueries>();
    // Moved last, because the lines above dereference it; the references the parts were given stay
    // valid, as the surface object itself does not move.
    parts.surface = std::move(surface);
    return std::make_unique<ScreenCapture>(std::move(parts), source, size);
}

}  // namespace zelk
