#pragma once

#include <memory>

#include "engine/capture/screen_capture.h"

namespace zelk {

// Copies through `preferred` (desktop duplication) while it works and through
// `fallback` (GDI) otherwise. A preferred source that fails once is dropped
// silently for the rest of the recording, until the next reset tries it again;
// only a failure that passes (lost access) is followed by a bounded number of
// attempts to set it up again, with fall-back frames meanwhile.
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

    // After a failure that passes, the preferred source is set up again every
    // this many frames, at most this many times in a row.
    static constexpr int kRetryEveryFrames = 15;
    static constexpr int kMaxRetries = 40;

private:
    void dropPreferred();
    void retryPreferred(const Rect& source);

    std::unique_ptr<ScreenSource> preferred_;
    std::unique_ptr<ScreenSource> fallback_;
    bool preferredActive_ = false;
    bool lastFromPreferred_ = false;
    int retriesLeft_ = 0;
    int framesSinceFailure_ = 0;
    bool recovering_ = false;  // set up again, no copy through it yet
};

}  // namespace zelk
