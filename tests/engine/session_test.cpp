/*
 * Runs runSession with a scripted body and a platform that logs its calls, then checks the
 * message, the path and the order of calls left behind. runFrame turns a Frame and a BodyScript
 * into one session and returns an Outcome. The failure rows cover three decisions: whether to
 * suggest AVI, whether to delete a partial file or point the user at it, and whether to keep a
 * published one. Whatever the body does, the last logged call is the notification to the window.
 */
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "base/failure.h"
#include "engine/session/session.h"
#include "engine/session/session_platform.h"

namespace zelk {
namespace {

// Records every platform call of the session frame in order.
class FakeSessionPlatform final : public SessionPlatform {
public:
    // Zero is success and lets the body run; a negative value makes the session fail before it.
    HResult apartmentResult = 0;
    std::vector<std::wstring> calls;

    HResult initializeApartment() override {
        calls.push_back(L"init");
        return apartmentResult;
    }
    void uninitializeApartment() override { calls.push_back(L"uninit"); }
    void deleteFile(const std::wstring& path) override { calls.push_back(L"delete " + path); }
    // Not logged, so the expected call lists hold only actions and not this question.
    bool isEmptyFile(const std::wstring& path) override { return path == emptyFile; }
    std::wstring emptyFile;
    void post(WindowHandle window, AppMessage message) override {
        calls.push_back(L"post " + std::to_wstring(message - kAppMessageBase));  // its offset
        // Kept apart from the log so that runFrame can check the target window in every test.
        postedTo = window;
    }
    WindowHandle postedTo = nullptr;
};

// Holds copies, because the session and the platform are local to runFrame and gone when it
// returns.
struct Outcome {
    std::wstring message;
    std::wstring path;
    std::vector<std::wstring> calls;
    bool bodyCalled = false;
};

// What the body of a recording does before it returns or fails.
struct BodyScript {
    // The rows fill these fields by position, so a new field belongs at the end.
    std::wstring path;          // the file it created
    // Counted in 100 ns units: 50'000'000 is five seconds.
    std::int64_t duration = 0;  // media recorded before the end
    bool startsEncoder = false;
    enum class End { Success, Failure, OutOfMemory } end = End::Success;
    std::wstring failure;
    Mp4Route route = Mp4Route::Undecided;  // what the body chose to write the MP4
    bool leavesEmptyFile = false;          // the file at path holds no byte
    bool published = false;                // the file at path is verified and named
    std::wstring note;                     // a message left on a normal end
};

// Also filled by position; most rows give only the settings and leave a working apartment and no
// early stop.
struct Frame {
    Settings settings;
    HResult apartment = 0;
    bool stopBeforeStart = false;
};

// Plays one whole session. The checks after runSession apply to every test here, whether the body
// succeeds, fails or is never called.
Outcome runFrame(const Frame& frame, const BodyScript& script) {
    Session session;
    FakeSessionPlatform platform;
    platform.apartmentResult = frame.apartment;
    session.platform = &platform;
    if (script.leavesEmptyFile) {
        platform.emptyFile = script.path;
    }
    // The address of this local serves as a window handle that no other window can share.
    int window = 0;
    session.reset(frame.settings, &window);
    // Set beforehand so that the check below proves runSession switches it off on each way out.
    session.micActive = true;
    // Set after reset(), so that the request is in place when runSession starts.
    session.stopRequested = frame.stopBeforeStart;
    Outcome outcome;
    runSession(session, frame.settings, [&](Session& s, const Settings&) {
        outcome.bodyCalled = true;
        // The state is written before the script ends, so runSession finds the session as a
        // recording would have left it at that moment.
        s.path = script.path;
        s.duration = script.duration;
        s.mp4EncoderStarted = script.startsEncoder;
        s.mp4Route = script.route;
        s.published = script.published;
        s.message = script.note;
        switch (script.end) {
            case BodyScript::End::Success:
                return;
            case BodyScript::End::Failure:
                // fail() has to throw: if it returned, control would fall through into the next
                // case and throw bad_alloc instead.
                fail(script.failure);
            case BodyScript::End::OutOfMemory:
                // Carries no text for the user, so the message expected in FailureWithoutMessage
                // has to come from runSession.
                throw std::bad_alloc();
        }
    });
    EXPECT_FALSE(session.micActive);
    EXPECT_EQ(platform.postedTo, &window);
    outcome.message = session.message;
    outcome.path = session.path;
    outcome.calls = platform.calls;
    return outcome;
}

Settings mp4Settings() {
    Settings settings;
    settings.avi = false;
    return settings;
}

Settings aviSettings() {
    Settings settings;
    settings.avi = true;
    return settings;
}

// Asks for hardware encoding and names an ffmpeg. What really wrote the file is set separately, by
// the script's route.
Settings nvencSettings() {
    Settings settings;
    settings.hardware = true;
    settings.ffmpegPath = L"C:\\ffmpeg\\bin\\ffmpeg.exe";
    return settings;
}

// An ffmpeg path alone does not select the hardware route, so a failure with these settings still
// gets the AVI hint.
Settings ffmpegWithoutHardwareSettings() {
    Settings settings;
    settings.ffmpegPath = L"C:\\ffmpeg\\bin\\ffmpeg.exe";
    return settings;
}

// Builds a script that ends in Failure, for rows where the route or an empty file decides the
// outcome.
BodyScript scriptOf(std::wstring path, std::int64_t duration, bool startsEncoder,
                    std::wstring failure, Mp4Route route, bool leavesEmptyFile = false) {
    // Only the first five fields go by position; route and leavesEmptyFile come later in the
    // struct and are set by name.
    BodyScript script{std::move(path), duration, startsEncoder, BodyScript::End::Failure,
                      std::move(failure)};
    script.route = route;
    script.leavesEmptyFile = leavesEmptyFile;
    return script;
}

const std::wstring kPartial = L"/rec/2026-03-07/Зелк 2026-03-07 18-04-09.partial.mp4";
const std::wstring kAvi = L"/rec/2026-03-07/Зелк 2026-03-07 18-04-09.avi";
// Kept apart from the folder because the message for a saved recording shows the file name only,
// while the session's path holds both.
const std::wstring kFinalName = L"Зелк 2026-03-07 18-04-09.mp4";
const std::wstring kFinal = L"/rec/2026-03-07/" + kFinalName;
const std::wstring kFail = L"Ошибка обработки медиа. (0x80004005)";

TEST(SessionRun, SuccessKeepsThePathAndEndsWithTheNotification) {
    const Outcome outcome =
        runFrame({mp4Settings()}, {kPartial, 50'000'000, true, BodyScript::End::Success, L""});
    EXPECT_TRUE(outcome.bodyCalled);
    EXPECT_EQ(outcome.message, L"");
    // The path stays as the body left it: on a normal end nothing is deleted or cleared.
    EXPECT_EQ(outcome.path, kPartial);
    EXPECT_EQ(outcome.calls, (std::vector<std::wstring>{L"init", L"uninit", L"post 2"}));
}

TEST(SessionRun, StopBeforeStartRecordsNothing) {
    Frame frame{mp4Settings()};
    frame.stopBeforeStart = true;
    const Outcome outcome = runFrame(frame, {kPartial, 0, true, BodyScript::End::Success, L""});
    EXPECT_FALSE(outcome.bodyCalled);
    EXPECT_EQ(outcome.message, L"");
    // The script does name a file, but only the body would store it in the session, and the body
    // never ran.
    EXPECT_EQ(outcome.path, L"");
    // The apartment is opened and closed and the window notified even though nothing was recorded.
    EXPECT_EQ(outcome.calls, (std::vector<std::wstring>{L"init", L"uninit", L"post 2"}));
}

// Each row of the failure table of the session frame.
struct FailureRow {
    // Becomes part of the test's name, so it must be unique and consist of ASCII letters and
    // digits.
    const char* name;
    Frame frame;
    BodyScript script;
    std::wstring message;
    std::wstring path;
    std::vector<std::wstring> calls;
};

class SessionFailure : public ::testing::TestWithParam<FailureRow> {};

TEST_P(SessionFailure, MessagePathAndPlatformCalls) {
    const FailureRow& row = GetParam();
    // A row is a complete case: the settings and the script go in, and message, path and calls are
    // compared separately so that one run shows every difference.
    const Outcome outcome = runFrame(row.frame, row.script);
    EXPECT_EQ(outcome.message, row.message);
    EXPECT_EQ(outcome.path, row.path);
    EXPECT_EQ(outcome.calls, row.calls);
}

// The top bit marks failure, and the value is too large for a positive HResult, hence the cast.
// Since the apartment was not opened, these rows expect no "uninit".
const Frame kComFails{mp4Settings(), static_cast<HResult>(0x80010106)};  // RPC_E_CHANGED_MODE
const Frame kAviComFails{aviSettings(), static_cast<HResult>(0x80010106)};

// A file with nothing recorded is deleted, as in Mp4FailsBeforeAnythingWasRecorded (duration 0).
// With two seconds recorded it stays and the message points to the folder, unless the file is
// empty: then it is deleted as well, and the AVI hint replaces the pointer. Deletion comes after
// "uninit" and before the post, so the window hears of the end when the files are settled. Except
// for published files, the path comes back empty, even where the partial file stays on disk.
INSTANTIATE_TEST_SUITE_P(
    Rows, SessionFailure,
    ::testing::Values(
        FailureRow{"ApartmentFailsForMp4",
                   kComFails,
                   {},
                   L"Не удалось открыть компоненты мультимедиа Windows. (0x80010106)"
                   L"\n\nВ меню «Качество» можно выбрать запасной режим AVI.",
                   L"",
                   {L"init", L"post 2"}},
        FailureRow{"ApartmentFailsForAvi",
                   kAviComFails,
                   {},
                   L"Не удалось открыть компоненты мультимедиа Windows. (0x80010106)",
                   L"",
                   {L"init", L"post 2"}},
        FailureRow{"FailureWithoutMessage",
                   {aviSettings()},
                   {L"", 0, false, BodyScript::End::OutOfMemory, L""},
                   L"Недостаточно ресурсов для записи. Попробуйте снизить качество.",
                   L"",
                   {L"init", L"uninit", L"post 2"}},
        FailureRow{"Mp4FailsBeforeAnythingWasRecorded",
                   {mp4Settings()},
                   {kPartial, 0, true, BodyScript::End::Failure, kFail},
                   kFail + L"\n\nВ меню «Качество» можно выбрать запасной режим AVI.",
                   L"",
                   {L"init", L"uninit", L"delete " + kPartial, L"post 2"}},
        FailureRow{"Mp4FailsBeforeTheEncoderStarted",
                   {mp4Settings()},
                   {kPartial, 20'000'000, false, BodyScript::End::Failure, kFail},
                   kFail + L"\n\nВ меню «Качество» можно выбрать запасной режим AVI." +
                       L"\n\nПроверьте частичную запись в папке сохранения.",
                   L"",
                   {L"init", L"uninit", L"post 2"}},
        FailureRow{"Mp4FailsAfterFiveSeconds",
                   {mp4Settings()},
                   {kPartial, 50'000'000, true, BodyScript::End::Failure, kFail},
                   kFail + L"\n\nПроверьте частичную запись в папке сохранения.",
                   L"",
                   {L"init", L"uninit", L"post 2"}},
        // A failure after which the MP4 was still finished and named: the file
        // is kept as any recording's, the message says what ended it.
        FailureRow{"Mp4FinishedDespiteTheFailureIsPublished",
                   {mp4Settings()},
                   []() {
                       BodyScript script{kFinal, 50'000'000, true, BodyScript::End::Failure, kFail};
                       // This flag makes the difference to Mp4FailsAfterFiveSeconds, which has the
                       // same duration and failure: there the path is cleared and the user is sent
                       // to the folder, here the path is kept and the file named.
                       script.published = true;
                       return script;
                   }(),
                   kFail + L"\n\nЗапись до этого места сохранена: " + kFinalName + L".",
                   kFinal,
                   {L"init", L"uninit", L"post 2"}},
        FailureRow{"ALowDiskEndsWithItsReasonAndTheFile",
                   {mp4Settings()},
                   []() {
                       // The body returns normally here, so the message can only come from the
                       // note.
                       BodyScript script{kFinal, 50'000'000, true, BodyScript::End::Success};
                       script.published = true;
                       // A note on a normal end is treated like a failure's text: it comes first,
                       // and the sentence about the saved file follows.
                       script.note = kMessageDiskAlmostFull;
                       return script;
                   }(),
                   std::wstring(kMessageDiskAlmostFull) + L"\n\nЗапись до этого места сохранена: " +
                       kFinalName + L".",
                   kFinal,
                   {L"init", L"uninit", L"post 2"}},
        FailureRow{"AviFailureGetsNoAviHint",
                   {aviSettings()},
                   {kAvi, 30'000'000, false, BodyScript::End::Failure, L"Ошибка записи AVI."},
                   L"Ошибка записи AVI.\n\nПроверьте частичную запись в папке сохранения.",
                   L"",
                   {L"init", L"uninit", L"post 2"}},
        FailureRow{"NvencFailureGetsNoAviHint",
                   {nvencSettings()},
                   {kPartial, 0, false, BodyScript::End::Failure, L"Ошибка NVENC."},
                   L"Ошибка NVENC.",
                   L"",
                   {L"init", L"uninit", L"delete " + kPartial, L"post 2"}},
        // The hint follows what wrote the file, not whether an ffmpeg was named.
        FailureRow{"FrameworkMp4AfterAFailedNvencStartGetsTheAviHint",
                   {nvencSettings()},
                   scriptOf(kPartial, 0, true, kFail, Mp4Route::MediaFramework),
                   kFail + L"\n\nВ меню «Качество» можно выбрать запасной режим AVI.",
                   L"",
                   {L"init", L"uninit", L"delete " + kPartial, L"post 2"}},
        FailureRow{"FrameworkMp4WithAnFfmpegButNoHardwareGetsTheAviHint",
                   {ffmpegWithoutHardwareSettings()},
                   scriptOf(kPartial, 0, false, kFail, Mp4Route::Undecided),
                   kFail + L"\n\nВ меню «Качество» можно выбрать запасной режим AVI.",
                   L"",
                   {L"init", L"uninit", L"delete " + kPartial, L"post 2"}},
        FailureRow{"NvencPipeThatWroteTheFileGetsNoAviHint",
                   {nvencSettings()},
                   scriptOf(kPartial, 20'000'000, false, L"Ошибка NVENC.", Mp4Route::FfmpegPipe),
                   L"Ошибка NVENC.\n\nПроверьте частичную запись в папке сохранения.",
                   L"",
                   {L"init", L"uninit", L"post 2"}},
        // ffmpeg ended at once: no partial recording to point at.
        FailureRow{
            "EmptyPartialMp4IsDeletedWithTheAviHint",
            {nvencSettings()},
            scriptOf(kPartial, 20'000'000, false, L"Ошибка NVENC.", Mp4Route::FfmpegPipe, true),
            L"Ошибка NVENC.\n\nВ меню «Качество» можно выбрать запасной режим AVI.",
            L"",
            {L"init", L"uninit", L"delete " + kPartial, L"post 2"}},
        FailureRow{"NvencThatWroteNothingAtAllGetsTheAviHint",
                   {nvencSettings()},
                   scriptOf(kPartial, 0, false, L"Ошибка NVENC.", Mp4Route::FfmpegPipe, true),
                   L"Ошибка NVENC.\n\nВ меню «Качество» можно выбрать запасной режим AVI.",
                   L"",
                   {L"init", L"uninit", L"delete " + kPartial, L"post 2"}},
        FailureRow{"EmptyFrameworkMp4GetsTheAviHintOnce",
                   {mp4Settings()},
                   scriptOf(kPartial, 20'000'000, false, kFail, Mp4Route::MediaFramework, true),
                   kFail + L"\n\nВ меню «Качество» можно выбрать запасной режим AVI.",
                   L"",
                   {L"init", L"uninit", L"delete " + kPartial, L"post 2"}},
        FailureRow{"FailureBeforeAnyFileGetsNoHintAndDeletesNothing",
                   {aviSettings()},
                   {L"", 0, false, BodyScript::End::Failure, L"Игра свернулась до начала записи."},
                   L"Игра свернулась до начала записи.",
                   L"",
                   {L"init", L"uninit", L"post 2"}},
        FailureRow{
            "Mp4FailureBeforeAnyFileGetsNoAviHint",
            {mp4Settings()},
            {L"", 0, false, BodyScript::End::Failure, L"Не удалось подготовить захват экрана."},
            L"Не удалось подготовить захват экрана.",
            L"",
            {L"init", L"uninit", L"post 2"}}),
    [](const ::testing::TestParamInfo<FailureRow>& info) { return info.param.name; });

}  // namespace
}  // namespace zelk
