#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/failure.h"
#include "base/text.h"
#include "encoders/mp4_writer.h"
#include "engine/outputs/mp4_output.h"
#include "engine/outputs/recording_files.h"
#include "engine/session/session_platform.h"
#include "tests/support/avi_reader.h"
#include "tests/support/mp4_output_fakes.h"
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

// The output with the real Media Foundation sink writer, inside the session
// frame. Wine cannot make an MP4 sink writer (no container factory, no
// H.264/AAC encoders), so there the recording must end with the writer's
// exact message, the AVI hint, no partial file and the backup kept; on
// Windows it must save the MP4.
TEST(Mp4OutputUnderWindows, TheSinkWriterSavesTheMp4OrFailsWithItsMessage) {
    test::TempFolder folder;
    Settings settings;
    settings.saveFolder = folder.path();
    settings.fps = 15;
    Session session;
    SessionWithoutWindow platform;
    session.platform = &platform;
    session.reset(settings, nullptr);
    std::wstring partial;
    runSession(session, settings, [&](Session& s, const Settings& st) {
        s.path = makeRecordingPath(st.saveFolder, false);
        partial = s.path;
        Mp4WriterOutput output(s, st, 320, 240, true);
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
            output.finishOutput(slot(30), 30);
        } catch (...) {
            output.closeOutput();
            throw;
        }
    });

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

}  // namespace
}  // namespace zelk
