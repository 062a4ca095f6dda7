/*
 * Tests the steps that decide when to check for an update, what to tell the user and when to
 * install. updateQuestion and pollUpdate act on an UpdateState and reach the outside only through
 * the host, here a fake that records its calls in order. No job does any work: a test starts one
 * through the host, fills in its result by hand and polls again. The expected call lists therefore
 * fix both which steps happen and their order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "updates/messages.h"
#include "updates/update_poll.h"

namespace updates {
namespace {

// The application as the update steps see it; every call is recorded.
class FakeHost final : public UpdateHost {
public:
    // Milliseconds that move only when a test sets them, so due times can be checked exactly.
    std::uint64_t now = 100'000;
    bool autoCheck = true;
    bool busy = false;
    bool free = true;
    bool gameWait = false;
    bool answerYes = false;
    bool installResult = true;
    std::wstring installMessage;
    bool modal = false;
    std::vector<std::string> calls;
    std::vector<std::wstring> boxes;
    // Shares each job with the state under test, so a test can finish a job and still reach it
    // after the state has let it go.
    std::vector<std::shared_ptr<Job>> jobs;

    std::uint64_t tickCount() override { return now; }
    bool autoUpdateCheck() override { return autoCheck; }
    bool replayOrExportRunning() override { return busy; }
    // An open modal state also makes the host not free, as setModal switches the flag that is read
    // here.
    bool idleAndFree() override { return free && !modal; }
    bool gameWaitExists() override { return gameWait; }
    void refreshUi() override { calls.push_back("refresh"); }
    void showBox(const std::wstring& text, const std::wstring& caption, BoxIcon icon) override {
        calls.push_back(icon == BoxIcon::Warning ? "warning" : "information");
        boxes.push_back(caption + L"|" + text);
    }
    bool askToInstall(const std::wstring& version) override {
        calls.push_back("ask");
        boxes.push_back(installQuestion(version));
        return answerYes;
    }
    void showUpdateBalloon(const std::wstring& version) override {
        calls.push_back("balloon");
        boxes.push_back(std::wstring(kBalloonTitle) + L"|" + balloonText(version));
    }
    void saveSettings() override { calls.push_back("save"); }
    void setModal(bool on) override {
        modal = on;
        calls.push_back(on ? "modal" : "unmodal");
    }
    bool installUpdate(const Job& job, std::wstring& message) override {
        // The entry tells whether setModal(true) came first, so a test can see that the install
        // runs inside the modal state.
        calls.push_back(modal ? "install (modal)" : "install");
        message = installMessage;
        return installResult;
    }
    void exitProgram() override { calls.push_back("exit"); }
    // Whether info is given decides the kind of job: with it a download of that update, without it
    // a check. The job stays unfinished until the test sets done.
    std::shared_ptr<Job> startUpdateJob(const std::optional<UpdateInfo>& info) override {
        calls.push_back(info ? "download" : "check");
        auto job = std::make_shared<Job>();
        job->download = info.has_value();
        if (info) {
            job->info = *info;
        }
        jobs.push_back(job);
        return job;
    }
};

// Plays the end of a job. done comes last because it tells the poll that the other fields are
// ready; an empty version with an empty message means no update was found.
void finish(Job& job, const std::wstring& version, const std::wstring& message = L"") {
    job.info.version = version;
    job.message = message;
    job.done = true;
}

using Calls = std::vector<std::string>;

TEST(PollUpdate, AutomaticCheckWhenDueThenBalloon) {
    FakeHost host;
    UpdateState state;
    // The check is due as soon as the clock reaches this value, not only after it: nothing happens
    // at 100,000, and the check starts at 115,000. The next one is then set 86,400,000 ms later,
    // which is 24 hours.
    state.nextUpdateCheck = 115'000;
    pollUpdate(state, host);
    EXPECT_TRUE(host.calls.empty());
    host.now = 115'000;
    pollUpdate(state, host);
    EXPECT_EQ(host.calls, Calls{"check"});
    EXPECT_EQ(state.nextUpdateCheck, 115'000u + 86'400'000u);
    EXPECT_FALSE(state.interactive);
    pollUpdate(state, host);  // still running
    EXPECT_EQ(host.calls.size(), 1u);

    finish(*host.jobs[0], L"1.23.0");
    pollUpdate(state, host);
    EXPECT_FALSE(state.updateJob);
    EXPECT_EQ(state.knownUpdate.version, L"1.23.0");
    EXPECT_EQ(host.calls, (Calls{"check", "refresh", "balloon"}));
    EXPECT_EQ(host.boxes.back(),
              L"Доступно обновление «Зелка»|Версия 1.23.0. Откройте «Зелк» и нажмите «Обновить».");
}

TEST(PollUpdate, NothingWhileBusyOrSwitchedOff) {
    FakeHost host;
    UpdateState state;
    // Each obstacle is set alone and cleared before the next one, so a single one must be enough
    // to hold the automatic check back.
    host.busy = true;
    pollUpdate(state, host);
    host.busy = false;
    host.free = false;
    pollUpdate(state, host);
    host.free = true;
    host.autoCheck = false;
    pollUpdate(state, host);
    EXPECT_TRUE(host.calls.empty());
    host.autoCheck = true;
    host.gameWait = true;
    pollUpdate(state, host);
    EXPECT_TRUE(host.calls.empty());
}

TEST(PollUpdate, AutomaticFailureIsSilentAndRetriesInAnHour) {
    FakeHost host;
    UpdateState state;
    state.knownUpdate.version = L"1.23.0";
    // The last argument makes this an automatic check. It starts at once even though an update is
    // known; an interactive call would ask about installing instead.
    updateQuestion(state, host, false);
    finish(*host.jobs[0], L"", kMessageServerUnavailable);
    host.now = 200'000;
    pollUpdate(state, host);
    EXPECT_EQ(host.calls, (Calls{"check", "refresh"}));
    // The retry counts from the moment the failure is seen: 200,000 + 3,600,000 ms. The update
    // known before survives, since a failed check says nothing about it.
    EXPECT_EQ(state.nextUpdateCheck, 200'000u + 3'600'000u);
    EXPECT_EQ(state.knownUpdate.version, L"1.23.0");
}

TEST(PollUpdate, InteractiveCheckUpToDateAndFailure) {
    FakeHost host;
    UpdateState state;
    updateQuestion(state, host, true);
    EXPECT_TRUE(state.interactive);
    // Finished without version or message: the program is up to date. Only an interactive check
    // says so, with an information box; a failure gets a warning.
    finish(*host.jobs[0], L"");
    pollUpdate(state, host);
    EXPECT_EQ(host.calls, (Calls{"check", "refresh", "information"}));
    EXPECT_EQ(host.boxes.back(),
              L"Зелк 1.22 — обновления|Установлена последняя версия «Зелка» 1.22.0.");

    state.knownUpdate.version = L"1.23.0";
    host.calls.clear();
    // With a known update the question offers to install; "No" ends there.
    updateQuestion(state, host, true);
    EXPECT_EQ(host.calls, Calls{"ask"});
    EXPECT_FALSE(state.updateJob);

    // Forgetting the known update makes the next question start a check again instead of asking to
    // install.
    state.knownUpdate = {};
    host.calls.clear();
    updateQuestion(state, host, true);
    finish(*host.jobs.back(), L"", kMessageBadSignature);
    pollUpdate(state, host);
    EXPECT_EQ(host.calls, (Calls{"check", "refresh", "warning"}));
    EXPECT_EQ(host.boxes.back(), std::wstring(L"Зелк 1.22 — обновления|") + kMessageBadSignature);
}

TEST(PollUpdate, InteractiveCheckFindsAnUpdateAndInstallsIt) {
    FakeHost host;
    UpdateState state;
    host.answerYes = true;
    updateQuestion(state, host, true);
    finish(*host.jobs[0], L"1.23.0");
    pollUpdate(state, host);
    // One poll takes the finished check through the question to the new download, because the host
    // answers yes. The job it leaves in the state is already the second one.
    EXPECT_EQ(host.calls, (Calls{"check", "refresh", "ask", "download"}));
    EXPECT_EQ(host.boxes.back(),
              L"Установить «Зелк» 1.23.0?\n\nПрограмма скачает обновление, проверит его подпись "
              L"и перезапустится. Записи и настройки сохранятся.");
    ASSERT_TRUE(state.updateJob);
    EXPECT_TRUE(state.interactive);
    EXPECT_TRUE(state.updateJob->download);
    EXPECT_EQ(state.updateJob->info.version, L"1.23.0");

    // A second question while the download runs does nothing.
    updateQuestion(state, host, true);
    EXPECT_EQ(host.calls.size(), 4u);

    host.calls.clear();
    // The message is still empty, so the download counts as good. The settings are saved before
    // the install starts, and the modal state ends before the program exits.
    state.updateJob->done = true;
    pollUpdate(state, host);
    EXPECT_EQ(host.calls, (Calls{"save", "modal", "install (modal)", "unmodal", "exit"}));
}

TEST(PollUpdate, FailedDownloadOrInstallShowsTheMessageAndForgetsTheUpdate) {
    for (bool downloadFails : {true, false}) {
        FakeHost host;
        UpdateState state;
        // With an update already known and the answer yes, the question goes straight to the
        // download, so there is one job and no check.
        state.knownUpdate = {L"1.23.0", 10, {}};
        host.answerYes = true;
        host.installResult = false;
        host.installMessage = kMessageStartFailed;
        updateQuestion(state, host, true);
        ASSERT_EQ(host.jobs.size(), 1u);
        // In the first round the job itself carries the error. In the second the download succeeds
        // and installUpdate returns false with its own message. Both must end alike: a warning, no
        // known update and the next check an hour away.
        if (downloadFails) {
            host.jobs[0]->message = kMessageContentMismatch;
        }
        host.jobs[0]->done = true;
        host.calls.clear();
        pollUpdate(state, host);
        const std::wstring message = downloadFails ? kMessageContentMismatch : kMessageStartFailed;
        EXPECT_EQ(host.boxes.back(), std::wstring(kUpdateCaption) + L"|" + message);
        EXPECT_EQ(host.calls.back(), "warning");
        EXPECT_EQ(state.knownUpdate.version, L"");
        EXPECT_EQ(state.nextUpdateCheck, host.now + 3'600'000u);
    }
}

TEST(UpdateQuestion, RefusesWhileTheBufferOrAnExportRuns) {
    FakeHost host;
    UpdateState state;
    host.busy = true;
    updateQuestion(state, host, true);
    EXPECT_EQ(host.calls, Calls{"information"});
    EXPECT_EQ(host.boxes.back(),
              L"Зелк  —  Запись экрана|Перед обновлением отключите буфер и дождитесь завершения "
              L"экспорта.");
    // The automatic variant is refused as well, but silently: the call count stays at one and no
    // job starts.
    updateQuestion(state, host, false);
    EXPECT_EQ(host.calls.size(), 1u);
    EXPECT_FALSE(state.updateJob);
}

}  // namespace
}  // namespace updates
