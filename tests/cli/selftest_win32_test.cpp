#include <windows.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

// The report's line of one path ("name: …"), or "" when there is none.
std::string lineOf(const std::string& report, const std::string& name) {
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.rfind(name + ": ", 0) == 0) {
            return line;
        }
    }
    return {};
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

bool settingsKeyExists() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Zelk", 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

// The names in the temporary folder that start with "Zelk-": the replay
// buffer's segments and the self-test's MP4.
std::vector<std::wstring> zelkTempFiles() {
    wchar_t folder[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, folder);
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((std::wstring(folder, length) + L"Zelk-*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            // The pattern ignores case; the tests' own "zelk-test-…" folders
            // come and go meanwhile.
            if (std::wstring(found.cFileName).rfind(L"Zelk-", 0) == 0) {
                names.push_back(found.cFileName);
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    return names;
}

test::ProcessResult selftest(const std::vector<std::wstring>& options) {
    std::vector<std::wstring> command = {test::builtProgram(L"zelk-cli"), L"selftest"};
    command.insert(command.end(), options.begin(), options.end());
    return test::runProcess(command);
}

// Every path's outcome on the Wine 8 of the test machines, so that a path
// that works here and breaks shows up, and the paths Wine lacks keep their
// exact failure (see the notes on Wine).
TEST(SelftestUnderWine, EachPathHasItsWineOutcome) {
    const bool keyBefore = settingsKeyExists();
    const std::vector<std::wstring> tempBefore = zelkTempFiles();
    const test::ProcessResult result = selftest({L"--ffmpeg", L"C:\\nowhere\\ffmpeg.exe"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string& report = result.out;

    EXPECT_TRUE(startsWith(lineOf(report, "экраны"), "экраны: ок — 0: \\\\.\\DISPLAY1 ")) << report;
    // Wine has DXGI outputs but no desktop duplication: the step and its
    // E_NOTIMPL are named, with the output's facts.
    const std::string duplication = lineOf(report, "дублирование, экран 0");
    EXPECT_TRUE(
        startsWith(duplication, "дублирование, экран 0: сбой: DuplicateOutput 0x80004001 — "))
        << report;
    EXPECT_NE(duplication.find("поворот 0°"), std::string::npos) << duplication;
    EXPECT_TRUE(startsWith(lineOf(report, "захват GDI"), "захват GDI: ок — кадр ")) << report;
    EXPECT_NE(lineOf(report, "захват GDI").find("средний цвет RGB "), std::string::npos);
    // Which cursor Wine's desktop shows depends on what ran before: none, or
    // one of another process that CopyIcon refuses (1402).
    const std::string cursor = lineOf(report, "указатель");
    EXPECT_TRUE(startsWith(cursor, "указатель: ок — ") ||
                startsWith(cursor, "указатель: сбой: CopyIcon: ошибка ") ||
                startsWith(cursor, "указатель: сбой: GetIconInfo: ошибка "))
        << report;
    // WIC encodes, but Wine ignores "ImageQuality".
    EXPECT_TRUE(startsWith(lineOf(report, "JPEG"), "JPEG: ок — WIC")) << report;
    // No MP4 container factory in Wine.
    EXPECT_EQ(lineOf(report, "MP4"),
              "MP4: сбой: Не удалось создать файл MP4. Проверьте папку и компоненты мультимедиа "
              "Windows. (0x80070057)");
    // No sound server for this process: no endpoints (with one, loopback
    // fails at GetService with 0x88890003).
    const std::string loopback = lineOf(report, "звук компьютера");
    EXPECT_TRUE(loopback.find("(0x80070490)") != std::string::npos ||
                loopback.find("(0x88890003)") != std::string::npos)
        << report;
    EXPECT_TRUE(startsWith(loopback, "звук компьютера: сбой: Системный звук недоступен."))
        << report;
    EXPECT_TRUE(startsWith(lineOf(report, "микрофон"), "микрофон: сбой: Микрофон недоступен. ") ||
                startsWith(lineOf(report, "микрофон"), "микрофон: ок — "))
        << report;
    // Wine's event tracing answers success for every session name.
    EXPECT_TRUE(startsWith(lineOf(report, "трассировка кадров"),
                           "трассировка кадров: сбой: служба трассировки отвечает 0"))
        << report;
    EXPECT_EQ(lineOf(report, "исключение из захвата"),
              "исключение из захвата: сбой: SetWindowDisplayAffinity: ошибка 8 — тестовое окно "
              "видно в записи");
    EXPECT_EQ(lineOf(report, "AES-256-GCM"),
              "AES-256-GCM: ок — CNG, известный вектор совпал, изменённый шифр отвергнут");
    EXPECT_EQ(lineOf(report, "SHA-256"), "SHA-256: ок — CNG, хеш «abc» совпал");
    EXPECT_EQ(lineOf(report, "RSA"),
              "RSA: ок — CNG, PKCS#1 v1.5 с SHA-256, ключ 3072 бит: верная подпись принята, "
              "испорченная отвергнута (0xC000A000)");
    const std::string temp = lineOf(report, "временная папка");
    EXPECT_TRUE(startsWith(temp, "временная папка: ок — C:\\")) << report;
    EXPECT_NE(temp.find("диск DRIVE_FIXED, свободно "), std::string::npos) << temp;
    EXPECT_NE(temp.find("файл буфера повтора создан и удалён"), std::string::npos) << temp;
    EXPECT_TRUE(startsWith(lineOf(report, "реестр"), "реестр: ок — HKCU\\Software\\Zelk "))
        << report;
    EXPECT_NE(lineOf(report, "реестр").find("записано, прочитано и удалено"), std::string::npos);
    EXPECT_TRUE(startsWith(lineOf(report, "файл клавиш"), "файл клавиш: ок — C:\\")) << report;
    EXPECT_NE(lineOf(report, "файл клавиш").find("\\Zelk\\hotkeys-1.2.ini; папка "),
              std::string::npos);
    EXPECT_EQ(lineOf(report, "ffmpeg"),
              "ffmpeg: сбой: не запускается — указан: C:\\nowhere\\ffmpeg.exe");
    EXPECT_EQ(lineOf(report, "тест NVENC"), "тест NVENC: нет — ffmpeg не запустился");

    // Nothing permanent: the settings key is as it was, no file is left.
    EXPECT_EQ(settingsKeyExists(), keyBefore);
    EXPECT_EQ(zelkTempFiles(), tempBefore);
}

TEST(SelftestUnderWine, WithoutFfmpegOnThePathTheTestIsNotRun) {
    const test::ProcessResult result = selftest({});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(lineOf(result.out, "ffmpeg"),
              "ffmpeg: сбой: не найден в PATH (укажите --ffmpeg ПУТЬ)");
    EXPECT_EQ(lineOf(result.out, "тест NVENC"), "тест NVENC: нет — без ffmpeg не проводился");
}

}  // namespace
}  // namespace zelk
