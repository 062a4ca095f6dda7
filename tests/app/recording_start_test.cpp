/*
 * Checks how stored preferences become the settings of one recording, and how a session is reset
 * and then closed by a start that fails. The first test calls recordingSettings directly and
 * compares its result field by field. The second follows the order of a real start: beginRecording
 * clears the session and returns the settings, then runSession takes both and runs the body it is
 * given. A fake platform supplies the apartment result and keeps the messages posted to the
 * window.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/recording_start.h"
#include "base/failure.h"
#include "engine/session/session.h"
#include "tests/support/fake_session_platform.h"

namespace zelk {
namespace {

TEST(RecordingStart, TheQualityPresetAndTheSwitchesMakeTheSettings) {
    struct Case {
        int quality;
        bool eco, compatibleCapture;
        std::int32_t height, fps;
        bool avi, compatibleAfter;
    };
    // Eco overrides the preset's size and rate but not its container: preset 3 alone gives 720 at
    // 15 in AVI, and with eco 540 at 15, still AVI. Eco also turns compatible capture on when the
    // stored switch is off, as the row for preset 0 with eco expects.
    const Case cases[] = {
        {0, false, false, 1080, 30, false, false}, {1, false, false, 720, 30, false, false},
        {2, false, true, 720, 15, false, true},    {3, false, false, 720, 15, true, false},
        {0, true, false, 540, 15, false, true},    {3, true, false, 540, 15, true, true},
        {7, false, false, 1080, 30, false, false},  // an unknown preset is the first one
    };
    for (const Case& c : cases) {
        AppSettings stored;
        stored.quality = c.quality;
        stored.eco = c.eco;
        stored.compatibleCapture = c.compatibleCapture;
        const Settings s = recordingSettings(stored, L"", RecordingTarget{});
        // The two values name the failing row: "31" is preset 3 with eco on.
        EXPECT_EQ(s.height, c.height) << c.quality << c.eco;
        EXPECT_EQ(s.fps, c.fps) << c.quality << c.eco;
        EXPECT_EQ(s.avi, c.avi) << c.quality << c.eco;
        EXPECT_EQ(s.eco, c.eco) << c.quality << c.eco;
        EXPECT_EQ(s.compatibleCapture, c.compatibleAfter) << c.quality << c.eco;
    }

    AppSettings stored;
    stored.adaptive = false;
    stored.sound = false;
    stored.mic = true;
    stored.cursor = false;
    stored.hardware = true;
    stored.mask = true;
    // Only the address matters; it serves as a window handle that is compared and never used as a
    // window.
    int game = 0;
    // The two process ids differ, so swapping the window's with the game's would fail the test.
    const RecordingTarget target{{1920, 0, 3840, 1080}, L"D:\\Записи", &game, 42, 43};
    const Settings s = recordingSettings(stored, L"C:\\ff\\ffmpeg.exe", target);
    EXPECT_FALSE(s.adaptive);
    EXPECT_FALSE(s.sound);
    EXPECT_TRUE(s.mic);
    EXPECT_FALSE(s.cursor);
    EXPECT_TRUE(s.hardware);
    EXPECT_TRUE(s.mask);
    EXPECT_EQ(s.ffmpegPath, L"C:\\ff\\ffmpeg.exe");
    EXPECT_EQ(s.monitorRect, target.monitor);
    EXPECT_EQ(s.saveFolder, L"D:\\Записи");
    EXPECT_EQ(s.gameWindow, &game);
    EXPECT_EQ(s.gameWindowPid, 42u);
    EXPECT_EQ(s.gamePid, 43u);
}

// A start that fails early after a recording whose MP4 went through the
// NVENC pipe: the hint to the AVI preset follows this start's own route
// (the media framework), not the one the previous recording took.
TEST(RecordingStart, NothingOfThePreviousRecordingReachesTheNextStart) {
    struct Case {
        const char* name;
        HResult apartment;
        bool bodyFails;
        std::wstring message;
    };
    const std::wstring comFailed = std::wstring(kMessageComFailed) + L" (0x80010106)";
    const Case cases[] = {
        {"the apartment fails", static_cast<HResult>(0x80010106), false, comFailed + kHintAvi},
        {"the recording fails before it chose its output", 0, true,
         std::wstring(L"Файл не создан.") + kHintAvi},
    };
    for (const Case& c : cases) {
        // Each field set here differs from the value expected after beginRecording, so one left
        // uncleared shows up.
        Session session;
        session.mp4Route = Mp4Route::FfmpegPipe;
        session.path = L"C:\\Зелк\\old.partial.mp4";
        session.message = L"old failure";
        session.duration = 50'000'000;
        session.stopRequested = true;
        session.soundMuted = true;
        session.encoder = 5;
        test::FakeSessionPlatform platform;
        platform.apartmentResult = c.apartment;
        session.platform = &platform;

        AppSettings stored;  // MP4 through the media framework: no ffmpeg chosen
        int window = 0;
        const Settings settings = beginRecording(session, stored, L"", RecordingTarget{}, &window);
        EXPECT_TRUE(session.path.empty()) << c.name;
        EXPECT_TRUE(session.message.empty()) << c.name;
        EXPECT_EQ(session.duration, 0) << c.name;
        EXPECT_FALSE(session.stopRequested) << c.name;
        EXPECT_FALSE(session.soundMuted) << c.name;
        EXPECT_EQ(session.encoder, 0) << c.name;
        EXPECT_EQ(session.fps, settings.fps) << c.name;

        runSession(session, settings, [&](Session& s, const Settings&) {
            if (c.bodyFails) {
                // The path is set before the failure, so the empty path expected below shows that
                // runSession cleared it.
                s.path = L"C:\\Зелк\\new.partial.mp4";
                fail(L"Файл не создан.");
            }
        });
        EXPECT_EQ(session.message, c.message) << c.name;
        EXPECT_TRUE(session.path.empty()) << c.name;
        // A failed start still posts exactly one end message; the assertion stops the test before
        // posted[0] could read an empty list.
        ASSERT_EQ(platform.posted.size(), 1u) << c.name;
        EXPECT_EQ(platform.posted[0], kMessageSessionEnded) << c.name;
        EXPECT_EQ(platform.postedTo, &window) << c.name;
    }
}

}  // namespace
}  // namespace zelk
