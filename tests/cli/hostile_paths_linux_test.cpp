/*
 * Gives zelk-cli a FIFO, a folder and a missing name where a command expects a file, and checks
 * the exit code and a piece of the message for each row of a table. The runs go through Child with
 * a limit of ten seconds, so a program stuck on a path fails its row and does not hang the test.
 * After the table the test looks at the FIFO and the folder again, then tries a regular file that
 * holds no certificate.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "tests/cli/record_harness_linux.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

std::string cli() {
    // The two literals join at compile time, so ZELK_BINARY_DIR must expand to a string literal.
    return ZELK_BINARY_DIR "/zelk-cli";
}

// What may stand where a command expects a file: each is refused at once,
// with a message naming the cause, and nothing is changed or left waiting.
TEST(CliHostilePaths, FifosFoldersAndMissingFilesAreRefusedAtOnce) {
    test::TempFolder folder;
    const std::string root = toUtf8(folder.path());
    const std::string fifo = root + "/Зелк 2025-01-31 14-05-09.mp4";
    const std::string directory = root + "/Zelk.exe";
    const std::string missing = root + "/missing.mp4";
    // The test never opens the other end of this FIFO, so a plain blocking open for reading would
    // wait without end.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(::mkdir(directory.c_str(), 0755), 0);
    const struct {
        std::vector<std::string> args;
        int code;
        std::string says;
    } cases[] = {
        {{"verify", fifo}, 1, "это не обычный файл"},
        {{"verify", directory}, 1, "это не обычный файл"},
        {{"verify", missing}, 1, "такого файла нет"},
        {{"export", fifo}, 1, "не обычный файл"},
        {{"export", directory}, 1, "не обычный файл"},
        {{"export", missing}, 1, "Запись для экспорта не найдена"},
        {{"update", "check", "--key", fifo}, 2, "Не удалось прочитать ключ"},
        {{"update", "check", "--ca", fifo}, 2, "Не удалось прочитать сертификат"},
        {{"update", "check", "--ca", missing}, 2, "Не удалось прочитать сертификат"},
        {{"update", "check", "--ca", directory}, 2, "Не удалось прочитать сертификат"},
        {{"update", "install", "--target", directory}, 1, "не обычный файл"},
        {{"update", "install", "--target", fifo}, 1, "не обычный файл"},
        {{"update", "install", "--target", missing}, 1, "такого файла нет"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> command = {cli()};
        command.insert(command.end(), c.args.begin(), c.args.end());
        test::Child child(command);
        // On a timeout this is -1, which matches no row; the child is then killed as it leaves
        // scope, before the next row starts.
        const int code = child.wait(10'000);
        EXPECT_EQ(code, c.code) << c.args[0] << " " << c.args.back() << ": " << child.err();
        EXPECT_NE(child.err().find(c.says), std::string::npos)
            << c.args[0] << " " << c.args.back() << ": " << child.err();
        // The refusal must be about the path itself, not about a recording that was kept or a
        // server that did not answer.
        EXPECT_EQ(child.err().find("Исходник сохранён"), std::string::npos) << child.err();
        EXPECT_EQ(child.err().find("Сервер обновлений недоступен"), std::string::npos)
            << child.err();
    }
    struct stat info {};
    ASSERT_EQ(::stat(directory.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // lstat looks at the name itself, so a symbolic link left in its place would not pass for the
    // FIFO.
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    // A non-zero result means the name was not found: install must not have moved the folder
    // aside.
    EXPECT_NE(::access((root + "/Zelk.exe.v1.22.0.old").c_str(), F_OK), 0);

    // A file that is no certificate is told as such, not as a lost server.
    const std::string garbage = root + "/ca.pem";
    ASSERT_TRUE(test::writeFile(fromUtf8(garbage), "not a certificate\n"));
    test::Child ca({cli(), "update", "check", "--ca", garbage});
    EXPECT_EQ(ca.wait(10'000), 2);
    EXPECT_NE(ca.err().find("В файле нет сертификата в формате PEM"), std::string::npos)
        << ca.err();
}

}  // namespace
}  // namespace zelk
