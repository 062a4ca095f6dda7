#pragma once

#include <cstdint>
#include <vector>

#include "base/frame_buffer.h"
#include "engine/capture/cursor_blend.h"
#include "engine/capture/frame_scale.h"
#include "engine/capture/output_size.h"
#include "engine/capture/screen_capture.h"

namespace zelk {

// The frame of a capture that reads the screen as a 32-bit image (X11). An
// image of the frame's own size is the frame: the pointer and the mask are
// drawn into it and the encoders read it as it is. Anything else (scaled, or
// letterboxed after a monitor change) is left to be made on demand: the NV12
// conversion takes it two rows at a time (scaled, bars, pointer and mask
// drawn, converted while still in the cache), and only an encoder that needs
// the whole picture (JPEG) has it made, once per capture. Either way every
// pixel is what scaling into a 24-bit frame and drawing on it would give.
class ComposedFrame final : public CaptureSurface, public FrameRows {
public:
    // Raises "Не удалось подготовить захват экрана." for an empty size or when
    // the memory cannot be had.
    explicit ComposedFrame(OutputSize size);

    FrameBuffer frame() override;
    void fillBlack(const Placement& area) override;

    // The next capture: `image` placed at `dest` of the frame (scaled with
    // `filter` when the sizes differ). The image is the capture's own memory
    // and stays as it is until the next capture, apart from what is drawn
    // into it here.
    void setPicture(const BgrxImage& image, const Placement& dest, ScaleFilter filter);
    // The pointer over the picture at `placed` (frame coordinates). The image
    // must stay until the next capture.
    void drawCursor(const CursorImage& image, const Placement& placed);

    OutputSize size() const { return size_; }
    // Whether the frame is the captured image itself.
    bool direct() const { return direct_; }

    FrameRowPair rowPair(std::int32_t y) override;
    FrameBuffer whole() override;

private:
    struct Overlay {
        const CursorImage* cursor;  // null: a black area
        Placement area;
    };

    // Rows [y, y + count) of the picture into out, rows `stride` bytes apart.
    void makeRows(std::int32_t y, std::int32_t count, std::uint8_t* out, std::int32_t stride,
                  PixelLayout layout);
    void makeRow(std::int32_t y, std::uint8_t* out, PixelLayout layout);
    FrameBuffer directFrame() const;

    OutputSize size_;
    BgrxImage image_;  // bits null until the first capture
    Placement dest_;
    ScaleFilter filter_ = ScaleFilter::Smooth;
    bool direct_ = false;
    BgrxScaler scaler_;
    std::vector<Overlay> overlays_;  // in the order they were drawn
    FrameStorage whole_;
    bool wholeMade_ = false;
    std::vector<std::uint8_t> pair_;  // two 32-bit rows of a picture made on demand
};

}  // namespace zelk
