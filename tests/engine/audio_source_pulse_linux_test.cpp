#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/failure.h"
#include "engine/sound/audio_source.h"

extern char** environ;

namespace zelk {
namespace {

pid_t spawn(const std::vector<std::string>& arguments, const std::string& output) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void stopProcess(pid_t& pid) {
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
}

// A PulseAudio server of our own: its runtime folder and socket live in a
// fresh temporary folder, so parallel tests and other users never meet it.
// PULSE_SERVER points the library at it while the object lives.
class PrivatePulseServer {
public:
    explicit PrivatePulseServer(const std::vector<std::string>& modules) {
        char pattern[] = "/tmp/zelk-pulse-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            return;
        }
        folder_ = pattern;
        socket_ = folder_ + "/native";
        std::vector<std::string> arguments = {
            "pulseaudio",
            "--daemonize=no",
            "--exit-idle-time=-1",
            "-n",
            "--use-pid-file=no",
            "--disallow-exit",
            "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket_};
        for (const std::string& module : modules) {
            arguments.push_back("--load=" + module);
        }
        // The server takes its runtime and state folders from the environment.
        saveEnv("HOME");
        saveEnv("XDG_RUNTIME_DIR");
        saveEnv("PULSE_RUNTIME_PATH");
        saveEnv("PULSE_STATE_PATH");
        saveEnv("PULSE_SERVER");
        setenv("HOME", folder_.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
        setenv("PULSE_RUNTIME_PATH", (folder_ + "/runtime").c_str(), 1);
        setenv("PULSE_STATE_PATH", (folder_ + "/state").c_str(), 1);
        arguments_ = arguments;
        pid_ = spawn(arguments, folder_ + "/server.log");
        setenv("PULSE_SERVER", ("unix:" + socket_).c_str(), 1);
        for (int i = 0; i < 200 && pid_ > 0 && !ready(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }

    // A new server on the same socket after kill().
    bool restart() {
        std::error_code ignored;
        std::filesystem::remove(socket_, ignored);
        pid_ = spawn(arguments_, folder_ + "/server2.log");
        for (int i = 0; i < 200 && pid_ > 0 && !ready(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return ready();
    }

    ~PrivatePulseServer() {
        stopProcess(pid_);
        for (auto& [name, value] : savedEnv_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }

    bool ready() const {
        struct stat info {};
        return pid_ > 0 && stat(socket_.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) &&
               waitpid(pid_, nullptr, WNOHANG) == 0;
    }

    void kill() { stopProcess(pid_); }
    const std::string& folder() const { return folder_; }

private:
    void saveEnv(const char* name) {
        const char* value = getenv(name);
        savedEnv_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }

    std::string folder_;
    std::string socket_;
    std::vector<std::string> arguments_;
    pid_t pid_ = -1;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnv_;
};

const std::vector<std::string> devices = {
    // 44.1 kHz like many built-in devices, so that the mixer resamples. The
    // tone is played at the sink's own rate: a null sink that has to switch
    // rates for a new stream delivers its monitor late for a while.
    "module-null-sink sink_name=zelk_out rate=44100",
    "module-null-source source_name=zelk_mic rate=44100",
};

std::wstring failureOf(bool loopback) {
    try {
        openSource(loopback);
    } catch (const Failure& failure) {
        return failure.message;
    }
    return L"<opened>";
}

// A 16-bit stereo 44.1 kHz WAV file: a 1 kHz tone at half scale on the
// left, silence on the right.
void writeTone(const std::string& path, int seconds) {
    const std::uint32_t rate = 44100;
    const std::uint32_t frames = rate * seconds;
    std::vector<std::int16_t> samples;
    for (std::uint32_t i = 0; i < frames; ++i) {
        samples.push_back(static_cast<std::int16_t>(
            16384 * std::sin(2 * std::numbers::pi * 1000 * i / static_cast<double>(rate))));
        samples.push_back(0);
    }
    const std::uint32_t dataBytes = frames * 4;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(rate);
    u32(rate * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    out.write(reinterpret_cast<const char*>(samples.data()), dataBytes);
}

// Reads a source like the recording loop does, draining 62.5 ms behind the
// clock, and keeps the drained 16-bit stereo samples.
struct Recorder {
    std::int64_t t0 = clockNow();
    MixBuffer mix;
    std::vector<std::int16_t> samples;

    void runUntil(AudioSource& source, std::int64_t elapsed) {
        while (clockNow() - t0 < elapsed) {
            pass(source);
        }
    }

    // A fresh null sink's monitor starts delivering only after a second or so.
    bool waitForPackets(AudioSource& source) {
        while (source.nextPos < 0 && clockNow() - t0 < 50'000'000) {
            pass(source);
        }
        return source.nextPos >= 0;
    }

    void pass(AudioSource& source) {
        readSource(source, mix, t0, false);
        const std::int64_t target = (clockNow() - t0 - 625'000) * 48000 / 10'000'000;
        if (target > mix.readPos()) {
            const std::vector<std::uint8_t> pcm = drain(mix, target - mix.readPos());
            for (std::size_t i = 0; i < pcm.size(); i += 2) {
                samples.push_back(static_cast<std::int16_t>(pcm[i] | pcm[i + 1] << 8));
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }

    std::int64_t positionNow() const { return (clockNow() - t0) * 48000 / 10'000'000; }
};

class PulseSource : public testing::Test {
protected:
    void SetUp() override {
        server_.emplace(devices);
        if (!server_->ready()) {
            GTEST_SKIP() << "no private PulseAudio server could be started (see "
                         << server_->folder() << "/server.log)";
        }
    }
    std::optional<PrivatePulseServer> server_;
};

TEST_F(PulseSource, LoopbackCapturesWhatTheOutputPlays) {
    std::unique_ptr<AudioSource> source = openSource(true);
    // The null sink's own format: 44.1 kHz 16-bit stereo, resampled by the mixer.
    EXPECT_EQ(source->format.rate, 44100);
    EXPECT_EQ(source->format.channels, 2);
    EXPECT_EQ(source->format.bytesPerSample, 2);
    EXPECT_FALSE(source->format.isFloat);
    startSource(*source);

    Recorder recorder;
    ASSERT_TRUE(recorder.waitForPackets(*source)) << "the monitor delivered nothing in 5 s";
    const std::string tone = server_->folder() + "/tone.wav";
    writeTone(tone, 3);
    pid_t player = spawn({"paplay", "--device=zelk_out", tone}, server_->folder() + "/paplay.log");
    ASSERT_GT(player, 0);
    recorder.runUntil(*source, clockNow() - recorder.t0 + 20'000'000);
    stopProcess(player);

    // Packets were placed on the recording's own clock: the expected position
    // of the next one is close to "now".
    EXPECT_NEAR(static_cast<double>(source->nextPos), static_cast<double>(recorder.positionNow()),
                2400);
    const std::vector<std::int16_t>& samples = recorder.samples;

    // Find the loud part and check it is the 1 kHz tone on the left only.
    std::size_t start = 0;
    while (start < samples.size() / 2 && std::abs(samples[start * 2]) < 4000) {
        ++start;
    }
    start += 4800;  // settle
    const std::size_t frames = 24000;
    ASSERT_LT(start + frames, samples.size() / 2) << "the tone never arrived";
    double left = 0;
    double right = 0;
    int crossings = 0;
    for (std::size_t i = start; i < start + frames; ++i) {
        left += double(samples[i * 2]) * samples[i * 2];
        right += double(samples[i * 2 + 1]) * samples[i * 2 + 1];
        if ((samples[i * 2] < 0) != (samples[i * 2 + 2] < 0)) {
            ++crossings;
        }
    }
    EXPECT_NEAR(std::sqrt(left / frames), 16384 / std::sqrt(2.0) * 32767 / 32768, 600);
    EXPECT_LT(std::sqrt(right / frames), 50);
    EXPECT_NEAR(crossings, 1000, 20);  // 0.5 s of 1 kHz: 1000 sign changes
    closeSource(source);
}

TEST_F(PulseSource, MicrophoneDeliversPacketsOnTheClock) {
    std::unique_ptr<AudioSource> source = openSource(false);
    EXPECT_EQ(source->format.rate, 44100);
    startSource(*source);
    Recorder recorder;
    ASSERT_TRUE(recorder.waitForPackets(*source)) << "the microphone delivered nothing in 5 s";
    recorder.runUntil(*source, clockNow() - recorder.t0 + 5'000'000);
    EXPECT_NEAR(static_cast<double>(source->nextPos), static_cast<double>(recorder.positionNow()),
                2400);
    const std::vector<std::int16_t>& samples = recorder.samples;
    ASSERT_GT(samples.size(), 2u * 12000);
    EXPECT_EQ(std::count(samples.begin(), samples.end(), 0),
              static_cast<std::ptrdiff_t>(samples.size()));  // the null source is silent
    closeSource(source);
}

// The recording goes on with silence while the server is gone, and takes
// the sound again once a server is back.
TEST_F(PulseSource, ServerGoingAwayKeepsRecordingAndConnectsAgain) {
    std::unique_ptr<AudioSource> source = openSource(false);
    startSource(*source);
    MixBuffer mix;
    const std::int64_t t0 = clockNow();
    const auto readFor = [&](std::int64_t ticks, const std::function<bool()>& done) {
        const std::int64_t until = clockNow() + ticks;
        while (!done() && clockNow() < until) {
            readSource(*source, mix, t0, false);
            drain(mix, std::max<std::int64_t>(
                           0, (clockNow() - t0 - 625'000) * 48'000 / 10'000'000 - mix.readPos()));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    };
    server_->kill();
    EXPECT_NO_THROW(readFor(50'000'000, [&] { return source->stream->lost(); }));
    ASSERT_TRUE(source->stream->lost()) << "the broken connection is seen";
    EXPECT_NO_THROW(readFor(15'000'000, [] { return false; })) << "silence, no failure";
    ASSERT_TRUE(server_->restart());
    EXPECT_TRUE(readFor(100'000'000, [&] {
        return !source->stream->lost() && source->nextPos >= 0;
    })) << "the new server's packets arrive";
    closeSource(source);
}

// Each source that cannot be had says why, in words for this system: no
// server, or a server without the device (an output's monitor is no
// microphone). Nothing sends the user to Windows settings.
TEST(PulseSourceMissing, EachSourceNamesWhatIsMissing) {
    struct Case {
        const char* name;
        std::optional<std::vector<std::string>> modules;  // none: no server at all
        std::wstring loopback;                            // empty: the source opens
        std::wstring microphone;
    };
    const Case cases[] = {
        {"no server", std::nullopt,
         L"Системный звук недоступен: звуковой сервер PulseAudio не запущен или не отвечает. "
         L"Запустите его или отключите звук компьютера.",
         L"Микрофон недоступен: звуковой сервер PulseAudio не запущен или не отвечает. "
         L"Запустите его или отключите микрофон."},
        {"a server without devices", std::vector<std::string>{},
         L"Системный звук недоступен: в звуковом сервере нет устройства вывода. Проверьте "
         L"устройство вывода или отключите звук компьютера.",
         L"Микрофон недоступен: в звуковом сервере нет устройства записи. Подключите микрофон "
         L"или отключите его."},
        {"only an output, whose monitor is no microphone",
         std::vector<std::string>{"module-null-sink sink_name=zelk_out"}, L"",
         L"Микрофон недоступен: в звуковом сервере нет устройства записи. Подключите микрофон "
         L"или отключите его."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<PrivatePulseServer> server;
        const char* saved = getenv("PULSE_SERVER");
        const std::string previous = saved ? saved : "";
        if (c.modules) {
            server.emplace(*c.modules);
            if (!server->ready()) {
                GTEST_SKIP() << "no private PulseAudio server could be started";
            }
        } else {
            setenv("PULSE_SERVER", "unix:/nonexistent/zelk/native", 1);
        }
        if (c.loopback.empty()) {
            std::unique_ptr<AudioSource> loopback;
            EXPECT_NO_THROW(loopback = openSource(true));
            closeSource(loopback);
        } else {
            EXPECT_EQ(failureOf(true), c.loopback);
        }
        EXPECT_EQ(failureOf(false), c.microphone);
        for (const std::wstring& message : {failureOf(true), failureOf(false)}) {
            EXPECT_EQ(message.find(L"Windows"), std::wstring::npos);
        }
        if (!c.modules) {
            if (saved) {
                setenv("PULSE_SERVER", previous.c_str(), 1);
            } else {
                unsetenv("PULSE_SERVER");
            }
        }
    }
}

}  // namespace
}  // namespace zelk
