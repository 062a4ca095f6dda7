#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

#include "base/unique_resource.h"

namespace zelk {

// XDestroyImage is a macro: it calls the image's own destroy function.
struct DestroyXImage {
    void operator()(XImage* image) const { XDestroyImage(image); }
};

// A client-side image from XGetImage or XShmCreateImage. A shared-memory
// image's data must be detached and set to null before it goes.
using UniqueXImage = UniqueResource<NullableTraits<XImage*, DestroyXImage>>;

// Closes the connection and forgets whether it was lost.
void closeDisplay(Display* display);

struct DisplayCloser {
    void operator()(Display* display) const { closeDisplay(display); }
};

// An X server connection of its own: each part of a capture runs on one
// thread and keeps its requests apart from everybody else's.
using UniqueDisplay = std::unique_ptr<Display, DisplayCloser>;

// The display named by DISPLAY, or null. Losing the connection later (the X
// server ended) does not end the process, as Xlib's own handlers do: every
// request of the display then fails, and the capture reports the screen as
// unavailable, so that the recording ends with its files finished.
UniqueDisplay openDisplay();

// Whether the display's connection broke (the X server ended or restarted):
// its requests fail from then on, whatever they ask.
bool connectionLost(Display* display);

// Where the pointer is on the default screen's root window; false when it is
// on another screen of the display (or the request failed).
bool pointerPosition(Display* display, int& x, int& y);

// The screen's failures that X11 can tell apart: no server to connect to,
// and a server that went away during the recording.
constexpr const wchar_t* kMessageX11NoConnection =
    L"Экран недоступен: не удалось подключиться к X-серверу (переменная DISPLAY).";
constexpr const wchar_t* kMessageX11ConnectionLost =
    L"Экран недоступен: связь с X-сервером прервалась (он завершился или перезапустился).";

}  // namespace zelk
