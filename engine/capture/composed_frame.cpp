/*
 * Combines a captured picture, black areas and the pointer into frame pixels, either by drawing
 * into the capture's own memory or by building rows on request. setPicture() comes first for each
 * capture: it picks the mode and drops the previous overlays. In direct mode fillBlack() and
 * drawCursor() change pixels at once; otherwise they are queued, and makeRows() replays them over
 * the rows it builds. rowPair() serves two rows, whole() the full 24-bit picture, which in the
 * second mode is kept until a new picture or overlay makes it stale.
 */
#include "engine/capture/composed_frame.h"

#include <cstring>

#include "engine/capture/mask.h"
#include "engine/capture/memory_surface.h"

namespace zelk {

ComposedFrame::ComposedFrame(OutputSize size)
    : size_(size),
      whole_(makeFrameStorage(size)),
      pair_(static_cast<std::size_t>(size.width) * 4 * 2) {}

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
    // No pixels exist yet: the frame carries its size and this object, through which a reader asks
    // for rows.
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
    // Only the sizes decide; in direct mode dest_ plays no part.
    direct_ = image.width == size_.width && image.height == size_.height;
    overlays_.clear();
    wholeMade_ = false;
}

void ComposedFrame::fillBlack(const Placement& area) {
    if (direct_) {
        zelk::fillBlack(directFrame(), area);
        return;
    }
    // The null cursor marks a black area. A whole picture built earlier lacks this overlay, so it
    // has to be made again.
    overlays_.push_back({nullptr, area});
    wholeMade_ = false;
}

void ComposedFrame::drawCursor(const CursorImage& image, const Placement& placed) {
    if (direct_) {
        blendCursor(image, directFrame(), placed);
        return;
    }
    // Only the address is queued: the image is read later, when rows are built.
    overlays_.push_back({&image, placed});
    wholeMade_ = false;
}

void ComposedFrame::makeRow(std::int32_t y, std::uint8_t* out, PixelLayout layout) {
    const std::size_t bytes = layout == PixelLayout::Bgrx32 ? 4 : 3;
    const std::size_t rowBytes = static_cast<std::size_t>(size_.width) * bytes;
    if (!image_.bits || y < dest_.y || y >= dest_.y + dest_.height) {
        std::memset(out, 0, rowBytes);
        return;
    }
    // The bars beside a letterboxed picture.
    std::memset(out, 0, static_cast<std::size_t>(dest_.x) * bytes);
    // For a 1440-pixel picture at x 240 of a 1920-pixel frame in 24 bits, the left bar is 720
    // bytes, the right one starts at byte 5040 and fills the remaining 720 of 5760.
    const std::size_t right = static_cast<std::size_t>(dest_.x + dest_.width) * bytes;
    std::memset(out + right, 0, rowBytes - right);
    const std::int32_t sourceRow = y - dest_.y;
    std::uint8_t* picture = out + static_cast<std::ptrdiff_t>(dest_.x) * bytes;
    if (dest_.width == image_.width && dest_.height == image_.height) {
        const std::uint8_t* in =
            image_.bits + static_cast<std::ptrdiff_t>(sourceRow) * image_.stride;
        if (layout == PixelLayout::Bgrx32) {
            std::memcpy(picture, in, static_cast<std::size_t>(image_.width) * 4);
        } else {
            // One-row views let copyBgrx drop the fourth byte of each pixel; dest_.x shifts the
            // row into place.
            const BgrxImage line{in, image_.width, 1, image_.stride};
            copyBgrx(line, FrameBuffer{out, size_.width, 1, frameStride(size_.width)}, dest_.x, 0);
        }
    } else {
        scaler_.scaleRow(image_, dest_, filter_, sourceRow, picture, layout);
    }
}

void ComposedFrame::makeRows(std::int32_t y, std::int32_t count, std::uint8_t* out,
                             std::int32_t stride, PixelLayout layout) {
    const bool scaled =
        image_.bits && (dest_.width != image_.width || dest_.height != image_.height);
    const std::size_t bytes = layout == PixelLayout::Bgrx32 ? 4 : 3;
    const std::size_t left = static_cast<std::size_t>(dest_.x) * bytes;
    const std::size_t right = static_cast<std::size_t>(size_.width - dest_.x - dest_.width) * bytes;
    for (std::int32_t r = 0; r < count;) {
        std::uint8_t* at = out + static_cast<std::ptrdiff_t>(r) * stride;
        const std::int32_t sourceRow = y + r - dest_.y;
        // Both rows must belong to the picture. With dest_.y at 60, row 59 gives sourceRow -1 and
        // is made alone, as a bar; rows 60 and 61 give 0 and 1 and are made together.
        if (scaled && r + 1 < count && sourceRow >= 0 && sourceRow + 1 < dest_.height) {
            // Two rows of the picture at once: the scaler reads the source
            // rows they share once.
            for (std::uint8_t* row : {at, at + stride}) {
                std::memset(row, 0, left);
                std::memset(row + left + static_cast<std::size_t>(dest_.width) * bytes, 0, right);
            }
            scaler_.scaleRowPair(image_, dest_, filter_, sourceRow, at + left, at + stride + left,
                                 layout);
            r += 2;
            continue;
        }
        makeRow(y + r, at, layout);
        ++r;
    }
    // Row 0 of this view is frame row y, so y is passed on as the first row. The overlays follow
    // in the order they were queued, a later one covering an earlier one.
    const FrameBuffer rows{out, size_.width, count, stride, layout};
    for (const Overlay& overlay : overlays_) {
        if (overlay.cursor) {
            blendCursor(*overlay.cursor, rows, overlay.area, y);
        } else {
            zelk::fillBlack(rows, overlay.area, y);
        }
    }
}

// Both y and y + 1 must be rows of the frame. The layout differs by path, so the caller has to use
// the one returned; rows in pair_ last only until the next call.
FrameRowPair ComposedFrame::rowPair(std::int32_t y) {
    if (direct_) {
        const FrameBuffer frame = directFrame();
        return {frame.row(y), frame.row(y + 1), PixelLayout::Bgrx32};
    }
    if (wholeMade_) {
        const FrameBuffer made = whole_.view();
        return {made.row(y), made.row(y + 1), PixelLayout::Bgr24};
    }
    // 32-bit rows: the scaler writes them as cheaply as 24-bit ones, and
    // the conversion reads whole pixels without gathering bytes.
    const std::int32_t stride = size_.width * 4;
    makeRows(y, 2, pair_.data(), stride, PixelLayout::Bgrx32);
    return {pair_.data(), pair_.data() + stride, PixelLayout::Bgrx32};
}

FrameBuffer ComposedFrame::whole() {
    if (direct_) {
        // A 24-bit copy for a caller that asks for one; the encoders take the
        // 32-bit frame itself.
        const FrameBuffer frame = whole_.view();
        // Copied on each call, because drawing in direct mode changes the image without touching
        // wholeMade_.
        copyBgrx(image_, frame, 0, 0);
        return frame;
    }
    const FrameBuffer frame = whole_.view();
    if (!wholeMade_) {
        makeRows(0, size_.height, frame.bits, frame.stride, PixelLayout::Bgr24);
        wholeMade_ = true;
    }
    return frame;
}

}  // namespace zelk
