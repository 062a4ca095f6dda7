#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "tests/cli/record_harness_linux.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

namespace fs = std::filesystem;
using test::Child;
using Environment = std::map<std::string, std::optional<std::string>>;

std::string cli() {
    return toUtf8(test::builtProgram(L"zelk-cli"));
}

// The report's line of one path ("name: …"), or "" when there is none.
std::string lineOf(const std::string& report, const std::string& name) {
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(name + ": ", 0) == 0) {
            return line;
        }
    }
    return {};
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// A stand-in ffmpeg: a shell script that ends with the given exit code.
std::string fakeFfmpeg(const test::TempFolder& folder, const std::string& name, int code) {
    const std::string path = toUtf8(folder.path()) + "/" + name;
    test::writeFile(fromUtf8(path), "#!/bin/sh\nexit " + std::to_string(code) + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

// Files whose names start with the self-test's scratch prefix in a folder.
int scratchFiles(const std::string& folder) {
    int count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().filename().string().rfind("Zelk-selftest-", 0) == 0) {
            ++count;
        }
    }
    return count;
}

class Selftest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* program : {"Xvfb", "pulseaudio"}) {
            if (!test::haveProgram(program)) {
                GTEST_SKIP() << program << " is not installed";
            }
        }
        screen = std::make_unique<test::VirtualScreen>();
        ASSERT_TRUE(screen->ready()) << "Xvfb did not start";
        sound = std::make_unique<test::PrivateSound>();
        ASSERT_TRUE(sound->ready()) << "the private PulseAudio server did not start";
        // The server's default source is the sink's monitor, which the
        // microphone refuses: give it a silent microphone of its own.
        Child source(
            {"pactl", "load-module", "module-null-source", "source_name=zelk_mic", "rate=48000"},
            {{"PULSE_SERVER", sound->server()}});
        ASSERT_EQ(source.wait(20'000), 0) << source.err();
        Child select({"pactl", "set-default-source", "zelk_mic"},
                     {{"PULSE_SERVER", sound->server()}});
        ASSERT_EQ(select.wait(20'000), 0) << select.err();
        tmp = toUtf8(temp.path());
    }

    Environment environment() const {
        return {{"DISPLAY", screen->name()}, {"PULSE_SERVER", sound->server()}, {"TMPDIR", tmp}};
    }

    std::unique_ptr<Child> run(std::vector<std::string> options, Environment env) {
        std::vector<std::string> args = {cli(), "selftest"};
        args.insert(args.end(), options.begin(), options.end());
        return std::make_unique<Child>(args, env);
    }

    test::TempFolder temp;
    std::string tmp;
    std::unique_ptr<test::VirtualScreen> screen;
    std::unique_ptr<test::PrivateSound> sound;
};

TEST_F(Selftest, EveryLinuxPathWorksOnAPrivateScreenAndSoundServer) {
    test::TempFolder tools;
    auto child = run({"--ffmpeg", fakeFfmpeg(tools, "ffmpeg", 0)}, environment());
    ASSERT_EQ(child->wait(120'000), 0) << child->err();
    const std::string report = child->out();

    // The frame is the screen's: the mean of red, green, blue and white quadrants.
    EXPECT_EQ(lineOf(report, "захват X11"),
              "захват X11: ок — кадр 1920×1080 с экрана 0 (с указателем), средний цвет RGB "
              "127, 127, 127");
    EXPECT_TRUE(startsWith(lineOf(report, "экраны"), "экраны: ок — 0: ")) << report;
    EXPECT_TRUE(startsWith(lineOf(report, "указатель"), "указатель: ок — в (")) << report;
    // libjpeg honours the quality: the two encodings differ in size.
    EXPECT_NE(lineOf(report, "JPEG").find("; качество меняет размер"), std::string::npos) << report;
    EXPECT_TRUE(startsWith(lineOf(report, "MP4"),
                           "MP4: ок — кодировщик: H.264 · CPU (EncoderKind 3), файл 1 с"))
        << report;
    EXPECT_NE(lineOf(report, "MP4").find("проверка moov/mdat пройдена"), std::string::npos);
    for (const char* sound : {"звук компьютера", "микрофон"}) {
        EXPECT_TRUE(startsWith(lineOf(report, sound),
                               std::string(sound) + ": ок — формат 48000 Гц, 2 кан."))
            << report;
    }
    // The sink plays a tone; the microphone is a silent null source.
    EXPECT_NE(lineOf(report, "звук компьютера").find(" пакетов, пик -"), std::string::npos)
        << report;
    EXPECT_NE(lineOf(report, "микрофон").find(" пакетов, пик тишина"), std::string::npos) << report;
    for (const char* ok :
         {"AES-256-GCM: ок — OpenSSL", "SHA-256: ок — OpenSSL", "RSA: ок — OpenSSL",
          "временная папка: ок — ", "ffmpeg: ок — указан: ", "тест NVENC: ок — h264_nvenc"}) {
        const std::string name = std::string(ok).substr(0, std::string(ok).find(':'));
        EXPECT_TRUE(startsWith(lineOf(report, name), ok)) << report;
    }
    EXPECT_TRUE(startsWith(lineOf(report, "временная папка"), "временная папка: ок — " + tmp))
        << report;
    // Paths Linux does not have say so, without counting as failures.
    for (const char* absent :
         {"дублирование", "трассировка кадров", "исключение из захвата", "настройки"}) {
        EXPECT_TRUE(startsWith(lineOf(report, absent), std::string(absent) + ": нет — ")) << report;
    }
    EXPECT_EQ(report.find(": сбой"), std::string::npos) << report;
    // Nothing is left behind: neither the MP4 nor the replay segment.
    EXPECT_EQ(scratchFiles(tmp), 0);
    EXPECT_TRUE(fs::is_empty(tmp));
}

TEST_F(Selftest, FailingPathsAreReportedAndTheExitCodeStaysZero) {
    test::TempFolder tools;
    // No X display, no sound server, an ffmpeg whose NVENC test fails and a
    // PATH without ffmpeg.
    Environment broken = {
        {"DISPLAY", ":9999"}, {"PULSE_SERVER", "unix:/nonexistent"}, {"TMPDIR", tmp}};
    auto child = run({"--ffmpeg", fakeFfmpeg(tools, "ffmpeg", 1)}, broken);
    ASSERT_EQ(child->wait(120'000), 0) << child->err();
    const std::string report = child->out();
    EXPECT_EQ(lineOf(report, "экраны"),
              "экраны: сбой: ни одного экрана: X-сервер, указанный в DISPLAY, не отвечает")
        << report;
    // The sound server is what is missing here, not a Windows setting.
    EXPECT_EQ(lineOf(report, "звук компьютера"),
              "звук компьютера: сбой: Системный звук недоступен: звуковой сервер PulseAudio не "
              "запущен или не отвечает. Запустите его или отключите звук компьютера.")
        << report;
    EXPECT_EQ(lineOf(report, "микрофон"),
              "микрофон: сбой: Микрофон недоступен: звуковой сервер PulseAudio не запущен или не "
              "отвечает. Запустите его или отключите микрофон.")
        << report;
    EXPECT_TRUE(startsWith(lineOf(report, "тест NVENC"), "тест NVENC: сбой: не пройден")) << report;
    // Paths that need neither screen nor sound still work.
    EXPECT_TRUE(startsWith(lineOf(report, "AES-256-GCM"), "AES-256-GCM: ок")) << report;
    EXPECT_TRUE(startsWith(lineOf(report, "MP4"), "MP4: ок")) << report;

    test::TempFolder empty;
    broken["PATH"] = toUtf8(empty.path());
    auto noFfmpeg = run({}, broken);
    ASSERT_EQ(noFfmpeg->wait(120'000), 0) << noFfmpeg->err();
    EXPECT_EQ(lineOf(noFfmpeg->out(), "ffmpeg"),
              "ffmpeg: сбой: не найден в PATH (укажите --ffmpeg ПУТЬ)");
    EXPECT_EQ(lineOf(noFfmpeg->out(), "тест NVENC"), "тест NVENC: нет — без ffmpeg не проводился");
    EXPECT_TRUE(fs::is_empty(tmp));
}

}  // namespace
}  // namespace zelk
