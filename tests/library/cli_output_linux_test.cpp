#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/text.h"
#include "tests/library/catalogue_tree.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace zelk {
namespace {

std::wstring cli() {
    return test::builtProgram(L"zelk-cli");
}

enum class Output { DevFull, Closed };

// Runs zelk-cli with its standard output on /dev/full or closed; standard
// error goes to a file. The exit code and what it said there.
test::ProcessResult runWithOutput(Output output, const std::vector<std::wstring>& args) {
    test::TempFolder folder;
    const std::string errPath = toUtf8(folder.file(L"err"));
    std::vector<std::string> words = {toUtf8(cli())};
    for (const std::wstring& arg : args) {
        words.push_back(toUtf8(arg));
    }
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (output == Output::DevFull) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
    } else {
        posix_spawn_file_actions_addclose(&actions, 1);
    }
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    test::ProcessResult result;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0) {
        }
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    result.err = test::readFile(folder.file(L"err"));
    return result;
}

// A result that cannot be written is a failure: exit 1 and the reason on
// standard error, for every command that prints one.
TEST(CliOutput, AResultThatCannotBeWrittenExitsWithOne) {
    test::CatalogueTree tree;
    tree.file(L"2025-01-31/Зелк 2025-01-31 14-05-09.mp4", 5000);
    const std::wstring recording = tree.file(L"Зелк 2025-02-01 10-00-00.mp4", 5000);
    const struct {
        Output output;
        std::vector<std::wstring> args;
        std::string reason;
    } cases[] = {
        {Output::DevFull, {L"list", L"--folder", tree.root()}, "No space left on device"},
        {Output::DevFull, {L"list", L"--recent", L"--folder", tree.root()}, "No space left"},
        {Output::DevFull, {L"list", L"--null", L"--folder", tree.root()}, "No space left"},
        {Output::DevFull, {L"--help"}, "No space left on device"},
        {Output::DevFull, {L"record", L"--help"}, "No space left on device"},
        {Output::DevFull, {L"order", recording, L"5"}, "No space left on device"},
        {Output::Closed, {L"--help"}, "Bad file descriptor"},
        {Output::Closed, {L"list", L"--folder", tree.root()}, "Bad file descriptor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.args.front()));
        const test::ProcessResult result = runWithOutput(c.output, c.args);
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_NE(result.err.find("Не удалось вывести результат в стандартный вывод"),
                  std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
    }
    // Nothing to print: no failure.
    test::CatalogueTree empty;
    EXPECT_EQ(runWithOutput(Output::DevFull, {L"list", L"--folder", empty.root()}).exitCode, 0);
}

// Names with control characters: quoted as ls quotes them for a terminal, so
// that one line stays one recording and no escape sequence reaches the
// terminal; with --null every field is as it is, ended by NUL.
TEST(CliOutput, ListQuotesControlCharactersAndNullKeepsThemAsTheyAre) {
    test::CatalogueTree tree;
    const struct {
        std::string name;    // on disk (UTF-8 bytes)
        std::string quoted;  // as list prints it
    } cases[] = {
        {"Зелк a\nb.mp4",
         "$'"
         "ROOT/Зелк a\\nb.mp4'"},
        {"Зелк a\tb.mp4",
         "$'"
         "ROOT/Зелк a\\tb.mp4'"},
        {"Зелк \033[31mred.avi",
         "$'"
         "ROOT/Зелк \\033[31mred.avi'"},
        {"Зелк it's\x7f.mp4",
         "$'"
         "ROOT/Зелк it\\'s\\177.mp4'"},
        // Bytes that are not UTF-8 alone are no control: the path stays byte for byte.
        {"Зелк \xff\xfe.mp4", "ROOT/Зелк \xff\xfe.mp4"},
        {"Зелк \xff\n.mp4", "$'ROOT/Зелк \\377\\n.mp4'"},
        {"Зелк \xe2\x80\xae"
         "4pm.mp4",
         "$'"
         "ROOT/Зелк \\u202e4pm.mp4'"},
        {"Зелк plain 'quote'.mp4", "ROOT/Зелк plain 'quote'.mp4"},
    };
    const std::string root = toUtf8(tree.root()) + "/";
    for (const auto& c : cases) {
        ASSERT_TRUE(test::writeFile(fromNativeBytes(root + c.name), std::string(2000, 'x')));
    }
    const test::ProcessResult listed = test::runProcess({cli(), L"list", L"--folder", tree.root()});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const test::ProcessResult raw =
        test::runProcess({cli(), L"list", L"--null", L"--folder", tree.root()});
    ASSERT_EQ(raw.exitCode, 0) << raw.err;
    for (const auto& c : cases) {
        std::string quoted = c.quoted;
        quoted.replace(quoted.find("ROOT/"), 5, root);
        EXPECT_NE(listed.out.find(quoted + "\n"), std::string::npos)
            << quoted << " in " << listed.out;
        EXPECT_NE(raw.out.find(root + c.name + '\0'), std::string::npos) << c.name;
    }
    EXPECT_EQ(listed.out.find('\033'), std::string::npos);
    EXPECT_EQ(listed.out.find('\t'), std::string::npos);
    std::size_t lines = 0;
    for (char ch : listed.out) {
        lines += ch == '\n';
    }
    EXPECT_EQ(lines, std::size(cases));

    // --recent: four fields a line, tab-separated, the path quoted.
    const test::ProcessResult recent =
        test::runProcess({cli(), L"list", L"--recent", L"--folder", tree.root()});
    ASSERT_EQ(recent.exitCode, 0);
    for (std::size_t at = 0, end; (end = recent.out.find('\n', at)) != std::string::npos;
         at = end + 1) {
        const std::string line = recent.out.substr(at, end - at);
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 3) << line;
    }
    const test::ProcessResult recentRaw =
        test::runProcess({cli(), L"list", L"--recent", L"--null", L"--folder", tree.root()});
    EXPECT_EQ(std::count(recentRaw.out.begin(), recentRaw.out.end(), '\0'), 16);

    // An unknown command's or option's name is quoted the same way.
    const test::ProcessResult unknown = test::runProcess({cli(), L"\x1b]0;title\x07"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("$'\\033]0;title\\007'"), std::string::npos) << unknown.err;
    EXPECT_EQ(unknown.err.find('\033'), std::string::npos);
    const test::ProcessResult option = test::runProcess({cli(), L"list", L"--\x1b[2J"});
    EXPECT_EQ(option.err.find('\033'), std::string::npos);
}

}  // namespace
}  // namespace zelk
