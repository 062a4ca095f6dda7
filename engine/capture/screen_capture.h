#pragma once

#include <cstdint>
#include <memory>

#include "base/frame_buffer.h"
#include "base/platform_types.h"
#include "engine/capture/output_size.h"

namespace zelk {

class Session;
struct Settings;
class WindowQueries;

constexpr const wchar_t* kMessageScreenUnavailable =
    L"Экран недоступен. Проверьте подключение монитора или выберите в игре режим «Без рамки».";
constexpr const wchar_t* kMessageModeChange = L"Экран недоступен при смене видеорежима.";
constexpr const wchar_t* kMessageCaptureSetup = L"Не удалось подготовить захват экрана.";

// Where the monitor's picture lies inside the frame: the whole frame, or after
// a switch to a monitor of another shape the letterboxed middle part (the rest
// of the frame stays black).
struct Placement {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool operator==(const Placement&) const = default;
};

// How a scaled copy is filtered. Smooth averages the source pixels (HALFTONE
// on Windows, area averaging on X11); Fast picks one source pixel per output
// pixel (COLORONCOLOR, nearest neighbour) and is what eco mode keeps.
enum class ScaleFilter { Smooth, Fast };

// The memory the frame lives in (a DIB section selected into a memory device
// context on Windows, heap memory on Linux).
class CaptureSurface {
public:
    virtual ~CaptureSurface() = default;
    // The frame as the last capture left it (its memory may change from one
    // capture to the next: the screen's own image where nothing is scaled).
    virtual FrameBuffer frame() = 0;
    // Completes drawing the platform has queued before the CPU touches the
    // pixels (GDI batches calls per thread; GdiFlush on Windows).
    virtual void flush() {}
    // Blacks an area of the frame (the privacy mask, the whole frame after a
    // monitor change). A frame made on demand draws it when it is made.
    virtual void fillBlack(const Placement& area);
};

// One way of copying a monitor into the frame: desktop duplication, GDI, X11.
class ScreenSource {
public:
    virtual ~ScreenSource() = default;
    // Drops everything held for the previous target and prepares for
    // `source`. False when this way cannot capture that monitor at all.
    virtual bool reset(const Rect& source) = 0;
    // Drops everything held; the next reset prepares again.
    virtual void release() = 0;
    // Copies the monitor `source` into `dest` of the frame. False when this way
    // failed and must not be used again before the next reset; raises Failure
    // when the screen cannot be read by any means.
    virtual bool copy(const Rect& source, const Placement& dest) = 0;
    virtual void setScaleFilter(ScaleFilter filter) = 0;
    // Whether the pointer was shown on the picture copied last. Only desktop
    // duplication knows; everything else assumes it is.
    virtual bool pointerVisible() const { return true; }
    // Whether the next copy goes through desktop duplication.
    virtual bool duplicating() const { return false; }
    // Desktop frames presented since the previous call (desktop duplication
    // counts them; 0 elsewhere).
    virtual std::int64_t takeDesktopFrames() { return 0; }
    // After a failed copy: whether the failure passes by itself, so that a
    // reset is worth trying again later (desktop duplication loses its access
    // while a secure desktop is shown or a game switches to full screen).
    virtual bool failurePasses() const { return false; }
};

// Draws the mouse pointer into the frame, scaled like the picture.
class CursorOverlay {
public:
    virtual ~CursorOverlay() = default;
    virtual void draw(const Rect& source, const Placement& dest) = 0;
    // Forgets the cached pointer image (start, monitor change).
    virtual void reset() = 0;
};

// The pieces a capture is made of. The source and the cursor draw into the
// surface, so the platform factory builds them together.
struct CaptureParts {
    std::unique_ptr<CaptureSurface> surface;
    std::unique_ptr<ScreenSource> source;
    std::unique_ptr<CursorOverlay> cursor;   // may be null: no pointer is drawn
    std::unique_ptr<WindowQueries> windows;  // may be null: no game window is ever in front
};

// The capture state of one recording or replay buffer: one monitor scaled into
// a frame of fixed size, with the cursor and the privacy mask drawn on top.
class ScreenCapture {
public:
    // Takes the monitor rectangle (virtual-screen coordinates) and the fixed
    // output size, then resets the capture.
    ScreenCapture(CaptureParts parts, const Rect& source, OutputSize size);
    ~ScreenCapture();
    ScreenCapture(const ScreenCapture&) = delete;
    ScreenCapture& operator=(const ScreenCapture&) = delete;

    // The frame every encoder reads: outW × outH, top-down, as the last
    // capture left it (valid until the next capture).
    FrameBuffer frame() const { return parts_.surface->frame(); }
    OutputSize size() const { return size_; }
    const Rect& sourceRect() const { return source_; }
    const Placement& dest() const { return dest_; }

    // Drops the duplication, the cached cursor and the screen context, then
    // prepares the preferred way again for the current monitor.
    void resetCapture();

    // Switches to another monitor: letterboxes it into the unchanged frame,
    // blacks the frame and resets. Raises "Экран недоступен при смене
    // видеорежима." for an empty rectangle.
    void retarget(const Rect& source);

    // Fills the frame: the picture, then the cursor, then the mask.
    void captureFrame(bool drawCursor, bool mask);

    void setScaleFilter(ScaleFilter filter);
    // True while copies go through desktop duplication rather than GDI.
    bool duplicating() const;
    // True when the monitor is scaled (its size differs from the frame's).
    bool scaled() const {
        return source_.width() != size_.width || source_.height() != size_.height;
    }
    // Desktop updates since the previous call, for the adaptive rate.
    std::int64_t takeDesktopFrames();

    // Whether the followed game window (with its process id) is in front.
    bool gameInFront(WindowHandle gameWindow, std::uint32_t gamePid);

private:
    CaptureParts parts_;
    OutputSize size_;
    Rect source_;
    Placement dest_;
};

// The platform's capture: desktop duplication unless `compatible`, with GDI as
// the fall-back on Windows; X11 on Linux. The scale filter starts Smooth.
// Raises "Не удалось подготовить захват экрана." when the frame memory cannot
// be made.
std::unique_ptr<ScreenCapture> createScreenCapture(const Rect& source, OutputSize size,
                                                   bool compatible);

// The capture of a recording (start-up steps 1 to 3 of the loop): the frame
// sized by recordingOutputSize, duplication unless `compatibleCapture`, the
// Fast filter in eco mode and Smooth otherwise.
std::unique_ptr<ScreenCapture> createRecordingCapture(const Settings& settings);

// The capture of one frame: takes a waiting monitor change, tests that the
// followed game window is in front before and after capturing, and fills the
// frame with the settings' cursor and mask. False means the followed game is
// not (or no longer) in front; errors are raised.
bool grabFrame(Session& session, ScreenCapture& capture, const Settings& settings);

// The first frame of a recording: a GDI capture that scales uses the Fast
// filter for it (the start is not held up by smoothing), then goes back to
// Smooth unless in eco mode. Same result as grabFrame.
bool grabFirstFrame(Session& session, ScreenCapture& capture, const Settings& settings);

}  // namespace zelk
