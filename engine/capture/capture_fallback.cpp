/*
 * Routes each frame to the preferred source while it works and to the fall-back otherwise, within
 * the same copy call, so a failed preferred copy still goes on to the fall-back. dropPreferred
 * decides from the kind of failure whether retries are allowed, and retryPreferred spends them at
 * the start of later copies. reset clears the whole retry state and tries both sources again.
 */
#include "engine/capture/capture_fallback.h"

#include "base/diagnostics_log.h"

namespace zelk {

FallbackScreenSource::FallbackScreenSource(std::unique_ptr<ScreenSource> preferred,
                                           std::unique_ptr<ScreenSource> fallback)
    : preferred_(std::move(preferred)), fallback_(std::move(fallback)) {}

FallbackScreenSource::~FallbackScreenSource() {
    // The screen context goes before the duplication objects.
    fallback_.reset();
    preferred_.reset();
}

bool FallbackScreenSource::reset(const Rect& source) {
    lastFromPreferred_ = false;
    retriesLeft_ = 0;
    framesSinceFailure_ = 0;
    recovering_ = false;
    // The fall-back is made ready even when duplication works, as copy may switch to it at any
    // frame.
    const bool fallbackReady = fallback_->reset(source);
    preferredActive_ = preferred_ && preferred_->reset(source);
    logEvent("capture.route", {logText("route", preferredActive_ ? L"duplication" : L"gdi"),
                               logText("why", preferredActive_ ? L""
                                              : preferred_     ? L"duplication unavailable"
                                                               : L"compatible capture"),
                               logNumber("width", source.right - source.left),
                               logNumber("height", source.bottom - source.top)});
    return preferredActive_ || fallbackReady;
}

void FallbackScreenSource::release() {
    fallback_->release();
    if (preferred_) {
        preferred_->release();
    }
    preferredActive_ = false;
    lastFromPreferred_ = false;
    retriesLeft_ = 0;
    recovering_ = false;
}

bool FallbackScreenSource::copy(const Rect& source, const Placement& dest) {
    retryPreferred(source);
    if (preferredActive_) {
        if (preferred_->copy(source, dest)) {
            lastFromPreferred_ = true;
            recovering_ = false;
            return true;
        }
        dropPreferred();
    }
    lastFromPreferred_ = false;
    return fallback_->copy(source, dest);
}

void FallbackScreenSource::dropPreferred() {
    logEvent("capture.fallback",
             {logText("route", L"gdi"), logFlag("retried", preferred_->failurePasses())});
    // With 37 retries left, a copy that fails right after setting up again keeps 37; one that
    // fails after a good copy starts from 40.
    if (preferred_->failurePasses()) {
        // A new loss gets the whole budget; one right after setting up again
        // goes on with what is left of it.
        if (!recovering_) {
            retriesLeft_ = kMaxRetries;
        }
        framesSinceFailure_ = 0;
    } else {
        retriesLeft_ = 0;
    }
    recovering_ = false;
    preferred_->release();
    preferredActive_ = false;
}

void FallbackScreenSource::retryPreferred(const Rect& source) {
    // The 15th copy after a loss makes the first attempt, and 40 failed attempts span 600 copies.
    // With no retries left the counter is not touched.
    if (preferredActive_ || retriesLeft_ == 0 || ++framesSinceFailure_ < kRetryEveryFrames) {
        return;
    }
    framesSinceFailure_ = 0;
    // Charged before the outcome is known, so failed attempts use up the budget too.
    --retriesLeft_;
    preferredActive_ = preferred_->reset(source);
    recovering_ = preferredActive_;
    if (preferredActive_) {
        logEvent("capture.route", {logText("route", L"duplication"), logText("why", L"restored")});
    }
}

void FallbackScreenSource::setScaleFilter(ScaleFilter filter) {
    fallback_->setScaleFilter(filter);
    if (preferred_) {
        preferred_->setScaleFilter(filter);
    }
}

bool FallbackScreenSource::pointerVisible() const {
    // lastFromPreferred_ is set only after a copy through the preferred source, so the pointer is
    // not null here.
    return lastFromPreferred_ ? preferred_->pointerVisible() : true;
}

std::int64_t FallbackScreenSource::takeDesktopFrames() {
    return preferredActive_ ? preferred_->takeDesktopFrames() : 0;
}

}  // namespace zelk
