/*
 * Runs the built zelk-cli as a separate process and judges it by its exit code and its two output
 * streams. The tests write their inputs into a temporary folder: a finished AVI, damaged copies of
 * it, and plain filler bytes. The first test asks of a bad path just exit code 1 and some error
 * text, while the second compares the whole message and then checks that the file's bytes did not
 * change.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/file_system.h"
#include "base/text.h"
#include "tests/cli/verify_files.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

using test::runProcess;

std::wstring cli() {
    return test::builtProgram(L"zelk-cli");
}

TEST(ZelkCli, VerifyAnswersWithItsExitCode) {
    test::TempFolder folder;
    const std::string avi = test::finishedAvi(folder);
    const std::wstring good = folder.file(L"Зелк хорошая.avi");
    const std::wstring small = folder.file(L"small.avi");
    const std::wstring partial = folder.file(L"x.partial.mp4");
    const std::wstring zeros = folder.file(L"zeros.avi");
    const std::wstring cut = folder.file(L"cut.avi");
    const std::wstring text = folder.file(L"text.avi");
    ASSERT_TRUE(test::writeFile(good, avi));
    ASSERT_TRUE(test::writeFile(small, std::string(224, 'a')));
    ASSERT_TRUE(test::writeFile(partial, std::string(1000, 'a')));
    ASSERT_TRUE(test::writeFile(zeros, std::string(225, '\0')));
    // The copy loses just its last 16 bytes, so its beginning still looks like a finished AVI.
    ASSERT_TRUE(test::writeFile(cut, avi.substr(0, avi.size() - 16)));
    ASSERT_TRUE(test::writeFile(text, std::string(1000, 'a')));

    test::ProcessResult result = runProcess({cli(), L"verify", good});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Joining the streams lets one comparison require that both are silent, and a failure prints
    // whatever was said.
    EXPECT_EQ(result.out + result.err, "");

    // Besides the damaged files the list holds a path that was never written and the folder
    // itself; both must end in a plain refusal too.
    for (const std::wstring& bad :
         {small, partial, zeros, cut, text, folder.file(L"missing.avi"), folder.path()}) {
        result = runProcess({cli(), L"verify", bad});
        EXPECT_EQ(result.exitCode, 1) << toUtf8(bad);
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(result.err.empty());
    }
}

// What verify and a failed export say names what is wrong with the file: an
// empty or foreign ".avi" is no MP4, and a movie list size never written is
// no cut file.
TEST(ZelkCli, VerifyAndExportNameWhatIsWrongWithTheFile) {
    test::TempFolder folder;
    std::string unfinished = test::finishedAvi(folder);
    // Clears bytes 216 to 219, so the finished AVI must be at least 220 bytes long for the writes
    // to stay in bounds.
    for (int i = 0; i < 4; ++i) {
        unfinished[216 + i] = '\0';  // the movie list's size, as before a checkpoint
    }
    const std::string verifyFailed = "Файл не прошёл проверку. ";
    const std::string exportFailed =
        "Не удалось подготовить MP4. Проверьте длительность, свободное место и поддержку "
        "кодека. Исходник сохранён.\n\nИсходник не похож на запись. ";
    struct Case {
        const wchar_t* command;
        const wchar_t* name;
        // A std::string keeps its length, so the zero bytes in some cases survive; a C string
        // would end at the first one.
        std::string bytes;
        std::string message;
    };
    const Case cases[] = {
        {L"verify", L"empty.avi", "", verifyFailed + "Файл пуст."},
        {L"verify", L"zeros.avi", std::string(1000, '\0'),
         verifyFailed + "Это не AVI: файл не начинается с заголовка RIFF AVI."},
        {L"verify", L"unfinished.avi", unfinished,
         verifyFailed + "Запись AVI не была завершена: размеры в её заголовке не записаны."},
        {L"verify", L"random.mp4", std::string(300, '\x93'),
         verifyFailed + "Это не MP4: начало файла не похоже на блок MP4."},
        {L"export", L"empty.mp4", "", exportFailed + "Файл пуст."},
        {L"export", L"text.avi", std::string(2000, 'a'),
         exportFailed + "Это не AVI: файл не начинается с заголовка RIFF AVI."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(std::wstring(c.command) + L" " + c.name));
        const std::wstring path = folder.file(c.name);
        ASSERT_TRUE(test::writeFile(path, c.bytes));
        const test::ProcessResult result = runProcess({cli(), c.command, path});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        // Drops the line end before comparing: for "ab\r\n" the last other character is at 1, so
        // two characters stay. If the text is empty, npos + 1 wraps to 0 and the comparison fails
        // without an exception.
        EXPECT_EQ(result.err.substr(0, result.err.find_last_not_of("\r\n") + 1), c.message);
        EXPECT_EQ(test::readFile(path), c.bytes) << "the file stays as it was";
    }
}

}  // namespace
}  // namespace zelk
