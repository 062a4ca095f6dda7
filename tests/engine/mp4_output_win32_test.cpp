#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/text.h"
#include "encoders/mp4_writer.h"
#include "encoders/mp4_writer_mf_win32.h"
#include "engine/outputs/mp4_output.h"
#include "engine/outputs/recording_files.h"
#include "engine/session/session_platform.h"
#include "tests/support/avi_reader.h"
#include "tests/support/mp4_output_fakes.h"
#include "tests/support/mp4_times.h"
#include "tests/support/mp4_writer_mf_fakes_win32.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

constexpr std::int64_t kSecond = 10'000'000;

bool underWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The session frame as the product has it, without a main window to tell.
class SessionWithoutWindow final : public SessionPlatform {
public:
    SessionPlatform& real = defaultSessionPlatform();
    HResult initializeApartment() override { return real.initializeApartment(); }
    void uninitializeApartment() override { real.uninitializeApartment(); }
    void deleteFile(const std::wstring& path) override { real.deleteFile(path); }
    void post(WindowHandle, AppMessage) override {}
};

// Two seconds at 15 frames per second with a tone through the platform's
// MP4 output, inside the session frame, as the recording loop drives it.
void recordTwoSeconds(Session& session, const Settings& settings, std::wstring& partial,
                      const Mp4OutputEnvironment& environment = {}) {
    SessionWithoutWindow platform;
    session.platform = &platform;
    session.reset(settings, nullptr);
    runSession(session, settings, [&](Session& s, const Settings& st) {
        s.path = makeRecordingPath(st.saveFolder, false);
        partial = s.path;
        Mp4WriterOutput output(s, st, 320, 240, true, environment);
        try {
            FrameStorage storage(320, 240);
            std::int64_t mixed = 0;
            const auto slot = [&](std::int64_t n) { return n * kSecond / st.fps; };
            for (std::int64_t n = 0; n < 30; ++n) {
                const std::int64_t position = slot(n) * mixRate / kSecond;
                test::mixTone(output.mix(), mixed, position);
                mixed = position;
                if (n > 0) {
                    output.pumpAudio(slot(n));
                }
                test::paintFrame(storage.view(), static_cast<int>(n));
                output.emitFrame(storage.view(), n, slot(n), slot(n + 1), 1, slot(n));
                s.duration = slot(n + 1);
            }
            output.drainPending(true);
            test::mixTone(output.mix(), mixed, slot(30) * mixRate / kSecond);
            output.finishOutput(slot(30), 30);
        } catch (...) {
            output.closeOutput();
            throw;
        }
    });
    session.platform = nullptr;
}

// The output with the real Media Foundation sink writer. Wine cannot make
// an MP4 sink writer (no container factory, no H.264/AAC encoders), so there
// the recording must end with the writer's exact message, the AVI hint, no
// partial file and the backup kept; on Windows it must save the MP4.
TEST(Mp4OutputUnderWindows, TheSinkWriterSavesTheMp4OrFailsWithItsMessage) {
    test::TempFolder folder;
    Settings settings;
    settings.saveFolder = folder.path();
    settings.fps = 15;
    Session session;
    std::wstring partial;
    recordTwoSeconds(session, settings, partial);

    const std::wstring backup = backupPartsFor(partial).backupBase + kBackupMarker + L".avi";
    if (!underWine()) {
        EXPECT_EQ(session.message, L"");
        EXPECT_TRUE(verifySaved(session.path)) << toUtf8(session.path);
        EXPECT_FALSE(test::fileExists(backup));
        return;
    }
    EXPECT_EQ(session.message, std::wstring(kMessageMp4CreateFailed) +
                                   hresultSuffix(static_cast<HResult>(0x80070057)) + kHintAvi)
        << toUtf8(session.message);
    EXPECT_TRUE(session.path.empty());
    EXPECT_FALSE(test::fileExists(partial)) << "nothing was recorded into it";
    const test::AviContents kept = test::readAviContents(test::readFile(backup));
    ASSERT_TRUE(kept.valid);
    EXPECT_EQ(kept.flags, 0x110u);
    EXPECT_GE(kept.frames.size(), 1u);
}

// The recording through the Media Foundation writer on its fakes, whose
// sink writes fragments into the writer's own file (the sound's edit list
// hiding the AAC encoder's priming frame), as a recording ends: the
// published MP4 has one index with a plain MP4's timing.
TEST(Mp4OutputWithMediaFoundationFakes, TheFinishedMp4HidesThePrimingAndLastsTheRecording) {
    test::FakeMediaFoundation fake;
    test::FakeMediaFoundation::current() = &fake;
    const MediaFoundationApi api = fake.api();
    test::TempFolder folder;
    Settings settings;
    settings.saveFolder = folder.path();
    settings.fps = 15;
    Mp4OutputEnvironment environment;
    environment.createWriter = [&api] {
        return std::make_unique<Mp4WriterMediaFoundation>(api, [] { return true; });
    };
    Session session;
    std::wstring partial;
    recordTwoSeconds(session, settings, partial, environment);
    EXPECT_EQ(session.message, L"") << toUtf8(session.message);
    test::FakeMediaFoundation::current() = nullptr;
    EXPECT_NE(std::find(fake.calls.begin(), fake.calls.end(), "MFCreateMFByteStreamOnStream"),
              fake.calls.end());

    const std::wstring final = backupPartsFor(partial).backupBase + L".mp4";
    ASSERT_EQ(session.path, final);
    EXPECT_FALSE(test::fileExists(partial));
    EXPECT_FALSE(test::fileExists(backupPartsFor(partial).backupBase + kBackupMarker + L".avi"));
    const std::string bytes = test::readFile(final);
    EXPECT_EQ(bytes.find("moof"), std::string::npos) << "one index for the whole file";
    const std::optional<test::MovieTimes> times = test::readMovieTimes(bytes);
    ASSERT_TRUE(times);
    EXPECT_EQ(times->timescale, 1'000u);
    EXPECT_EQ(times->duration, 2'000u) << "two seconds, not one frame of priming more";
    const test::TrackTimes* video = times->track("vide");
    const test::TrackTimes* audio = times->track("soun");
    ASSERT_TRUE(video && audio);
    EXPECT_EQ(video->duration, 2'000u);
    EXPECT_EQ(video->edits, std::vector<test::Mp4Edit>{});
    EXPECT_EQ(video->firstSampleDuration, 666'666u) << "the first picture at its own length";
    EXPECT_EQ(audio->duration, 2'000u);
    EXPECT_EQ(audio->edits, (std::vector<test::Mp4Edit>{{2'000, 1'024}}));
    EXPECT_EQ(audio->mediaDuration, 1'024u + 2 * 48'000u);
}

}  // namespace
}  // namespace zelk
