/*
 * Places one entry of each refused kind under a test tree, then runs the built command line
 * program on each and checks exit code, error text, empty output and that the entry is still
 * there. The same run on a plain recording must succeed, which shows that the refusals come from
 * the kind of target and not from the command itself.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "base/text.h"
#include "library/order_number.h"
#include "tests/library/catalogue_tree.h"
#include "tests/support/run_process.h"

namespace zelk {
namespace {

// `zelk-cli order` on what may lie among the recordings: only the regular
// recording file is renamed; a day folder, a folder, a FIFO, a link and the
// files still being written keep their names.
TEST(ZelkCliOrder, RenamesNothingButAFinishedRecordingFile) {
    test::CatalogueTree tree;
    const std::wstring recording = tree.file(L"Зелк 2025-01-31 14-05-09.mp4", 5000);
    const std::wstring day = tree.full(L"2025-01-31");
    const std::wstring folder = tree.full(L"Зелк 2025-01-31 15-00-00.mp4");
    const std::wstring fifo = tree.full(L"Зелк 2025-01-31 16-00-00.mp4");
    const std::wstring link = tree.full(L"Зелк 2025-01-31 17-00-00.avi");
    const std::wstring partial = tree.file(L"Зелк 2025-01-31 18-00-00.partial.mp4", 5000);
    const std::wstring exporting =
        tree.file(L"Зелк 2025-01-31 18-00-00 — Telegram.1.2.export.mp4", 5000);
    // The folder has to exist before the file inside it: mkdir fails on a name already taken.
    ASSERT_EQ(::mkdir(toUtf8(day).c_str(), 0755), 0);
    tree.file(L"2025-01-31/Зелк 2025-01-31 10-00-00.mp4", 5000);
    ASSERT_EQ(::mkdir(toUtf8(folder).c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo(toUtf8(fifo).c_str(), 0644), 0);
    ASSERT_EQ(::symlink(toUtf8(recording).c_str(), toUtf8(link).c_str()), 0);

    for (const std::wstring& target : {day, folder, fifo, link, partial, exporting}) {
        // An empty number is refused like a real one, so the target is judged whichever is asked
        // for.
        for (const wchar_t* number : {L"7", L""}) {
            const test::ProcessResult result =
                test::runProcess({test::builtProgram(L"zelk-cli"), L"order", target, number});
            EXPECT_EQ(result.exitCode, 1) << toUtf8(target);
            EXPECT_EQ(result.err, toUtf8(kMessageOrderNotARecording) + "\n") << toUtf8(target);
            EXPECT_EQ(result.out, "");
            // lstat looks at the link itself; stat would follow it to the recording.
            struct stat info {};
            EXPECT_EQ(::lstat(toUtf8(target).c_str(), &info), 0) << toUtf8(target);
        }
    }
    // Renamed last, because the link points at this file and would dangle once its name changed.
    const test::ProcessResult renamed =
        test::runProcess({test::builtProgram(L"zelk-cli"), L"order", recording, L"7"});
    EXPECT_EQ(renamed.exitCode, 0) << renamed.err;
}

}  // namespace
}  // namespace zelk
