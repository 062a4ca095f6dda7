/*
 * Keeps one monitor's picture in a frame of fixed size and runs the per-frame sequence over the
 * platform parts. A frame passes from the source's copy through the blacked bars, the cursor and
 * the mask to a final flush, each step drawing over the one before. The session hands over monitor
 * changes through a flag and a locked rectangle, which grabFrame picks up before it captures.
 */
#include "engine/capture/screen_capture.h"

#include <mutex>

#include "base/diagnostics_log.h"
#include "base/failure.h"
#include "engine/capture/game_window.h"
#include "engine/capture/letterbox.h"
#include "engine/capture/mask.h"
#include "engine/session/session.h"
#include "engine/session/settings.h"

namespace zelk {

void CaptureSurface::fillBlack(const Placement& area) {
    // Drawing still queued by the platform could otherwise land on top of the black written here.
    flush();
    zelk::fillBlack(frame(), area);
}

ScreenCapture::ScreenCapture(CaptureParts parts, const Rect& source, OutputSize size)
    : parts_(std::move(parts)), size_(size), source_(source), dest_{0, 0, size.width, size.height} {
    resetCapture();
}

ScreenCapture::~ScreenCapture() {
    // The frame memory first, then the screen context and the duplication,
    // then the cached cursor.
    parts_.surface.reset();
    parts_.source.reset();
    parts_.cursor.reset();
}

void ScreenCapture::resetCapture() {
    parts_.source->reset(source_);
    if (parts_.cursor) {
        parts_.cursor->reset();
    }
}

void ScreenCapture::retarget(const Rect& source) {
    // Tested before any member changes, so a refused rectangle leaves the previous source and
    // placement intact.
    if (source.left >= source.right || source.top >= source.bottom) {
        fail(kMessageModeChange);
    }
    source_ = source;
    dest_ = letterbox(source.width(), source.height(), size_);
    logEvent("capture.monitor_changed",
             {logNumber("left", source.left), logNumber("top", source.top),
              logNumber("width", source.width()), logNumber("height", source.height())});
    // The new placement may be smaller than the old one, whose picture would otherwise remain
    // around it.
    parts_.surface->fillBlack({0, 0, size_.width, size_.height});
    resetCapture();
}

void ScreenCapture::captureFrame(bool drawCursor, bool mask) {
    if (source_.width() <= 0 || source_.height() <= 0) {
        fail(kMessageScreenUnavailable);
    }
    if (!parts_.source->copy(source_, dest_)) {
        fail(kMessageScreenUnavailable);
    }
    // The pointer may reach over the bars of a letterboxed monitor: they are
    // blacked for every frame, so that it leaves no trace there.
    for (const Placement& bar : letterboxBars(dest_, size_)) {
        parts_.surface->fillBlack(bar);
    }
    // Must follow the copy, because pointerVisible describes the picture copied last.
    if (drawCursor && parts_.cursor && parts_.source->pointerVisible()) {
        parts_.cursor->draw(source_, dest_);
    }
    if (mask) {
        // Comes after the cursor, so a pointer over the masked area is covered too.
        parts_.surface->fillBlack(maskArea(dest_, source_.width(), source_.height()));
    }
    parts_.surface->flush();
}

void ScreenCapture::setScaleFilter(ScaleFilter filter) {
    parts_.source->setScaleFilter(filter);
}

bool ScreenCapture::duplicating() const {
    return parts_.source->duplicating();
}

std::int64_t ScreenCapture::takeDesktopFrames() {
    return parts_.source->takeDesktopFrames();
}

bool ScreenCapture::gameInFront(WindowHandle gameWindow, std::uint32_t gamePid) {
    return parts_.windows && gameWindowInFront(*parts_.windows, gameWindow, gamePid);
}

std::unique_ptr<ScreenCapture> createRecordingCapture(const Settings& settings) {
    auto capture = createScreenCapture(settings.monitorRect,
                                       recordingOutputSize(settings.monitorRect, settings.height),
                                       settings.compatibleCapture);
    capture->setScaleFilter(settings.eco ? ScaleFilter::Fast : ScaleFilter::Smooth);
    return capture;
}

bool grabFrame(Session& session, ScreenCapture& capture, const Settings& settings) {
    if (session.monitorChanged.load()) {
        Rect next;
        {
            // Rectangle and flag are taken under one lock, which is released before retarget does
            // its slower reset.
            std::lock_guard<std::mutex> lock(session.monitorLock);
            next = session.newMonitorRect;
            session.monitorChanged = false;
        }
        capture.retarget(next);
    }
    if (settings.gameWindow && !capture.gameInFront(settings.gameWindow, settings.gameWindowPid)) {
        return false;
    }
    capture.captureFrame(settings.cursor, settings.mask);
    if (!settings.gameWindow) {
        return true;
    }
    // The game may lose the front during the copy, so the frame is filled by now but false still
    // tells the caller not to count it as the game's.
    return capture.gameInFront(settings.gameWindow, settings.gameWindowPid);
}

bool grabFirstFrame(Session& session, ScreenCapture& capture, const Settings& settings) {
    // With a 2560 × 1440 monitor and a 1280 × 720 frame scaled() is true; with equal sizes no
    // filter is switched. Eco is excluded, so going back to Smooth below restores the recording's
    // own filter.
    const bool fastFirst = !settings.eco && !capture.duplicating() && capture.scaled();
    if (fastFirst) {
        capture.setScaleFilter(ScaleFilter::Fast);
    }
    const bool grabbed = grabFrame(session, capture, settings);
    if (fastFirst) {
        capture.setScaleFilter(ScaleFilter::Smooth);
    }
    return grabbed;
}

}  // namespace zelk
