#pragma once

#include "base/frame_buffer.h"
#include "engine/capture/output_size.h"
#include "engine/capture/screen_capture.h"

namespace zelk {

// A 24-bit frame of `size` on the heap. Raises "Не удалось подготовить захват
// экрана." for an empty size or when the memory cannot be had.
FrameStorage makeFrameStorage(OutputSize size);

// Frame memory on the heap, for platforms where no drawing context owns the
// pixels (X11) and for tests.
class MemorySurface final : public CaptureSurface {
public:
    // Raises "Не удалось подготовить захват экрана." for an empty size or when
    // the memory cannot be had.
    explicit MemorySurface(OutputSize size);

    FrameBuffer frame() override { return storage_.view(); }

private:
    FrameStorage storage_;
};

}  // namespace zelk
