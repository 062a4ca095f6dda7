/*
 * Checks how FallbackScreenSource chooses between a preferred source and a fall-back, using two
 * fakes that record their calls. The fixture's make builds the pair and keeps raw pointers to
 * both, so a test can script a failure and see which source served each copy. A reset must come
 * before the first copy. The tests then cover lasting failures, temporary ones with a limited
 * number of retries, and a missing preferred source.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/capture/capture_fallback.h"
#include "tests/support/fake_screen_source.h"

namespace zelk {
namespace {

using test::FakeScreenSource;

const Rect kMonitor{0, 0, 1920, 1080};
const Placement kDest{0, 0, 1280, 720};

// Duplication (preferred) and GDI (fall-back) as two fakes.
class FallbackTest : public ::testing::Test {
protected:
    void make(bool withPreferred = true) {
        auto preferred = withPreferred ? std::make_unique<FakeScreenSource>() : nullptr;
        auto fallback = std::make_unique<FakeScreenSource>();
        // Taken before the pointers are moved away. The source owns both fakes from then on, so
        // these are valid only as long as it lives.
        duplication = preferred.get();
        gdi = fallback.get();
        if (duplication) {
            duplication->duplicates = true;
        }
        source = std::make_unique<FallbackScreenSource>(std::move(preferred), std::move(fallback));
    }

    FakeScreenSource* duplication = nullptr;
    FakeScreenSource* gdi = nullptr;
    std::unique_ptr<FallbackScreenSource> source;
};

TEST_F(FallbackTest, UsesDuplicationWhileItWorks) {
    make();
    ASSERT_TRUE(source->reset(kMonitor));
    EXPECT_TRUE(source->duplicating());
    duplication->pointer = false;
    duplication->desktopFrames = 12;
    EXPECT_TRUE(source->copy(kMonitor, kDest));
    EXPECT_TRUE(source->copy(kMonitor, kDest));
    EXPECT_EQ(duplication->copies.size(), 2u);
    EXPECT_TRUE(gdi->copies.empty());
    EXPECT_FALSE(source->pointerVisible());
    EXPECT_EQ(source->takeDesktopFrames(), 12);
    EXPECT_EQ(source->takeDesktopFrames(), 0);
}

TEST_F(FallbackTest, OneDuplicationFailureMeansGdiUntilTheNextReset) {
    make();
    source->reset(kMonitor);
    // One copy succeeds and the next one fails.
    duplication->failAfter = 1;
    duplication->pointer = false;
    duplication->desktopFrames = 5;
    EXPECT_TRUE(source->copy(kMonitor, kDest));
    // The failing frame is still captured, through GDI.
    EXPECT_TRUE(source->copy(kMonitor, kDest));
    EXPECT_EQ(gdi->copies.size(), 1u);
    EXPECT_EQ(duplication->releases, 1);
    EXPECT_FALSE(source->duplicating());
    // Through GDI the pointer is always drawn and no desktop frames count.
    EXPECT_TRUE(source->pointerVisible());
    EXPECT_EQ(source->takeDesktopFrames(), 0);
    // Duplication would work again from here on, so staying with GDI is a decision and not another
    // failure.
    duplication->failAfter = -1;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(source->copy(kMonitor, kDest));
    }
    // One good copy and the failed one; the fake records failed calls as well.
    EXPECT_EQ(duplication->copies.size(), 2u) << "duplication is not retried";
    EXPECT_EQ(gdi->copies.size(), 4u);

    // A monitor change resets the capture: duplication is tried again.
    const Rect second{1920, 0, 3200, 1024};
    source->reset(second);
    EXPECT_TRUE(source->duplicating());
    EXPECT_EQ(duplication->resets.back(), second);
    // The fall-back is reset too, although duplication works, so it is ready for the new monitor
    // if it has to take over.
    EXPECT_EQ(gdi->resets.back(), second);
    EXPECT_TRUE(source->copy(second, kDest));
    EXPECT_EQ(duplication->copies.size(), 3u);
}

TEST_F(FallbackTest, LostAccessIsFollowedByABoundedNumberOfNewStarts) {
    make();
    source->reset(kMonitor);
    duplication->failAfter = 1;
    // Marks the failure as temporary, which is what allows new attempts without a reset.
    duplication->passes = true;
    EXPECT_TRUE(source->copy(kMonitor, kDest));
    EXPECT_TRUE(source->copy(kMonitor, kDest));  // lost: GDI
    EXPECT_FALSE(source->duplicating());
    const std::size_t resets = duplication->resets.size();
    // GDI frames until the next attempt.
    for (int i = 1; i < FallbackScreenSource::kRetryEveryFrames; ++i) {
        EXPECT_TRUE(source->copy(kMonitor, kDest));
    }
    EXPECT_EQ(duplication->resets.size(), resets);
    // The frame that failed plus the kRetryEveryFrames - 1 copies of the loop.
    EXPECT_EQ(gdi->copies.size(),
              static_cast<std::size_t>(FallbackScreenSource::kRetryEveryFrames));
    // The attempt succeeds: this frame and the following ones are duplicated again.
    duplication->failAfter = -1;
    // The attempt happens inside this copy: duplication is reset with the same monitor and then
    // delivers the frame itself, so the GDI count stays as it was.
    EXPECT_TRUE(source->copy(kMonitor, kDest));
    EXPECT_EQ(duplication->resets.size(), resets + 1);
    EXPECT_EQ(duplication->resets.back(), kMonitor);
    EXPECT_TRUE(source->duplicating());
    EXPECT_EQ(duplication->copies.size(), 3u);
    EXPECT_EQ(gdi->copies.size(),
              static_cast<std::size_t>(FallbackScreenSource::kRetryEveryFrames));

    // Lost again, and the duplication cannot be set up while it lasts: the
    // attempts stop after their limit, GDI stays.
    duplication->failAfter = 0;
    duplication->available = false;
    // The first frame is the one that fails, which leaves room for kMaxRetries + 2 attempts. Only
    // kMaxRetries may happen, so the limit is really reached.
    const int frames =
        FallbackScreenSource::kRetryEveryFrames * (FallbackScreenSource::kMaxRetries + 3);
    for (int i = 0; i < frames; ++i) {
        EXPECT_TRUE(source->copy(kMonitor, kDest));
    }
    // The earlier successful attempt does not use up the new limit: the full number of attempts is
    // available after each recovery.
    EXPECT_EQ(duplication->resets.size(), resets + 1 + FallbackScreenSource::kMaxRetries);
    EXPECT_FALSE(source->duplicating());
}

TEST_F(FallbackTest, OtherFailuresAreNotRetried) {
    make();
    source->reset(kMonitor);
    duplication->failAfter = 0;
    duplication->passes = false;
    for (int i = 0; i < FallbackScreenSource::kRetryEveryFrames * 3; ++i) {
        EXPECT_TRUE(source->copy(kMonitor, kDest));
    }
    // The only reset is the one at the start, even after three retry intervals.
    EXPECT_EQ(duplication->resets.size(), 1u);
    EXPECT_EQ(duplication->copies.size(), 1u);
}

TEST_F(FallbackTest, DuplicationThatCannotBeSetUpLeavesGdi) {
    make();
    duplication->available = false;
    // Still succeeds, because GDI alone is enough to capture.
    EXPECT_TRUE(source->reset(kMonitor));
    EXPECT_FALSE(source->duplicating());
    EXPECT_TRUE(source->copy(kMonitor, kDest));
    EXPECT_TRUE(duplication->copies.empty());
    EXPECT_EQ(gdi->copies.size(), 1u);
}

TEST_F(FallbackTest, CompatibleCaptureHasNoDuplicationAtAll) {
    // The duplication pointer is null in this test, so only gdi may be inspected.
    make(false);
    EXPECT_TRUE(source->reset(kMonitor));
    EXPECT_FALSE(source->duplicating());
    EXPECT_TRUE(source->copy(kMonitor, kDest));
    EXPECT_TRUE(source->pointerVisible());
    EXPECT_EQ(source->takeDesktopFrames(), 0);
    source->setScaleFilter(ScaleFilter::Fast);
    EXPECT_EQ(gdi->filters, std::vector<ScaleFilter>{ScaleFilter::Fast});
}

TEST_F(FallbackTest, ScaleFilterReachesBothWays) {
    make();
    source->setScaleFilter(ScaleFilter::Fast);
    EXPECT_EQ(gdi->filters, std::vector<ScaleFilter>{ScaleFilter::Fast});
    // Duplication needs the filter as well as GDI, since either may deliver the next frame.
    EXPECT_EQ(duplication->filters, std::vector<ScaleFilter>{ScaleFilter::Fast});
}

}  // namespace
}  // namespace zelk
