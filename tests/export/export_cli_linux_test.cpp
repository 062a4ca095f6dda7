// zelk-cli export on real recordings of ours.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "base/text.h"
#include "export/export_job.h"
#include "tests/export/test_recordings.h"
#include "tests/support/ffprobe_linux.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

// POSIX leaves this declaration to the program. Passing it to posix_spawn gives the child the
// environment of the test.
extern char** environ;

namespace zelk {
namespace {

std::size_t filesIn(const std::wstring& folder) {
    return test::filesInFolder(folder).size();
}

class ExportCli : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::ffmpegToolsAvailable()) {
            GTEST_SKIP() << "ffprobe/ffmpeg are not installed";
        }
        source = folder.file(L"Зелк 2026-03-07 12-00-00 — Заказ 9.avi");
        test::writeTestRecording(source, {false, true});
    }

    // Runs the export to its end and collects its output. Tests that must signal a running export
    // spawn it themselves, since they need its pid.
    test::ProcessResult cli(std::vector<std::wstring> args) {
        args.insert(args.begin(), {test::builtProgram(L"zelk-cli"), L"export"});
        return test::runProcess(args);
    }

    test::TempFolder folder;
    std::wstring source;
};

TEST_F(ExportCli, PrintsTheCopysPathAndTheProgress) {
    const test::ProcessResult result =
        cli({source, L"--start", L"1", L"--end", L"3", L"--progress"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::wstring copy = folder.file(L"Зелк 2026-03-07 12-00-00 — Telegram — Заказ 9.mp4");
    EXPECT_EQ(result.out, toUtf8(copy) + "\n");
    EXPECT_NE(result.err.find("100%\n"), std::string::npos) << result.err;
    const test::ProbeResult probe = test::probeFile(copy, false);
    ASSERT_TRUE(probe.ok) << probe.output;
    // From second 1 to second 3 makes two seconds; the cut may miss by a fifteenth of a second,
    // with a little room for floating-point error.
    EXPECT_NEAR(probe.duration, 2.0, 1.0 / 15 + 1e-6);

    // The first copy still exists, so this one has to take the name with "(2)". Without --progress
    // a successful run writes nothing to standard error.
    const test::ProcessResult again = cli({source, L"--end", L"1"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out,
              toUtf8(folder.file(L"Зелк 2026-03-07 12-00-00 — Telegram (2) — Заказ 9.mp4")) + "\n");
    EXPECT_EQ(again.err, "");
}

TEST_F(ExportCli, FailureTellsTheBoxTextAndLeavesNothing) {
    const struct {
        std::vector<std::wstring> args;
        std::string message;
    } cases[] = {
        {{source, L"--start", L"30"}, toUtf8(kMessageExportFailed)},
        // Nothing to keep: the message names the cause, not a saved source.
        {{folder.file(L"нет такого.avi")},
         "Запись для экспорта не найдена: " + toUtf8(folder.file(L"нет такого.avi"))},
    };
    for (const auto& c : cases) {
        const test::ProcessResult result = cli(c.args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, c.message + "\n");
        EXPECT_EQ(result.out, "");
        // Only the source made by SetUp is left, so neither a copy nor a temporary file stayed
        // behind.
        EXPECT_EQ(filesIn(folder.path()), 1u);
    }
}

// Exit code 2 marks a command line that was refused, as opposed to 1 for an export that failed.
// The cases are no source, a fractional second, two options without their value, an unknown option
// and a second source.
TEST_F(ExportCli, RefusesBadOptions) {
    for (const std::vector<std::wstring>& args :
         {std::vector<std::wstring>{}, std::vector<std::wstring>{source, L"--start", L"1.5"},
          std::vector<std::wstring>{source, L"--end"},
          std::vector<std::wstring>{source, L"--ffmpeg"},
          std::vector<std::wstring>{source, L"--loud"},
          std::vector<std::wstring>{source, source}}) {
        const test::ProcessResult result = cli(args);
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_NE(result.err.find("export"), std::string::npos);
    }
    EXPECT_EQ(filesIn(folder.path()), 1u);
}

// Ctrl+C while ffmpeg hangs: the export ends at once without a copy and
// without its temporary file.
TEST_F(ExportCli, InterruptEndsAHangingFfmpegAndLeavesNothing) {
    // A folder of its own for the script and its marker, so that the count of files beside the
    // recording stays exact.
    test::TempFolder tools;
    const std::wstring started = tools.file(L"started");
    const std::wstring hang = tools.file(L"ffmpeg");
    // The marker file tells the test that the script is running. exec puts sleep in place of the
    // shell under the same pid, so ending that one process leaves no sleeping child behind.
    test::writeFile(hang, "#!/bin/sh\ntouch '" + toUtf8(started) + "'\nexec sleep 600\n");
    ::chmod(toUtf8(hang).c_str(), 0755);

    std::vector<std::string> words = {toUtf8(test::builtProgram(L"zelk-cli")),
                                      "export",
                                      toUtf8(source),
                                      "--hardware",
                                      "--ffmpeg",
                                      toUtf8(hang)};
    // posix_spawn wants writable, null-terminated strings. The pointers lead into words, which
    // therefore must not change or go away before the spawn.
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawn returns the error number itself instead of setting errno, so 0 is the success
    // value.
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    using Clock = std::chrono::steady_clock;
    const auto waitFor = [](const std::function<bool()>& condition) {
        return test::waitUntil(condition, 30'000);
    };
    ASSERT_TRUE(waitFor([&] { return test::fileExists(started); }));
    const auto interrupted = Clock::now();
    ::kill(pid, SIGINT);
    int status = -1;
    bool reaped = false;
    // waitpid gives 0 while the child runs and its pid just once; a later call would fail with
    // ECHILD. The flag remembers the success, so the child is not asked for again.
    EXPECT_TRUE(
        waitFor([&] { return reaped || (reaped = ::waitpid(pid, &status, WNOHANG) == pid); }));
    // The script would sleep for 600 seconds, so ending within 5 shows that the export did not
    // wait for it.
    EXPECT_LT(Clock::now() - interrupted, std::chrono::seconds(5));
    // A normal exit with code 1 means the program handled SIGINT itself; the default action would
    // have ended it by the signal, and WIFEXITED would be false.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(filesIn(folder.path()), 1u);
}

// kill -9 of the export while ffmpeg writes its copy: ffmpeg dies with it,
// and the next export removes the temporary file it left.
TEST_F(ExportCli, AKilledExportTakesItsFfmpegAlongAndTheNextRemovesItsFile) {
    test::TempFolder tools;
    const std::wstring pidFile = tools.file(L"pid");
    const std::wstring writer = tools.file(L"ffmpeg");
    // The loop leaves the last argument in out, which is the output path. The partial copy is
    // written before the pid, and the pid file appears by a rename, so once the test sees it the
    // copy exists and the number is complete. After exec, sleep still has the pid that was
    // written.
    test::writeFile(writer,
                    "#!/bin/sh\nfor a; do out=\"$a\"; done\nprintf partial >\"$out\"\n"
                    "echo $$ >'" +
                        toUtf8(pidFile) + ".tmp'\nmv '" + toUtf8(pidFile) + ".tmp' '" +
                        toUtf8(pidFile) + "'\nexec sleep 600\n");
    ::chmod(toUtf8(writer).c_str(), 0755);
    std::vector<std::string> words = {toUtf8(test::builtProgram(L"zelk-cli")),
                                      "export",
                                      toUtf8(source),
                                      "--hardware",
                                      "--ffmpeg",
                                      toUtf8(writer)};
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    ASSERT_TRUE(test::waitUntil([&] { return test::fileExists(pidFile); }, 30'000));
    const pid_t ffmpeg = std::atoi(test::readFile(pidFile).c_str());
    // atoi gives 0 for text that is no number, and kill with pid 0 would address the test's own
    // process group, so the wait below could never see the process gone.
    ASSERT_GT(ffmpeg, 0);
    ASSERT_EQ(filesIn(folder.path()), 2u) << "the source and the temporary copy";
    ::kill(pid, SIGKILL);
    int status = 0;
    // A blocking wait is enough, as SIGKILL cannot be caught. It also reaps the export before the
    // look at its ffmpeg.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status));
    // Reaped by whoever adopted it; gone is gone.
    EXPECT_TRUE(test::waitUntil([&] { return ::kill(ffmpeg, 0) != 0 && errno == ESRCH; }, 10'000))
        << "ffmpeg " << ffmpeg << " outlived the export";
    // A process ended by SIGKILL cannot clean up, so the temporary copy must still be here;
    // otherwise the next export would have nothing to remove.
    ASSERT_EQ(filesIn(folder.path()), 2u);

    const test::ProcessResult next = cli({source, L"--end", L"2"});
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_EQ(filesIn(folder.path()), 2u) << "the source and the new copy only";
    // The count alone would not tell a leftover from a new copy, as both make two files with the
    // source, so the names are checked too.
    for (const std::wstring& name : test::filesInFolder(folder.path())) {
        EXPECT_FALSE(name.ends_with(L".export.mp4")) << toUtf8(name);
    }
}

}  // namespace
}  // namespace zelk
