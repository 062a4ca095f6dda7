#include "engine/capture/composed_frame.h"

#include <cstring>

#include "engine/capture/mask.h"
#include "engine/capture/memory_surface.h"

namespace zelk {

ComposedFrame::ComposedFrame(OutputSize size)
    : size_(size),
      whole_(makeFrameStorage(size)),
      pair_(static_cast<std::size_t>(frameStride(size.width)) * 2) {}

FrameBuffer ComposedFrame::directFrame() const {
    // The capture's own memory, overwritten by the next capture: drawing the
    // pointer and the mask into it changes nothing else.
    return {const_cast<std::uint8_t*>(image_.bits), size_.width, size_.height, image_.stride,
            PixelLayout::Bgrx32};
}

FrameBuffer ComposedFrame::frame() {
    if (direct_) {
        return directFrame();
    }
    FrameBuffer frame;
    frame.width = size_.width;
    frame.height = size_.height;
    frame.rows = this;
    return frame;
}

void ComposedFrame::setPicture(const BgrxImage& image, const Placement& dest, ScaleFilter filter) {
    image_ = image;
    dest_ = dest;
    filter_ = filter;
    direct_ = image.width == size_.width && image.height == size_.height;
    overlays_.clear();
    wholeMade_ = false;
}

void ComposedFrame::fillBlack(const Placement& area) {
    if (direct_) {
        zelk::fillBlack(directFrame(), area);
        return;
    }
    overlays_.push_back({nullptr, area});
    wholeMade_ = false;
}

void ComposedFrame::drawCursor(const CursorImage& image, const Placement& placed) {
    if (direct_) {
        blendCursor(image, directFrame(), placed);
        return;
    }
    overlays_.push_back({&image, placed});
    wholeMade_ = false;
}

void ComposedFrame::makeRow(std::int32_t y, std::uint8_t* out) {
    const std::size_t rowBytes = static_cast<std::size_t>(size_.width) * 3;
    if (!image_.bits || y < dest_.y || y >= dest_.y + dest_.height) {
        std::memset(out, 0, rowBytes);
        return;
    }
    // The bars beside a letterboxed picture.
    std::memset(out, 0, static_cast<std::size_t>(dest_.x) * 3);
    const std::size_t right = static_cast<std::size_t>(dest_.x + dest_.width) * 3;
    std::memset(out + right, 0, rowBytes - right);
    const std::int32_t sourceRow = y - dest_.y;
    if (dest_.width == image_.width && dest_.height == image_.height) {
        const BgrxImage line{image_.bits + static_cast<std::ptrdiff_t>(sourceRow) * image_.stride,
                             image_.width, 1, image_.stride};
        copyBgrx(line, FrameBuffer{out, size_.width, 1, frameStride(size_.width)}, dest_.x, 0);
    } else {
        scaler_.scaleRow(image_, dest_, filter_, sourceRow,
                         out + static_cast<std::ptrdiff_t>(dest_.x) * 3);
    }
}

void ComposedFrame::makeRows(std::int32_t y, std::int32_t count, std::uint8_t* out,
                             std::int32_t stride) {
    for (std::int32_t r = 0; r < count; ++r) {
        makeRow(y + r, out + static_cast<std::ptrdiff_t>(r) * stride);
    }
    const FrameBuffer rows{out, size_.width, count, stride};
    for (const Overlay& overlay : overlays_) {
        if (overlay.cursor) {
            blendCursor(*overlay.cursor, rows, overlay.area, y);
        } else {
            zelk::fillBlack(rows, overlay.area, y);
        }
    }
}

std::pair<const std::uint8_t*, const std::uint8_t*> ComposedFrame::rowPair(std::int32_t y) {
    const std::int32_t stride = frameStride(size_.width);
    if (direct_ || wholeMade_) {
        const FrameBuffer made = direct_ ? whole() : whole_.view();
        return {made.row(y), made.row(y + 1)};
    }
    makeRows(y, 2, pair_.data(), stride);
    return {pair_.data(), pair_.data() + stride};
}

FrameBuffer ComposedFrame::whole() {
    if (direct_) {
        // A 24-bit copy for a caller that asks for one; the encoders take the
        // 32-bit frame itself.
        const FrameBuffer frame = whole_.view();
        copyBgrx(image_, frame, 0, 0);
        return frame;
    }
    const FrameBuffer frame = whole_.view();
    if (!wholeMade_) {
        makeRows(0, size_.height, frame.bits, frame.stride);
        wholeMade_ = true;
    }
    return frame;
}

}  // namespace zelk
