/*
 * Starts the built zelk-cli as a separate process and checks its command-line contract through the
 * exit code, standard output and standard error. Wrong command lines must give 2 and write to
 * standard error only, while help must give 0 and write to standard output. Two of the tests are
 * tables whose rows hold the arguments and the expected text; the loop below each table puts the
 * program's path in front and runs the row. describe() labels the row in a failure message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

// A wrong command line of zelk-cli: it exits with 2 before doing anything,
// prints nothing on standard output and says each of mustSay on standard
// error (the reason, then the usage text).
struct UsageCase {
    // The arguments after the program's own path, which the loop adds.
    std::vector<std::wstring> args;
    // Each text is searched for separately in the whole of standard error, so their order is not
    // checked.
    std::vector<std::string> mustSay;
};

std::string describe(const std::vector<std::wstring>& args) {
    std::string text = "zelk-cli";
    for (const std::wstring& arg : args) {
        // The brackets keep empty arguments and spaces visible: selftest, --ffmpeg and an empty
        // string give "zelk-cli [selftest] [--ffmpeg] []".
        text += " [" + toUtf8(arg) + "]";
    }
    return text;
}

TEST(CliUsage, WrongCommandLinesExitWithTwoAndShowTheUsage) {
    test::TempFolder folder;
    // Unlike missing.pem below, this file exists and has the marker lines of a PEM public key, so
    // its row expects a refusal because of the content and not because of a missing file.
    const std::wstring notAKey = folder.file(L"key.pem");
    ASSERT_TRUE(
        test::writeFile(notAKey, "-----BEGIN PUBLIC KEY-----\nMAA=\n-----END PUBLIC KEY-----\n"));
    // The program's name stands for the usage text: finding it anywhere in standard error is
    // enough for these rows.
    const std::string usage = "zelk-cli";
    // Rows that name an option also require the message to say which one was wrong. The export
    // rows with 10 to 5 and 5 to 5 expect the same message, so an end equal to the start is
    // refused just like an earlier one. An empty --ffmpeg value is expected to fail like a missing
    // one.
    const UsageCase cases[] = {
        // The commands.
        {{}, {usage}},
        {{L"frobnicate"}, {usage}},
        {{L"verify"}, {usage}},
        {{L"verify", L"a", L"b"}, {usage}},
        {{L"verify", L"--strange"}, {usage}},
        // record: checked before the screen is touched.
        {{L"record", L"--seconds"}, {"--seconds", usage}},
        {{L"record", L"--seconds", L"abc"}, {"--seconds", usage}},
        {{L"record", L"--seconds", L"0"}, {"--seconds", usage}},
        {{L"record", L"--seconds", L"-3"}, {"--seconds", usage}},
        {{L"record", L"--quality", L"4"}, {"--quality", usage}},
        {{L"record", L"--quality", L"1.5"}, {"--quality", usage}},
        {{L"record", L"--monitor", L"x"}, {"--monitor", usage}},
        {{L"record", L"--folder"}, {"--folder", usage}},
        {{L"record", L"--loud"}, {"--loud", usage}},
        {{L"record", L"--quality", L"1", L"--ffmpeg"}, {"--ffmpeg"}},
        {{L"record", L"--quality", L"1", L"--ffmpeg", L""}, {"--ffmpeg"}},
        // update: checked before any request.
        {{L"update"}, {usage}},
        {{L"update", L"fetch"}, {usage}},
        {{L"update", L"check", L"--bogus"}, {usage}},
        {{L"update", L"check", L"--server"}, {usage}},
        {{L"update", L"check", L"--server", L"http://localhost:8443"}, {usage}},
        {{L"update", L"check", L"--target", folder.file(L"x.exe")}, {usage}},
        {{L"update", L"install"}, {usage}},
        {{L"update", L"check", L"--key", folder.file(L"missing.pem")}, {usage}},
        {{L"update", L"check", L"--key", notAKey}, {usage}},
        // export: the range is checked before the file is looked at.
        {{L"export", L"x.mp4", L"--start", L"-5"}, {"--start", usage}},
        {{L"export", L"x.mp4", L"--end", L"-1"}, {"--end", usage}},
        {{L"export", L"x.mp4", L"--start", L"10", L"--end", L"5"},
         {"Конец должен быть позже начала.", usage}},
        {{L"export", L"x.mp4", L"--start", L"5", L"--end", L"5"},
         {"Конец должен быть позже начала.", usage}},
        // selftest.
        {{L"selftest", L"--bogus"}, {"selftest [--ffmpeg ПУТЬ]"}},
        {{L"selftest", L"--ffmpeg"}, {"selftest [--ffmpeg ПУТЬ]"}},
        {{L"selftest", L"--ffmpeg", L""}, {"selftest [--ffmpeg ПУТЬ]"}},
    };
    for (const UsageCase& c : cases) {
        // The trace adds the command line to each failure in this pass, since all rows share the
        // same checks.
        SCOPED_TRACE(describe(c.args));
        std::vector<std::wstring> command = {test::builtProgram(L"zelk-cli")};
        // For the first row nothing is appended, so the program runs with no arguments at all.
        command.insert(command.end(), c.args.begin(), c.args.end());
        const test::ProcessResult result = test::runProcess(command);
        // EXPECT lets the remaining rows run after a mismatch, so one run shows every wrong row.
        EXPECT_EQ(result.exitCode, 2) << result.err;
        // Scripts that read standard output must not receive error text there.
        EXPECT_EQ(result.out, "");
        for (const std::string& text : c.mustSay) {
            EXPECT_NE(result.err.find(text), std::string::npos) << text << " in " << result.err;
        }
    }
}

TEST(CliUsage, HelpListsEveryCommandAndItsOptions) {
    const test::ProcessResult help = test::runProcess({test::builtProgram(L"zelk-cli"), L"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // These are samples from the general help, searched for in standard output because asking for
    // help is not an error.
    for (const char* text :
         {"verify", "record", "--seconds", "--hardware", "--ffmpeg", "update check|install"}) {
        EXPECT_NE(help.out.find(text), std::string::npos) << text << " in " << help.out;
    }
}

// Each command's --help prints that command's part of the usage on standard
// output and exits 0, wherever the option stands.
TEST(CliUsage, EachCommandsHelpPrintsItsPartOfTheUsage) {
    // The export row with a file and --start before --help, and the update check row, cover help
    // that is not the first argument after the command. They expect the same opening as the plain
    // rows.
    const struct {
        std::vector<std::wstring> args;
        std::string first;   // the beginning of the command's part
        std::string option;  // one of its options or words
    } cases[] = {
        {{L"record", L"--help"}, "Использование: zelk-cli record [ПАРАМЕТРЫ]", "--seconds"},
        {{L"replay", L"--help"}, "Использование: zelk-cli replay [ПАРАМЕТРЫ]", "--eco"},
        {{L"export", L"--help"}, "Использование: zelk-cli export ФАЙЛ", "--progress"},
        {{L"export", L"a.mp4", L"--start", L"3", L"--help"},
         "Использование: zelk-cli export",
         "--end"},
        {{L"list", L"--help"}, "Использование: zelk-cli list", "--null"},
        {{L"order", L"--help"}, "Использование: zelk-cli order ФАЙЛ [НОМЕР]", "номер заказа"},
        {{L"update", L"--help"}, "Использование: zelk-cli update check|install", "--target"},
        {{L"update", L"check", L"--help"}, "Использование: zelk-cli update", "--ca"},
        {{L"verify", L"--help"}, "Использование: zelk-cli verify ФАЙЛ", "код 0"},
        {{L"selftest", L"--help"}, "Использование: zelk-cli selftest", "--ffmpeg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.args));
        std::vector<std::wstring> command = {test::builtProgram(L"zelk-cli")};
        command.insert(command.end(), c.args.begin(), c.args.end());
        const test::ProcessResult result = test::runProcess(command);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // Help must leave standard error empty, the reverse of the wrong command lines above.
        EXPECT_EQ(result.err, "");
        // rfind with position 0 can match only at the very start, so it returns 0 when the output
        // begins with the text and npos otherwise. Text printed before the usage line would
        // therefore fail the row.
        EXPECT_EQ(result.out.rfind(c.first, 0), 0u) << result.out;
        EXPECT_NE(result.out.find(c.option), std::string::npos) << result.out;
        // Only this command's part: no other command's line.
        EXPECT_EQ(result.out.find("Команды:"), std::string::npos) << result.out;
    }
}

}  // namespace
}  // namespace zelk
