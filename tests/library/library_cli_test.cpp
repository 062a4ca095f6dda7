/*
 * Runs the built command-line program as a separate process on temporary folders and checks its
 * output, error text and exit code. The list command prints paths, or tab-separated fields with
 * --recent; the order command renames a file and prints the path it ends up with. Exit code 0
 * means done, 1 a refusal with its message on the error output, and 2 wrong arguments.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "library/order_number.h"
#include "tests/library/catalogue_tree.h"
#include "tests/support/run_process.h"

namespace zelk {
namespace {

using test::runProcess;

std::wstring cli() {
    return test::builtProgram(L"zelk-cli");
}

std::string utf8(const std::wstring& text) {
    return toUtf8(text);
}

// Output with Windows line ends read as Linux ones.
std::string unixLines(std::string text) {
    std::erase(text, '\r');
    return text;
}

TEST(ZelkCliList, PrintsTheGalleryNewestFirst) {
    test::CatalogueTree tree;
    const std::wstring a = tree.file(L"2025-01-31/Зелк 2025-01-31 14-05-09.mp4", 10);
    const std::wstring b = tree.file(L"Зелк 2025-02-01 09-00-00 — Заказ 7.avi", 5000);
    // A file still being written is left out, however large it is.
    tree.file(L"2025-01-31/Зелк 2025-01-31 14-05-10.partial.mp4", 5000);
    const test::ProcessResult result = runProcess({cli(), L"list", L"--folder", tree.root()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The 10-byte file is listed here: the plain list has no size limit, unlike the recent one
    // below.
    EXPECT_EQ(unixLines(result.out), utf8(b) + "\n" + utf8(a) + "\n");
    EXPECT_EQ(result.err, "");
}

TEST(ZelkCliList, RecentPrintsFourTabSeparatedLines) {
    test::CatalogueTree tree;
    std::vector<std::wstring> paths;
    for (int i = 0; i < 6; ++i) {
        paths.push_back(tree.file(L"2025-01-0" + std::to_wstring(i + 1) + L"/Зелк 2025-01-0" +
                                      std::to_wstring(i + 1) + L" 10-00-00.mp4",
                                  2 * 1048576));
        // The ages run from 60 for the first file down to 10 for the last, so a later index is a
        // newer file.
        tree.age(paths.back(), 10 * (6 - i));
    }
    // One byte above the limit for recent files. Next to it comes a file of exactly 1024 bytes,
    // which must not be listed although its name is a second newer.
    const std::wstring numbered = tree.file(L"Зелк 2025-01-09 10-00-00 — Заказ A-17.mp4", 1025);
    tree.file(L"Зелк 2025-01-09 10-00-01.mp4", 1024);
    const test::ProcessResult result =
        runProcess({cli(), L"list", L"--recent", L"--folder", tree.root()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> lines;
    const std::string out = unixLines(result.out);
    // Splits by hand so that a last line without a line end fails the test. Empty fields at the
    // end of a line are kept, which the checks below need.
    for (std::size_t start = 0; start < out.size();) {
        const std::size_t end = out.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        lines.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_EQ(lines.size(), 4u) << out;
    const std::string todayLabel = utf8(L"Сегодня   ");
    EXPECT_EQ(lines[0].substr(0, lines[0].find('\t')), utf8(numbered));
    // The name says January 2025, but the file was written just now: the label comes from the
    // file's time.
    EXPECT_NE(lines[0].find("\t" + todayLabel), std::string::npos) << lines[0];
    // 1025 bytes round to 0.0 МБ. The fields are path, date label, size and order number.
    EXPECT_TRUE(lines[0].ends_with(utf8(L"\t0.0 МБ\tA-17"))) << lines[0];
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(lines[i].substr(0, lines[i].find('\t')), utf8(paths[6 - i]));
        EXPECT_TRUE(lines[i].ends_with(utf8(L"\t2.0 МБ\t"))) << lines[i];
    }
}

TEST(ZelkCliList, EmptyOrMissingFoldersAreNoError) {
    test::CatalogueTree tree;
    for (const std::wstring& folder : {tree.root(), tree.full(L"missing")}) {
        for (const bool recent : {false, true}) {
            std::vector<std::wstring> args = {cli(), L"list", L"--folder", folder};
            if (recent) {
                args.push_back(L"--recent");
            }
            const test::ProcessResult result = runProcess(args);
            EXPECT_EQ(result.exitCode, 0);
            EXPECT_EQ(result.out, "");
        }
    }
    // An option without its value and an unknown option are both errors of usage, unlike a missing
    // folder.
    EXPECT_EQ(runProcess({cli(), L"list", L"--folder"}).exitCode, 2);
    EXPECT_EQ(runProcess({cli(), L"list", L"--oldest"}).exitCode, 2);
}

TEST(ZelkCliOrder, RenamesAndPrintsTheNewPath) {
    test::CatalogueTree tree;
    const std::wstring path = tree.file(L"Зелк 2025-01-31 14-05-09.mp4");
    const std::wstring numbered = tree.full(L"Зелк 2025-01-31 14-05-09 — Заказ 12 34.mp4");
    // Spaces around the number are cut off and the one inside is kept.
    test::ProcessResult result = runProcess({cli(), L"order", path, L"  12 34  "});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(unixLines(result.out), utf8(numbered) + "\n");
    EXPECT_TRUE(test::fileExists(numbered));
    EXPECT_FALSE(test::fileExists(path));

    // The same number again: nothing to do, the path as it is.
    result = runProcess({cli(), L"order", numbered, L"12 34"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(unixLines(result.out), utf8(numbered) + "\n");

    // The order matters, as each step renames the file that the step before left: no number
    // argument clears it, "5" sets one, and an empty number clears it again. At the end the file
    // has its first name back.
    for (const std::vector<std::wstring>& clear :
         {std::vector<std::wstring>{cli(), L"order", numbered},
          std::vector<std::wstring>{cli(), L"order", path, L"5"},
          std::vector<std::wstring>{cli(), L"order",
                                    tree.full(L"Зелк 2025-01-31 14-05-09 — Заказ 5.mp4"), L""}}) {
        result = runProcess(clear);
        EXPECT_EQ(result.exitCode, 0) << result.err;
    }
    EXPECT_TRUE(test::fileExists(path));
}

TEST(ZelkCliOrder, RefusalsAreTheDialogsMessages) {
    test::CatalogueTree tree;
    const std::wstring path = tree.file(L"Зелк 2025-01-31 14-05-09.mp4");
    // Occupies the name that number 9 would give, so that rename has to fail without replacing
    // this file.
    tree.file(L"Зелк 2025-01-31 14-05-09 — Заказ 9.mp4");
    const struct {
        std::wstring number;
        const wchar_t* message;
    } cases[] = {
        {L"a/b", kMessageOrderCharacters},      {L"7.partial", kMessageOrderCharacters},
        {L"x.export", kMessageOrderCharacters}, {std::wstring(300, L'1'), kMessageOrderTooLong},
        {L"9", kMessageOrderRenameFailed},
    };
    for (const auto& c : cases) {
        const test::ProcessResult result = runProcess({cli(), L"order", path, c.number});
        EXPECT_EQ(result.exitCode, 1) << utf8(c.number);
        EXPECT_EQ(unixLines(result.err), utf8(c.message) + "\n");
        EXPECT_EQ(result.out, "");
        // The file stays in place after each refusal; the next case starts from the same path.
        EXPECT_TRUE(test::fileExists(path));
    }
    const test::ProcessResult missing =
        runProcess({cli(), L"order", tree.full(L"Зелк missing.mp4"), L"1"});
    // The number is valid here, so the missing file shows up only when the rename fails.
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(unixLines(missing.err), utf8(kMessageOrderRenameFailed) + "\n");
    EXPECT_EQ(runProcess({cli(), L"order"}).exitCode, 2);
    EXPECT_EQ(runProcess({cli(), L"order", path, L"1", L"2"}).exitCode, 2);
}

}  // namespace
}  // namespace zelk
