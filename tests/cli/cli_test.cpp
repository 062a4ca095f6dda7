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
    ASSERT_TRUE(test::writeFile(cut, avi.substr(0, avi.size() - 16)));
    ASSERT_TRUE(test::writeFile(text, std::string(1000, 'a')));

    test::ProcessResult result = runProcess({cli(), L"verify", good});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out + result.err, "");

    for (const std::wstring& bad :
         {small, partial, zeros, cut, text, folder.file(L"missing.avi"), folder.path()}) {
        result = runProcess({cli(), L"verify", bad});
        EXPECT_EQ(result.exitCode, 1) << toUtf8(bad);
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(result.err.empty());
    }
}

// What verify says names what is wrong with the file: an empty or foreign
// ".avi" is no MP4, and a movie list size never written is no cut file.
TEST(ZelkCli, VerifyNamesWhatIsWrongWithTheFile) {
    test::TempFolder folder;
    std::string unfinished = test::finishedAvi(folder);
    for (int i = 0; i < 4; ++i) {
        unfinished[216 + i] = '\0';  // the movie list's size, as before a checkpoint
    }
    struct Case {
        const wchar_t* name;
        std::string bytes;
        std::string problem;
    };
    const Case cases[] = {
        {L"empty.avi", "", "Файл пуст."},
        {L"zeros.avi", std::string(1000, '\0'),
         "Это не AVI: файл не начинается с заголовка RIFF AVI."},
        {L"unfinished.avi", unfinished,
         "Запись AVI не была завершена: размеры в её заголовке не записаны."},
        {L"random.mp4", std::string(300, '\x93'),
         "Это не MP4: начало файла не похоже на блок MP4."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.name));
        const std::wstring path = folder.file(c.name);
        ASSERT_TRUE(test::writeFile(path, c.bytes));
        const test::ProcessResult result = runProcess({cli(), L"verify", path});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err.substr(0, result.err.find_last_not_of("\r\n") + 1),
                  "Файл не прошёл проверку. " + c.problem);
    }
}

// An export that fails on a file that is no recording at all says so after
// the export's own message.
TEST(ZelkCli, ExportOfAForeignFileSaysWhatTheFileIs) {
    test::TempFolder folder;
    struct Case {
        const wchar_t* name;
        std::string bytes;
        std::string problem;
    };
    const Case cases[] = {
        {L"empty.mp4", "", "Файл пуст."},
        {L"text.avi", std::string(2000, 'a'),
         "Это не AVI: файл не начинается с заголовка RIFF AVI."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.name));
        const std::wstring path = folder.file(c.name);
        ASSERT_TRUE(test::writeFile(path, c.bytes));
        const test::ProcessResult result = runProcess({cli(), L"export", path});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.substr(0, result.err.find_last_not_of("\r\n") + 1),
                  "Не удалось подготовить MP4. Проверьте длительность, свободное место и поддержку "
                  "кодека. Исходник сохранён.\n\nИсходник не похож на запись. " +
                      c.problem);
        EXPECT_EQ(test::readFile(path), c.bytes) << "the source stays as it was";
    }
}

}  // namespace
}  // namespace zelk
