#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "base/frame_buffer.h"
#include "engine/capture/screen_capture.h"

namespace zelk::test {

// A screen source that paints its destination area with one shade and
// records what it was asked; copies can be made to fail after a count.
class FakeScreenSource final : public ScreenSource {
public:
    explicit FakeScreenSource(FrameBuffer frame = {}, std::uint8_t shade = 0x80)
        : frame_(frame), shade_(shade) {}

    // Set by tests.
    bool available = true;  // what reset answers
    int failAfter = -1;     // successful copies before copy answers false; −1: never
    bool pointer = true;
    bool duplicates = false;
    std::int64_t desktopFrames = 0;
    bool passes = false;  // what failurePasses answers

    // Recorded.
    std::vector<Rect> resets;
    std::vector<Placement> copies;
    std::vector<ScaleFilter> filters;
    int releases = 0;

    bool reset(const Rect& source) override {
        resets.push_back(source);
        return available;
    }
    void release() override { ++releases; }
    bool copy(const Rect&, const Placement& dest) override {
        copies.push_back(dest);
        if (failAfter == 0) {
            return false;
        }
        if (failAfter > 0) {
            --failAfter;
        }
        if (frame_.bits) {
            for (std::int32_t y = dest.y; y < dest.y + dest.height; ++y) {
                std::memset(frame_.row(y) + dest.x * 3, shade_,
                            static_cast<std::size_t>(dest.width) * 3);
            }
        }
        return true;
    }
    void setScaleFilter(ScaleFilter filter) override { filters.push_back(filter); }
    bool pointerVisible() const override { return pointer; }
    bool duplicating() const override { return duplicates; }
    std::int64_t takeDesktopFrames() override { return std::exchange(desktopFrames, 0); }
    bool failurePasses() const override { return passes; }

private:
    FrameBuffer frame_;
    std::uint8_t shade_;
};

}  // namespace zelk::test
