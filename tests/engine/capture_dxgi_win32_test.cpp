/*
 * Runs the desktop duplication capture against a scripted fake of DXGI and Direct3D 11, so that
 * driver answers can be chosen and calls counted. Tests set fake.adapters before a duplicator is
 * created and queue fake.frames before copying, then check the counters and the pixels left in a
 * GdiSurface. Later tests wrap the same path in DxgiScreenSource and FallbackScreenSource, with
 * real GDI as the second source. The fixture compares the number of live fake COM objects before
 * and after each test, so a leaked reference fails the test that caused it.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <memory>

#include "engine/capture/capture_dxgi_win32.h"
#include "engine/capture/capture_fallback.h"
#include "engine/capture/capture_gdi_win32.h"
#include "tests/support/dxgi_fakes_win32.h"

namespace zelk {
namespace {

using test::FakeDxgi;
using test::FakeDxgiScope;
using test::FakeFrame;
using test::liveFakeComObjects;
using test::pixelOf;

// The same rectangle in two types: the Win32 one describes a fake output, the engine's one is what
// the tests ask for. They must stay equal, because an output is only accepted on an exact match.
constexpr RECT kMonitorRect{0, 0, 64, 32};
const Rect kMonitor{0, 0, 64, 32};

class DxgiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The starting count is stored instead of assuming zero, so the check in TearDown concerns
        // this test's objects alone.
        live_ = liveFakeComObjects();
        // One adapter with one output, which is enough for most tests; the others replace the list
        // before creating a duplicator.
        fake.adapters = {{{kMonitorRect}}};
    }
    void TearDown() override {
        // Duplicators and sources are locals of the test body, so they are already destroyed when
        // this runs.
        EXPECT_EQ(liveFakeComObjects(), live_) << "a COM object was not released";
    }

    std::unique_ptr<Duplicator> create(const Rect& rect = kMonitor) {
        return createDuplicator(test::fakeDxgiEntryPoints(), rect);
    }

    // Packs the three bytes of a surface pixel with blue lowest: bytes 10, 20, 30 (hex) give
    // 0x302010. Shifting the result right by 16 therefore leaves red alone.
    std::uint32_t at(const GdiSurface& s, int x, int y) {
        const std::uint8_t* p = const_cast<GdiSurface&>(s).frame().row(y) + x * 3;
        return p[0] | (p[1] << 8) | (p[2] << 16);
    }
    // Drops the top byte of a 32-bit frame pixel, which the 3-byte surface cannot hold, so that it
    // compares equal to the result of at.
    static std::uint32_t bgr(std::uint32_t pixel) { return pixel & 0xFFFFFF; }

    FakeDxgi fake;
    // Declared after the fake so that it is destroyed first, while the fake still exists.
    FakeDxgiScope scope{fake};
    GdiSurface surface{{64, 32}};
    const Placement whole{0, 0, 64, 32};

private:
    int live_ = 0;
};

TEST_F(DxgiTest, FindsTheUnrotatedOutputWithExactlyTheRectangle) {
    const RECT second{1920, 0, 1984, 32};
    // Three outputs share the wanted rectangle. The first is rotated and the second is not on the
    // desktop, so a search that stopped at the first matching rectangle would pick a wrong one.
    // The match also sits on the second adapter, which proves that the search goes beyond the
    // first.
    fake.adapters = {{{kMonitorRect}},
                     {{second, TRUE, DXGI_MODE_ROTATION_ROTATE90}, {second, FALSE}, {second}}};
    auto duplicator = create({1920, 0, 1984, 32});
    ASSERT_TRUE(duplicator);
    EXPECT_EQ(duplicator->width, 64);
    EXPECT_EQ(duplicator->height, 32);
    // Direct3D 11 requires the unknown driver type when an explicit adapter is passed; a hardware
    // type together with an adapter is refused as an invalid argument.
    EXPECT_EQ(fake.driverType, D3D_DRIVER_TYPE_UNKNOWN);
    EXPECT_EQ(fake.softwareModule, nullptr);
    EXPECT_EQ(fake.deviceFlags, static_cast<UINT>(D3D11_CREATE_DEVICE_BGRA_SUPPORT));
    EXPECT_EQ(fake.featureLevelCount, 0u);
    EXPECT_EQ(fake.sdkVersion, 7u);
}

struct RefusalCase {
    const char* name;
    // A plain function pointer, so the lambdas in the list cannot capture anything. They change
    // either the fake's answers or the test's own copy of the entry points.
    void (*arrange)(FakeDxgi&, DxgiEntryPoints&);
};

// Deriving from DxgiTest brings its TearDown along, so each refusal is also checked for objects
// left over from the steps that had succeeded before it.
class DxgiRefusalTest : public DxgiTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(DxgiRefusalTest, LeavesNoDuplicatorAndReleasesEverything) {
    DxgiEntryPoints entry = test::fakeDxgiEntryPoints();
    GetParam().arrange(fake, entry);
    EXPECT_FALSE(createDuplicator(entry, kMonitor)) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DxgiRefusalTest,
    ::testing::Values(
        RefusalCase{"no dxgi.dll",
                    [](FakeDxgi&, DxgiEntryPoints& e) { e.createFactory = nullptr; }},
        RefusalCase{"no d3d11.dll",
                    [](FakeDxgi&, DxgiEntryPoints& e) { e.createDevice = nullptr; }},
        RefusalCase{"no factory", [](FakeDxgi& f, DxgiEntryPoints&) { f.factoryResult = E_FAIL; }},
        RefusalCase{"no adapters", [](FakeDxgi& f, DxgiEntryPoints&) { f.adapters.clear(); }},
        RefusalCase{"rectangle one pixel off (after a resolution change)",
                    [](FakeDxgi& f, DxgiEntryPoints&) {
                        // 31 rows instead of 32: a near match has to be refused, since the
                        // duplicated image would not have the size of the requested rectangle.
                        f.adapters = {{{{0, 0, 64, 31}}}};
                    }},
        RefusalCase{"rotated monitor",
                    [](FakeDxgi& f, DxgiEntryPoints&) {
                        f.adapters = {{{kMonitorRect, TRUE, DXGI_MODE_ROTATION_ROTATE270}}};
                    }},
        RefusalCase{"output not on the desktop",
                    [](FakeDxgi& f, DxgiEntryPoints&) {
                        f.adapters = {{{kMonitorRect, FALSE}}};
                    }},
        RefusalCase{"no device", [](FakeDxgi& f, DxgiEntryPoints&) { f.deviceResult = E_FAIL; }},
        // What Wine answers.
        RefusalCase{"duplication not implemented",
                    [](FakeDxgi& f, DxgiEntryPoints&) { f.duplicateResult = E_NOTIMPL; }},
        RefusalCase{"duplication taken by another program", [](FakeDxgi& f, DxgiEntryPoints&) {
                        f.duplicateResult = DXGI_ERROR_NOT_CURRENTLY_AVAILABLE;
                    }}));

TEST_F(DxgiTest, FirstAcquireWaitsThenNeverBlocks) {
    fake.frames = {FakeFrame{}};
    auto duplicator = create();
    ASSERT_TRUE(duplicator);
    EXPECT_TRUE(copyDuplicated(*duplicator, surface, whole));
    // Unchanged desktop: a timed-out acquire reuses the staging image.
    EXPECT_TRUE(copyDuplicated(*duplicator, surface, whole));
    EXPECT_TRUE(copyDuplicated(*duplicator, surface, whole));
    // Only the first acquire may wait, up to 80 ms, because there is no image to show yet. Later
    // ones pass 0 and return at once, so a still desktop does not hold up the recording.
    EXPECT_EQ(fake.timeouts, (std::vector<UINT>{80, 0, 0}));
    EXPECT_EQ(fake.copies, 1);
    EXPECT_EQ(fake.stagingTextures, 1);
    // The staging texture is mapped and unmapped again for each copy, even when no new frame came,
    // while the single GPU copy and the single texture are reused.
    EXPECT_EQ(fake.maps, 3);
    EXPECT_EQ(fake.unmaps, 3);
    // The two acquires that timed out delivered no frame, so there is nothing to release for them.
    EXPECT_EQ(fake.frameReleases, 1);
}

TEST_F(DxgiTest, StagingTextureIsACpuReadableCopyOfTheFrame) {
    fake.frames = {FakeFrame{}};
    auto duplicator = create();
    ASSERT_TRUE(copyDuplicated(*duplicator, surface, whole));
    EXPECT_EQ(fake.stagingDesc.Width, 64u);
    EXPECT_EQ(fake.stagingDesc.Height, 32u);
    EXPECT_EQ(fake.stagingDesc.Format, DXGI_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(fake.stagingDesc.Usage, D3D11_USAGE_STAGING);
    // Direct3D 11 does not allow a staging texture to have bind flags, so flags taken over from
    // the desktop texture would make its creation fail.
    EXPECT_EQ(fake.stagingDesc.BindFlags, 0u);
    EXPECT_EQ(fake.stagingDesc.CPUAccessFlags, static_cast<UINT>(D3D11_CPU_ACCESS_READ));
    EXPECT_EQ(fake.stagingDesc.MiscFlags, 0u);
}

TEST_F(DxgiTest, UnscaledCopyKeepsBlueGreenRed) {
    fake.rowPadding = 32;  // the driver's pitch is wider than the image
    FakeFrame frame;
    frame.shade = 7;
    fake.frames = {frame};
    auto duplicator = create();
    ASSERT_TRUE(copyDuplicated(*duplicator, surface, whole));
    // Row 0 would look right even if the copy assumed rows 64 * 4 bytes apart; rows 17 and 31 show
    // whether the driver's pitch is used.
    for (int y : {0, 17, 31}) {
        for (int x : {0, 33, 63}) {
            EXPECT_EQ(at(surface, x, y), bgr(pixelOf(x, y, 7))) << x << "," << y;
        }
    }
}

TEST_F(DxgiTest, UnscaledCopyGoesToTheDestinationInsideALargerFrame) {
    GdiSurface large({128, 64});
    FakeFrame frame;
    frame.shade = 9;
    fake.frames = {frame};
    auto duplicator = create();
    ASSERT_TRUE(copyDuplicated(*duplicator, large, {32, 16, 64, 32}));
    // The destination covers x 32 to 95 and y 16 to 47, so its last pixel (95, 47) is frame pixel
    // (63, 31). The pixels just left and right of it must stay untouched.
    EXPECT_EQ(at(large, 32, 16), bgr(pixelOf(0, 0, 9)));
    EXPECT_EQ(at(large, 95, 47), bgr(pixelOf(63, 31, 9)));
    EXPECT_EQ(at(large, 31, 16), 0u);
    EXPECT_EQ(at(large, 96, 47), 0u);
}

TEST_F(DxgiTest, OnlyAPresentedFrameIsCopiedAgain) {
    FakeFrame first;
    first.shade = 1;
    FakeFrame pointerOnly;
    // A present time of 0 means that the desktop image did not change, only the pointer did. Its
    // different shade would show up in the surface if the frame were copied anyway.
    pointerOnly.presentTime = 0;
    pointerOnly.shade = 2;
    FakeFrame presented;
    presented.presentTime = 12345;
    presented.shade = 3;
    fake.frames = {first, pointerOnly, presented};
    auto duplicator = create();
    ASSERT_TRUE(copyDuplicated(*duplicator, surface, whole));
    ASSERT_TRUE(copyDuplicated(*duplicator, surface, whole));
    EXPECT_EQ(fake.copies, 1);
    EXPECT_EQ(at(surface, 5, 5), bgr(pixelOf(5, 5, 1)));
    ASSERT_TRUE(copyDuplicated(*duplicator, surface, whole));
    EXPECT_EQ(fake.copies, 2);
    EXPECT_EQ(at(surface, 5, 5), bgr(pixelOf(5, 5, 3)));
    // The pointer-only frame was acquired too, so it has to be released although nothing was
    // copied from it.
    EXPECT_EQ(fake.frameReleases, 3);
}

TEST_F(DxgiTest, PointerVisibilityChangesOnlyWithPointerNews) {
    FakeFrame noNews;
    // The flag is only meaningful when the frame has a mouse time. Without one it must be ignored,
    // so the visibility keeps its initial value, true.
    noNews.pointerVisible = FALSE;
    FakeFrame hidden;
    hidden.mouseTime = 99;
    hidden.pointerVisible = FALSE;
    FakeFrame shownWithoutNews;
    shownWithoutNews.pointerVisible = TRUE;
    FakeFrame shown;
    shown.mouseTime = 100;
    shown.pointerVisible = TRUE;
    fake.frames = {noNews, hidden, shownWithoutNews, shown};
    auto duplicator = create();
    std::vector<bool> visible;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(copyDuplicated(*duplicator, surface, whole));
        visible.push_back(duplicator->pointerVisible);
    }
    // The third frame says visible but has no mouse time, so the pointer stays hidden until the
    // fourth brings news.
    EXPECT_EQ(visible, (std::vector<bool>{true, false, false, true}));
}

TEST_F(DxgiTest, DesktopFramesAccumulateUntilTaken) {
    FakeFrame a;
    a.accumulated = 3;
    FakeFrame b;
    b.accumulated = 4;
    // Not presented, so no image is copied, yet its 4 accumulated frames still count: 3 + 4 = 7.
    b.presentTime = 0;
    fake.frames = {a, b};
    DxgiScreenSource source(surface, test::fakeDxgiEntryPoints());
    ASSERT_TRUE(source.reset(kMonitor));
    EXPECT_TRUE(source.duplicating());
    ASSERT_TRUE(source.copy(kMonitor, whole));
    ASSERT_TRUE(source.copy(kMonitor, whole));
    ASSERT_TRUE(source.copy(kMonitor, whole));  // timeout: nothing new
    EXPECT_EQ(source.takeDesktopFrames(), 7);
    // Taking the count also clears it, so frames are not reported twice.
    EXPECT_EQ(source.takeDesktopFrames(), 0);
    source.release();
    EXPECT_FALSE(source.duplicating());
    EXPECT_EQ(source.takeDesktopFrames(), 0);
}

struct FailureCase {
    const char* name;
    bool afterFirstImage;  // the failure comes on the second frame
    void (*arrange)(FakeDxgi&, FakeFrame&);
    Placement dest;
};

class DxgiFailureTest : public DxgiTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DxgiFailureTest, EndsDuplicationAndReleasesTheFrame) {
    const FailureCase& c = GetParam();
    FakeFrame failing;
    // Created before arrange runs, so the failure hits the copy and not the setup.
    auto duplicator = create();
    ASSERT_TRUE(duplicator);
    // With an image already in the staging texture, the failure has to end duplication instead of
    // being covered by reusing that image.
    if (c.afterFirstImage) {
        fake.frames = {FakeFrame{}};
        ASSERT_TRUE(copyDuplicated(*duplicator, surface, whole));
    }
    c.arrange(fake, failing);
    fake.frames.push_back(failing);
    EXPECT_FALSE(copyDuplicated(*duplicator, surface, c.dest)) << c.name;
    EXPECT_FALSE(fake.framesHeld) << c.name << ": the acquired frame was not released";
    // Equal counts cover both a failure before the map and one while the texture was mapped.
    EXPECT_EQ(fake.maps, fake.unmaps) << c.name;
}

// The parameter list below is built outside the fixture, so it cannot use the member whole.
const Placement kWhole{0, 0, 64, 32};

// A row of 64 pixels needs 256 bytes. The pitch of 258 is long enough but not divisible by 4, and
// 252 is divisible by 4 but too short, so each breaks one rule only. The destination {1, 0, 64,
// 32} ends at column 65 of a 64-pixel surface.
INSTANTIATE_TEST_SUITE_P(
    Cases, DxgiFailureTest,
    ::testing::Values(
        FailureCase{"no image within 80 ms", false,
                    [](FakeDxgi& f, FakeFrame& fr) { fr.result = DXGI_ERROR_WAIT_TIMEOUT; },
                    kWhole},
        FailureCase{"access lost (desktop switch, full-screen game)", false,
                    [](FakeDxgi&, FakeFrame& fr) { fr.result = DXGI_ERROR_ACCESS_LOST; }, kWhole},
        FailureCase{"access lost later", true,
                    [](FakeDxgi&, FakeFrame& fr) { fr.result = DXGI_ERROR_ACCESS_LOST; }, kWhole},
        FailureCase{"mode change", true,
                    [](FakeDxgi&, FakeFrame& fr) { fr.result = DXGI_ERROR_INVALID_CALL; }, kWhole},
        FailureCase{"wide-colour format", false,
                    [](FakeDxgi&, FakeFrame& fr) { fr.format = DXGI_FORMAT_R16G16B16A16_FLOAT; },
                    kWhole},
        FailureCase{"frame of another size", true,
                    [](FakeDxgi&, FakeFrame& fr) {
                        fr.width = 48;
                        fr.height = 32;
                    },
                    kWhole},
        FailureCase{"multisampled frame", false, [](FakeDxgi&, FakeFrame& fr) { fr.samples = 4; },
                    kWhole},
        FailureCase{"no staging texture", false,
                    [](FakeDxgi& f, FakeFrame&) { f.createTextureResult = E_OUTOFMEMORY; }, kWhole},
        FailureCase{"release fails", false,
                    [](FakeDxgi& f, FakeFrame&) { f.releaseResult = DXGI_ERROR_ACCESS_LOST; },
                    kWhole},
        FailureCase{"map fails", true,
                    [](FakeDxgi& f, FakeFrame&) { f.mapResult = DXGI_ERROR_DEVICE_REMOVED; },
                    kWhole},
        FailureCase{"pitch not a multiple of 4", false,
                    [](FakeDxgi& f, FakeFrame&) { f.rowPitch = 258; }, kWhole},
        FailureCase{"pitch shorter than a row", false,
                    [](FakeDxgi& f, FakeFrame&) { f.rowPitch = 252; }, kWhole},
        FailureCase{"destination outside the frame", false, [](FakeDxgi&, FakeFrame&) {},
                    Placement{1, 0, 64, 32}},
        FailureCase{"empty destination", false, [](FakeDxgi&, FakeFrame&) {},
                    Placement{0, 0, 0, 32}},
        FailureCase{"negative destination", false, [](FakeDxgi&, FakeFrame&) {},
                    Placement{-1, 0, 32, 16}}));

TEST_F(DxgiTest, ScaledCopyStretchesIntoTheDestination) {
    GdiSurface small({32, 16});
    small.setStretchMode(ScaleFilter::Fast);
    FakeFrame frame;
    frame.shade = 0xC0;
    fake.frames = {frame};
    auto duplicator = create();
    // The 64x32 frame is squeezed into columns 8 to 23, leaving 8 black columns on each side.
    ASSERT_TRUE(copyDuplicated(*duplicator, small, {8, 0, 16, 16}));
    // Red carries the frame's shade everywhere; blue grows with x; the bars
    // outside the destination stay black.
    EXPECT_EQ(at(small, 8, 0) >> 16, 0xC0u);
    EXPECT_EQ(at(small, 23, 15) >> 16, 0xC0u);
    // Blue is compared by order only, because its exact values depend on how the scaling picks or
    // blends pixels.
    EXPECT_LT(at(small, 8, 4) & 0xFF, at(small, 23, 4) & 0xFF);
    EXPECT_EQ(at(small, 7, 4), 0u);
    EXPECT_EQ(at(small, 24, 4), 0u);
}

// The fall-back as the product composes it: fake duplication first, real GDI
// after the failure (GDI reads Wine's own desktop here).
TEST_F(DxgiTest, FailedDuplicationFallsBackToGdiForTheRestOfTheRecording) {
    FakeFrame frame;
    frame.shade = 0x33;
    FakeFrame lost;
    // Unlike lost access, this error is treated as lasting, so no new attempt may follow before
    // the next reset.
    lost.result = DXGI_ERROR_INVALID_CALL;
    fake.frames = {frame, lost};
    // Both sources draw into the same surface, so the caller finds the frame there whichever of
    // them made it.
    auto duplication = std::make_unique<DxgiScreenSource>(surface, test::fakeDxgiEntryPoints());
    FallbackScreenSource source(std::move(duplication), std::make_unique<GdiScreenSource>(surface));
    ASSERT_TRUE(source.reset(kMonitor));
    EXPECT_TRUE(source.duplicating());
    ASSERT_TRUE(source.copy(kMonitor, whole));
    EXPECT_EQ(at(surface, 0, 0) >> 16, 0x33u);
    ASSERT_TRUE(source.copy(kMonitor, whole));  // lost: this frame comes through GDI
    EXPECT_FALSE(source.duplicating());
    const std::size_t acquires = fake.timeouts.size();
    // Two full retry intervals, long enough for a wrongly scheduled attempt to show up in the
    // counters.
    for (int i = 0; i < FallbackScreenSource::kRetryEveryFrames * 2; ++i) {
        ASSERT_TRUE(source.copy(kMonitor, whole));
    }
    EXPECT_EQ(fake.timeouts.size(), acquires) << "duplication must not be retried";
    EXPECT_EQ(fake.duplications, 1);

    // The next reset (a monitor change) tries duplication again.
    fake.frames = {frame};
    ASSERT_TRUE(source.reset(kMonitor));
    EXPECT_TRUE(source.duplicating());
    ASSERT_TRUE(source.copy(kMonitor, whole));
    EXPECT_EQ(fake.timeouts.back(), 80u);
}

// DXGI_ERROR_ACCESS_LOST (a UAC prompt, Ctrl+Alt+Del, a game going full
// screen): GDI frames meanwhile, then the duplication is made again.
TEST_F(DxgiTest, LostAccessMakesTheDuplicationAgainWithGdiFramesMeanwhile) {
    for (const bool lostAtRelease : {false, true}) {
        SCOPED_TRACE(lostAtRelease ? "lost at ReleaseFrame" : "lost at AcquireNextFrame");
        // A new fake for each round starts the counters at zero. It is declared before the source
        // that uses it, so it is also destroyed after it.
        FakeDxgi fresh;
        fresh.adapters = fake.adapters;
        FakeDxgiScope freshScope(fresh);
        FakeFrame first;
        first.shade = 0x33;
        FakeFrame lost;
        if (!lostAtRelease) {
            lost.result = DXGI_ERROR_ACCESS_LOST;
        }
        fresh.frames = {first, lost};
        auto duplication = std::make_unique<DxgiScreenSource>(surface, test::fakeDxgiEntryPoints());
        FallbackScreenSource source(std::move(duplication),
                                    std::make_unique<GdiScreenSource>(surface));
        ASSERT_TRUE(source.reset(kMonitor));
        ASSERT_TRUE(source.copy(kMonitor, whole));
        if (lostAtRelease) {
            // Set only after the first copy, because that copy releases a frame too and would
            // already fail.
            fresh.releaseResult = DXGI_ERROR_ACCESS_LOST;
        }
        ASSERT_TRUE(source.copy(kMonitor, whole));  // through GDI
        EXPECT_FALSE(source.duplicating());
        fresh.releaseResult = S_OK;
        // While the secure desktop lasts, the duplication cannot be made.
        fresh.duplicateResult = E_ACCESSDENIED;
        // Three intervals with setup refused add three attempts to the first duplication, which
        // makes the 4 expected below. Refused attempts count as well.
        for (int i = 0; i < FallbackScreenSource::kRetryEveryFrames * 3; ++i) {
            ASSERT_TRUE(source.copy(kMonitor, whole));
        }
        EXPECT_FALSE(source.duplicating());
        EXPECT_EQ(fresh.duplications, 4) << "the first one and an attempt every "
                                         << FallbackScreenSource::kRetryEveryFrames << " frames";
        // It is back: the next attempt makes a new duplication, whose image is used.
        fresh.duplicateResult = S_OK;
        FakeFrame back;
        back.shade = 0x77;
        fresh.frames = {back};
        // Stops as soon as duplication is back, and allows one interval at most. The copy that
        // makes the successful attempt already delivers the new image, so the surface holds shade
        // 0x77 right after the loop.
        for (int i = 0; i < FallbackScreenSource::kRetryEveryFrames && !source.duplicating(); ++i) {
            ASSERT_TRUE(source.copy(kMonitor, whole));
        }
        EXPECT_TRUE(source.duplicating());
        EXPECT_EQ(fresh.duplications, 5);
        EXPECT_EQ(at(surface, 0, 0) >> 16, 0x77u);
        EXPECT_EQ(fresh.timeouts.back(), 80u) << "a new duplication waits for its first image";
    }
}

}  // namespace
}  // namespace zelk
