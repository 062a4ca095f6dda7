/*
 * Allocates the frame a surface owns, checking the size first and turning a failed allocation into
 * the same capture-setup failure as an empty size.
 */
#include "engine/capture/memory_surface.h"

#include <new>

#include "base/failure.h"

namespace zelk {

FrameStorage makeFrameStorage(OutputSize size) {
    if (size.width <= 0 || size.height <= 0) {
        fail(kMessageCaptureSetup);
    }
    try {
        return FrameStorage(size.width, size.height);
    } catch (const std::bad_alloc&) {
        fail(kMessageCaptureSetup);
    }
}

MemorySurface::MemorySurface(OutputSize size) : storage_(makeFrameStorage(size)) {}

}  // namespace zelk
