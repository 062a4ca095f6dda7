#pragma once

#include <memory>

#include "engine/screen_capture.h"

namespace zelk {

// Copies through `preferred` (desktop duplication) while it works and through
// `fallback` (GDI) otherwise. A preferred source that fails once is dropped
// silently for the rest of the recording, until the next reset tries it again.
// A null `preferred` (compatible capture) always uses the fall-back.
class FallbackScreenSource final : public ScreenSource {
public:
    FallbackScreenSource(std::unique_ptr<ScreenSource> preferred,
                         std::unique_ptr<ScreenSource> fallback);
    ~FallbackScreenSource() override;

    bool reset(const Rect& source) override;
    void release() override;
    bool copy(const Rect& source, const Placement& dest) override;
    void setScaleFilter(ScaleFilter filter) override;
    bool pointerVisible() const override;
    bool duplicating() const override { return preferredActive_; }
    std::int64_t takeDesktopFrames() override;

private:
    std::unique_ptr<ScreenSource> preferred_;
    std::unique_ptr<ScreenSource> fallback_;
    bool preferredActive_ = false;
    bool lastFromPreferred_ = false;
};

}  // namespace zelk
