#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "base/text.h"
#include "tests/cli/record_harness_linux.h"
#include "tests/support/avi_reader.h"
#include "tests/support/ffprobe_linux.h"
#include "tests/support/run_process.h"
#include "tests/support/sound_check.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace zelk {
namespace {

namespace fs = std::filesystem;
using test::Child;

// 997 Hz is prime: no frame rate divides its period, so neither a hole nor a
// region summed twice can hide in whole periods of the tone.
constexpr int kToneHz = 997;

std::string cli() {
    return toUtf8(test::builtProgram(L"zelk-cli"));
}

std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// Seconds each recording lasts; ZELK_SOUND_SECONDS makes them longer.
std::string recordingSeconds() {
    const char* seconds = std::getenv("ZELK_SOUND_SECONDS");
    return seconds && *seconds ? seconds : "8";
}

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        if (entry.is_regular_file()) {
            found.push_back(entry.path().string());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The sound of every kind of file the recorder writes, recorded from a
// private sound server playing a steady tone and read back sample by sample.
class RecordedSound : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* program : {"Xvfb", "ffprobe", "ffmpeg", "pulseaudio"}) {
            if (!test::haveProgram(program)) {
                GTEST_SKIP() << program << " is not installed";
            }
        }
        screen = std::make_unique<test::VirtualScreen>();
        ASSERT_TRUE(screen->ready()) << "Xvfb did not start";
        sound = std::make_unique<test::PrivateSound>(kToneHz);
        ASSERT_TRUE(sound->ready()) << "the private PulseAudio server did not start";
        ASSERT_TRUE(sound->waitUntilAudible(20'000)) << "the tone does not play";
        folder = toUtf8(temp.path()) + "/записи";
    }

    std::map<std::string, std::optional<std::string>> environment() const {
        return {{"DISPLAY", screen->name()},
                {"PULSE_SERVER", sound->server()},
                {"ZELK_TEST_NVENC_AS_X264", "1"}};
    }

    std::unique_ptr<Child> record(std::vector<std::string> options) {
        std::vector<std::string> args = {cli(),  "record",    "--folder",
                                         folder, "--seconds", recordingSeconds()};
        args.insert(args.end(), options.begin(), options.end());
        return std::make_unique<Child>(args, environment());
    }

    // The file's sound checked against the rules; the figures are printed
    // either way, so that a run shows how close it came.
    // framePeriod: of the file's own picture, in seconds (the backup has two
    // pictures a second).
    void expectCleanSound(const std::string& path, const std::string& what,
                          double framePeriod = 0.07) {
        std::string pcm;
        ASSERT_TRUE(test::decodeAudio(fromUtf8(path), pcm)) << path;
        test::SoundCheckLimits limits;
        if (path.ends_with(".mp4")) {
            limits.endPadding = 1'024;
        }
        const test::SoundCheck check = test::checkSoundBytes(pcm, limits);
        std::cout << "[ sound    ] " << what << ": " << check.describe() << "\n";
        EXPECT_EQ(test::soundFaults(check, limits), "") << what;
        EXPECT_GT(check.frames, 48'000) << what;
        // The sound lasts as long as the picture, within one frame period.
        const test::ProbeResult probe = test::probeFile(fromUtf8(path), false);
        const test::ProbedStream* video = probe.first("video");
        ASSERT_NE(video, nullptr) << probe.output;
        if (video->duration > 0) {
            EXPECT_NEAR(static_cast<double>(check.frames) / 48'000.0, video->duration, framePeriod)
                << what;
        }
    }

    std::string ffmpegPath() const {
        for (const char* candidate : {"/usr/bin/ffmpeg", "/usr/local/bin/ffmpeg", "/bin/ffmpeg"}) {
            if (access(candidate, X_OK) == 0) {
                return candidate;
            }
        }
        return "ffmpeg";
    }

    test::TempFolder temp;
    std::unique_ptr<test::VirtualScreen> screen;
    std::unique_ptr<test::PrivateSound> sound;
    std::string folder;
};

TEST_F(RecordedSound, TheDirectAviHasNoHolesNoDoublesAndNoLateStart) {
    auto child = record({"--quality", "3"});
    ASSERT_EQ(child->wait(120'000), 0) << child->err();
    expectCleanSound(firstLine(child->out()), "direct AVI");
}

TEST_F(RecordedSound, TheMp4HasNoHolesNoDoublesAndNoLateStart) {
    auto child = record({"--quality", "1"});
    ASSERT_EQ(child->wait(120'000), 0) << child->err();
    expectCleanSound(firstLine(child->out()), "MP4");
}

TEST_F(RecordedSound, TheHardwarePipeAndItsBackupHaveNoHolesNoDoublesAndNoLateStart) {
    auto child = record({"--quality", "2", "--hardware", "--ffmpeg", ffmpegPath()});
    ASSERT_EQ(child->wait(120'000), 0) << child->err();
    expectCleanSound(firstLine(child->out()), "NVENC pipe");

    // A reader that takes the stream and fails keeps the backup, and the
    // stream itself as the pipe carried it.
    fs::remove_all(folder);
    const std::string stream = toUtf8(temp.path()) + "/stream.avi";
    const std::string reader = toUtf8(temp.path()) + "/reader.sh";
    test::writeFile(fromUtf8(reader), "#!/bin/sh\ncat >'" + stream + "'\nexit 1\n");
    fs::permissions(reader, fs::perms::owner_all);
    auto failing = record({"--quality", "2", "--hardware", "--ffmpeg", reader});
    EXPECT_EQ(failing->wait(120'000), 1) << failing->err();
    std::string backup;
    for (const std::string& file : filesIn(folder)) {
        if (file.find("резерв") != std::string::npos) {
            backup = file;
        }
    }
    ASSERT_FALSE(backup.empty());
    expectCleanSound(backup, "backup AVI", 0.5);
    std::string pcm;
    ASSERT_TRUE(test::decodeAudio(fromUtf8(stream), pcm));
    const test::SoundCheck piped = test::checkSoundBytes(pcm);
    std::cout << "[ sound    ] pipe stream: " << piped.describe() << "\n";
    EXPECT_EQ(test::soundFaults(piped), "");
}

TEST_F(RecordedSound, TheReplayAviHasNoHolesNoDoublesAndNoLateStart) {
    // The buffer fills for the recording's length; one save line follows,
    // and the input ends a while after it, which ends the buffer.
    const std::string input = "{ sleep " + recordingSeconds() +
                              "; echo save; sleep 10; } | exec '" + cli() + "' replay --folder '" +
                              folder + "'";
    Child child({"sh", "-c", input}, environment());
    EXPECT_EQ(child.wait(180'000), 0) << child.err();
    const std::string path = firstLine(child.out());
    ASSERT_FALSE(path.empty()) << child.err();
    expectCleanSound(path, "replay AVI");
}

// The X server ending mid-recording ends it through the screen's failure:
// each file it leaves (the AVI, the MP4 and its backup, ffmpeg's MP4 and its
// backup) has its sound up to the end of its picture, as a stop leaves it.
TEST_F(RecordedSound, AKilledXServerLeavesEveryFileWithItsSoundToTheEnd) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string file;  // what stays beside the backup (an MP4 completed as far as it got)
    };
    const Case cases[] = {
        {"direct AVI", {"--quality", "3"}, ".avi"},
        {"MP4", {"--quality", "1"}, ".mp4"},
        {"NVENC pipe", {"--quality", "2", "--hardware", "--ffmpeg", ffmpegPath()}, ".mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!screen) {
            screen = std::make_unique<test::VirtualScreen>();
            ASSERT_TRUE(screen->ready());
        }
        fs::remove_all(folder);
        auto child = record(c.options);
        // Two seconds into the recording: the AVI at 15 frames a second, or
        // the backup at two, has checkpointed that many.
        const std::uint32_t frames = c.file == ".avi" ? 30 : 4;
        EXPECT_TRUE(test::waitUntil(
            [&] {
                for (const std::string& file : filesIn(folder)) {
                    if (file.ends_with(".avi") &&
                        test::readAviContents(test::readFile(fromUtf8(file))).totalFrames >=
                            frames) {
                        return true;
                    }
                }
                return false;
            },
            30'000))
            << child->err();
        screen->kill();
        screen.reset();
        ASSERT_EQ(child->wait(60'000), 1) << child->err();
        EXPECT_EQ(firstLine(child->err()).rfind("Экран недоступен", 0), 0u) << child->err();
        std::string kept;
        std::string backup;
        for (const std::string& file : filesIn(folder)) {
            (file.find("резерв") != std::string::npos ? backup : kept) = file;
        }
        ASSERT_TRUE(kept.ends_with(c.file)) << kept;
        // The tone up to the last frame; the MP4's sound ends on a whole AAC
        // frame (21 ms).
        expectCleanSound(kept, c.name, 0.03);
        if (c.file != ".avi") {
            ASSERT_FALSE(backup.empty());
            std::string pcm;
            ASSERT_TRUE(test::decodeAudio(fromUtf8(backup), pcm));
            const test::ProbeResult probe = test::probeFile(fromUtf8(kept), false);
            ASSERT_NE(probe.first("video"), nullptr) << probe.output;
            EXPECT_NEAR(static_cast<double>(pcm.size() / 4) / 48'000.0,
                        probe.first("video")->duration, 0.03)
                << "the backup's sound ends with the recording's picture";
        }
    }
}

// The sound server ending mid-recording (as when PulseAudio crashes) leaves
// the rest of the recording silent instead of ending it.
TEST_F(RecordedSound, LosingTheSoundServerKeepsRecordingThePicture) {
    auto child = record({"--quality", "1"});
    // Under way once the backup beside the MP4 has its first checkpoint.
    const bool running = test::waitUntil(
        [&] {
            for (const std::string& file : filesIn(folder)) {
                if (file.find("резерв") != std::string::npos && fs::file_size(file) > 20'000) {
                    return true;
                }
            }
            return false;
        },
        30'000);
    ASSERT_TRUE(running) << child->err();
    sound->kill();
    ASSERT_EQ(child->wait(120'000), 0) << child->err();
    const std::string path = firstLine(child->out());
    EXPECT_TRUE(path.ends_with(".mp4") && path.find(".partial") == std::string::npos) << path;
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{path}) << "no backup left";
    std::string pcm;
    ASSERT_TRUE(test::decodeAudio(fromUtf8(path), pcm));
    const test::ProbeResult probe = test::probeFile(fromUtf8(path), false);
    ASSERT_NE(probe.first("video"), nullptr);
    EXPECT_NEAR(static_cast<double>(pcm.size() / 4) / 48'000.0, probe.first("video")->duration,
                0.07);
}

}  // namespace
}  // namespace zelk
