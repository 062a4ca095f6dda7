/*
 * Reads a rectangle of the X11 root window and hands it to a ComposedFrame as 32-bit pixels.
 * copy() first has open() provide a connection and, where possible, a shared image for exactly
 * that rectangle, then reads the pixels and converts them only when the screen's layout differs.
 * The surface gets a pointer, not a copy, so the pixels stay in this source's memory until the
 * next copy overwrites them. Where shared memory cannot be set up, shmImage_ stays empty and
 * read() uses XGetImage instead.
 */
#include "engine/capture/capture_x11_linux.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <utility>

#include "base/diagnostics_log.h"
#include "base/failure.h"
#include "engine/capture/cursor_x11_linux.h"
#include "engine/capture/game_window_x11_linux.h"
#include "engine/capture/x11_error_trap_linux.h"

namespace zelk {

namespace {

// With these masks and the low byte first, a pixel lies in memory as blue, green, red, unused: the
// order asBgrx() writes, so such an image needs no conversion.
bool isPlainBgrx(const XImage* image) {
    return image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
           image->red_mask == 0xFF0000 && image->green_mask == 0x00FF00 &&
           image->blue_mask == 0x0000FF;
}

// The top 8 bits of a colour channel given by its mask.
std::uint8_t channel(unsigned long pixel, unsigned long mask) {
    // A zero mask has no set bit to stop the loop below and would make the division one by zero.
    if (mask == 0) {
        return 0;
    }
    int shift = 0;
    while (!((mask >> shift) & 1)) {
        ++shift;
    }
    const unsigned long value = (pixel & mask) >> shift;
    const unsigned long maximum = mask >> shift;
    // Stretches the channel to 0 … 255 with rounding: a mask of 0xF800 gives a maximum of 31, and
    // a value of 16 becomes (16 × 255 + 15) / 31 = 132.
    return static_cast<std::uint8_t>((value * 255 + maximum / 2) / maximum);
}

}  // namespace

X11ScreenSource::X11ScreenSource(ComposedFrame& surface) : surface_(surface) {}

X11ScreenSource::~X11ScreenSource() {
    release();
}

bool X11ScreenSource::reset(const Rect& source) {
    // Nothing is prepared ahead: the connection and the shared image are made
    // on the first copy, like the screen context on Windows.
    release();
    logEvent("capture.route",
             {logText("route", L"x11"), logNumber("width", source.right - source.left),
              logNumber("height", source.bottom - source.top)});
    return true;
}

void X11ScreenSource::release() {
    // Detaching talks to the server, so it comes before the connection is closed.
    detachSharedImage();
    plainImage_.reset();
    display_.reset();
    opened_ = {};
}

void X11ScreenSource::open(const Rect& source) {
    // The shared image has a fixed size, so another rectangle means starting over. With the same
    // one, a failed attach is not tried again.
    if (display_ && source == opened_) {
        return;
    }
    release();
    display_ = openDisplay();
    if (!display_) {
        fail(kMessageX11NoConnection);
    }
    opened_ = source;
    if (XShmQueryExtension(display_.get())) {
        attachSharedImage(source.width(), source.height());
    }
}

void X11ScreenSource::attachSharedImage(std::int32_t width, std::int32_t height) {
    Display* display = display_.get();
    const int screen = DefaultScreen(display);
    // Made without memory first, because the image tells its row length: 1920 pixels at 32 bits
    // give 7680 bytes, and 1080 rows need 8 294 400.
    UniqueXImage image(XShmCreateImage(display, DefaultVisual(display, screen),
                                       DefaultDepth(display, screen), ZPixmap, nullptr, &shm_,
                                       width, height));
    if (!image) {
        return;
    }
    shm_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image.get()->bytes_per_line) * height,
                        IPC_CREAT | 0600);
    if (shm_.shmid < 0) {
        return;
    }
    shm_.shmaddr = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
    // shmat reports failure as -1, not null; the segment exists by then and is removed by its id.
    if (shm_.shmaddr == reinterpret_cast<char*>(-1)) {
        shmctl(shm_.shmid, IPC_RMID, nullptr);
        return;
    }
    image.get()->data = shm_.shmaddr;
    shm_.readOnly = False;
    bool attached = false;
    {
        X11ErrorTrap trap(display);
        // XShmAttach only sends the request; a refusal by the server comes back as an X error,
        // hence the trap.
        attached = XShmAttach(display, &shm_) && !trap.failed();
    }
    // Marked for removal at once: the segment goes with the last detach, even
    // when the process is killed.
    shmctl(shm_.shmid, IPC_RMID, nullptr);
    if (!attached) {
        // A server on another machine cannot see this machine's memory.
        shmdt(shm_.shmaddr);
        image.get()->data = nullptr;
        return;
    }
    // Set only once the server has attached, so a non-empty shmImage_ means there is a mapping to
    // read into and, later, to undo.
    shmImage_ = std::move(image);
}

void X11ScreenSource::detachSharedImage() {
    if (!shmImage_) {
        return;
    }
    {
        X11ErrorTrap trap(display_.get());
        XShmDetach(display_.get(), &shm_);
    }
    shmdt(shm_.shmaddr);
    shmImage_.get()->data = nullptr;
    shmImage_.reset();
}

XImage* X11ScreenSource::read(const Rect& source) {
    Display* display = display_.get();
    const Window root = DefaultRootWindow(display);
    X11ErrorTrap trap(display);
    // The request carries only the left and top corner: the size is that of the shared image,
    // which open() made for this rectangle.
    if (shmImage_) {
        // Fails (BadMatch) when the rectangle no longer lies inside the root
        // window, for example right after a mode change.
        if (!XShmGetImage(display, root, shmImage_.get(), source.left, source.top, AllPlanes) ||
            trap.failed()) {
            fail(connectionLost(display) ? kMessageX11ConnectionLost : kMessageScreenUnavailable);
        }
        return shmImage_.get();
    }
    plainImage_.reset(XGetImage(display, root, source.left, source.top,
                                static_cast<unsigned>(source.width()),
                                static_cast<unsigned>(source.height()), AllPlanes, ZPixmap));
    if (!plainImage_ || trap.failed()) {
        fail(connectionLost(display) ? kMessageX11ConnectionLost : kMessageScreenUnavailable);
    }
    return plainImage_.get();
}

BgrxImage X11ScreenSource::asBgrx(XImage* image) {
    if (isPlainBgrx(image)) {
        return {reinterpret_cast<const std::uint8_t*>(image->data), image->width, image->height,
                image->bytes_per_line};
    }
    // Other visuals (16-bit colour, other channel orders) are rare on today's
    // desktops; they go through Xlib's pixel reader.
    const std::int32_t stride = image->width * 4;
    converted_.resize(static_cast<std::size_t>(stride) * image->height);
    for (std::int32_t y = 0; y < image->height; ++y) {
        std::uint8_t* out = converted_.data() + static_cast<std::ptrdiff_t>(y) * stride;
        for (std::int32_t x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            out[x * 4] = channel(pixel, image->blue_mask);
            out[x * 4 + 1] = channel(pixel, image->green_mask);
            out[x * 4 + 2] = channel(pixel, image->red_mask);
            out[x * 4 + 3] = 0;
        }
    }
    return {converted_.data(), image->width, image->height, stride};
}

bool X11ScreenSource::copy(const Rect& source, const Placement& dest) {
    open(source);
    const BgrxImage picture = asBgrx(read(source));
    const OutputSize size = surface_.size();
    // A picture of the frame's own size fills it, and dest is ignored. Otherwise dest must lie
    // inside the frame, since ComposedFrame uses it for row offsets without clipping.
    const bool whole = picture.width == size.width && picture.height == size.height;
    if (!whole && (dest.width <= 0 || dest.height <= 0 || dest.x < 0 || dest.y < 0 ||
                   dest.x + dest.width > size.width || dest.y + dest.height > size.height)) {
        fail(kMessageScreenUnavailable);
    }
    surface_.setPicture(picture, whole ? Placement{0, 0, size.width, size.height} : dest, filter_);
    return true;
}

std::unique_ptr<ScreenCapture> createX11ScreenCapture(const Rect& source, OutputSize size, bool) {
    // X11 has a single way to read the screen, so compatible capture changes
    // nothing here.
    auto surface = std::make_unique<ComposedFrame>(size);
    CaptureParts parts;
    parts.source = std::make_unique<X11ScreenSource>(*surface);
    parts.cursor = std::make_unique<X11CursorOverlay>(*surface);
    parts.windows = std::make_unique<X11WindowQueries>();
    // The source and the overlay hold references to the surface; moving the pointer leaves the
    // object where it is, so they stay valid.
    parts.surface = std::move(surface);
    return std::make_unique<ScreenCapture>(std::move(parts), source, size);
}

}  // namespace zelk
