/*
 * Runs the built command-line recorder as a child process, normally against a private X display,
 * and judges it from outside by its exit code, its two output streams, the files it leaves and its
 * log. The fixture's SetUp starts the screen. A test that wants sound, a log or another folder
 * sets that up before calling record(), because the child's arguments and environment are taken
 * from the fixture at that moment. Tests that break off a recording first poll its AVI for
 * checkpointed frames, so that the signal or the lost server meets a recording under way. The last
 * test does without the fixture, since it needs the screen to be missing.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>

#include "base/text.h"
#include "engine/outputs/recording_files.h"
#include "tests/cli/record_harness_linux.h"
#include "tests/support/avi_reader.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace zelk {
namespace {

namespace fs = std::filesystem;
using test::Child;

std::string cli() {
    return toUtf8(test::builtProgram(L"zelk-cli"));
}

// Every AVI below a folder.
std::vector<std::string> recordingsIn(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code error;
    // With the error_code overload a folder that does not exist yet gives an end iterator instead
    // of an exception, so the result is an empty list. The polling helpers rely on this, because
    // they start looking before the recorder has made its folder.
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        if (entry.is_regular_file() && entry.path().extension() == ".avi") {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

// Text without a newline comes back whole, since find() then returns npos and substr() takes that
// as "to the end"; empty text gives an empty string.
std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// A real recording on a private X display (and, where asked, a private sound
// server playing a tone), checked with ffprobe and ffmpeg.
class RecordCommand : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* program : {"Xvfb", "ffprobe", "ffmpeg"}) {
            if (!test::haveProgram(program)) {
                GTEST_SKIP() << program << " is not installed";
            }
        }
        screen = std::make_unique<test::VirtualScreen>();
        ASSERT_TRUE(screen->ready()) << "Xvfb did not start";
        // This only chooses the name and creates nothing, so the recorder has to make the folder
        // itself. The Cyrillic name also takes a non-ASCII path through the arguments, the file
        // system and the printed output.
        folder = toUtf8(temp.path()) + "/записи";
    }

    // Sound is opt-in: until this has run, environment() names a socket that does not exist. Call
    // it before record(), because a child already started keeps the environment it was given.
    void startSound() {
        if (!test::haveProgram("pulseaudio")) {
            GTEST_SKIP() << "pulseaudio is not installed";
        }
        sound = std::make_unique<test::PrivateSound>();
        ASSERT_TRUE(sound->ready()) << "the private PulseAudio server did not start";
    }

    // Built anew on each call from the fixture's present state, so replacing screen, resetting
    // sound or changing stateHome affects the next child and not a running one. It dereferences
    // screen, which SetUp must have created. A value of nullopt stands for a variable that is to
    // be unset.
    std::map<std::string, std::optional<std::string>> environment() const {
        std::map<std::string, std::optional<std::string>> env = {
            {"DISPLAY", screen->name()},
            {"PULSE_SERVER", sound ? std::optional<std::string>(sound->server())
                                   : std::optional<std::string>("unix:/nonexistent")}};
        if (!stateHome.empty()) {
            env["XDG_STATE_HOME"] = stateHome;
        }
        return env;
    }

    // The lines of today's diagnostics log under stateHome.
    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        std::error_code error;
        // Reads each entry of the log folder, whatever its name, so lines of several processes may
        // come back mixed; callers tell them apart by the process id. A missing folder gives no
        // lines.
        for (const auto& entry : fs::directory_iterator(stateHome + "/zelk/logs", error)) {
            std::istringstream text(test::readFile(test::fromPath(entry.path())));
            for (std::string line; std::getline(text, line);) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    // The pointer refers into the caller's vector, so that vector must stay alive and unchanged
    // while the result is used. The first match wins, and nullptr means there was none.
    static const std::string* lineWith(const std::vector<std::string>& lines,
                                       const std::string& part) {
        for (const std::string& line : lines) {
            if (line.find(part) != std::string::npos) {
                return &line;
            }
        }
        return nullptr;
    }

    // Returns while the recording is still running; the caller waits for it or signals it. For
    // example, record({"--seconds", "5"}) runs "zelk-cli record --quality 3 --folder <folder>
    // --seconds 5". Tests that need another quality or no --folder build their own Child.
    std::unique_ptr<Child> record(std::vector<std::string> options) {
        std::vector<std::string> args = {cli(), "record", "--quality", "3", "--folder", folder};
        args.insert(args.end(), options.begin(), options.end());
        return std::make_unique<Child>(args, environment());
    }

    // The recording's file appears right after its first frame.
    void waitForTheFirstFrame() {
        // A timeout is not reported here. The checks that follow in each test have to notice that
        // no file came.
        test::waitUntil([&] { return !recordingsIn(folder).empty(); }, 20'000);
    }

    // Members are destroyed in reverse order, so the temporary folder, declared first, outlives
    // the screen and the sound server.
    test::TempFolder temp;
    std::unique_ptr<test::VirtualScreen> screen;
    std::unique_ptr<test::PrivateSound> sound;
    std::string folder;
    std::string stateHome;  // the programs' XDG_STATE_HOME when set
};

TEST_F(RecordCommand, FiveSecondsOfScreenAndSoundMakeOneCompleteAvi) {
    startSound();
    auto child = record({"--seconds", "5"});
    ASSERT_EQ(child->wait(60'000), 0) << child->err();
    const std::string out = child->out();
    ASSERT_FALSE(out.empty());
    // The first newline must also be the last character, which proves there is exactly one line.
    // The check for empty output comes first because size() - 1 would wrap around on an empty
    // string.
    EXPECT_EQ(out.find('\n'), out.size() - 1) << "only the path on standard output: " << out;
    const std::string path = firstLine(out);
    // Comparing the whole list checks two things at once: there is one recording, and it is the
    // one whose path was printed.
    EXPECT_EQ(recordingsIn(folder), std::vector<std::string>{path});
    EXPECT_NE(path.find("/Зелк "), std::string::npos);
    EXPECT_TRUE(verifySaved(fromUtf8(path)));

    auto video = test::probeStream(path, "v:0", true);
    EXPECT_EQ(video["codec_name"], "mjpeg");
    EXPECT_EQ(video["width"], "1280");
    EXPECT_EQ(video["height"], "720");
    EXPECT_EQ(video["r_frame_rate"], "15/1");
    const int frames = std::atoi(video["nb_read_frames"].c_str());
    // 5 s at 15 frames a second is 75 frames, so the window allows three frames, or 0.2 s, either
    // way.
    EXPECT_GE(frames, 72);  // a slow (sanitizer) build may end one or two periods early
    EXPECT_LE(frames, 78);

    auto audio = test::probeStream(path, "a:0");
    EXPECT_EQ(audio["codec_name"], "pcm_s16le");
    EXPECT_EQ(audio["sample_rate"], "48000");
    EXPECT_EQ(audio["channels"], "2");
    const double audioSeconds = test::decodedAudioFrames(path) / 48'000.0;
    const double videoSeconds = frames / 15.0;
    // The sound is measured against the frames really written, not against the 5 s asked for, so a
    // recording that ends early still passes if both streams end together. With 74 frames the
    // picture lasts 4.933 s, which is 236,800 sound frames; one picture period of 3,200 is allowed
    // either way.
    EXPECT_NEAR(audioSeconds, videoSeconds, 1.0 / 15);

    std::string errors;
    EXPECT_TRUE(test::decodesCleanly(path, errors)) << errors;
    EXPECT_GT(test::maxVolume(path), -30.0) << "the tone is in the file";

    // The picture is the screen's, scaled: one pixel inside each quadrant.
    const std::string pixels = test::decodeFrame(path, 40, 1280, 720);
    ASSERT_FALSE(pixels.empty());
    // The first four points are the centres of the quadrants of a 1280x720 picture; the fifth lies
    // near the lower left corner.
    for (auto [x, y] : {std::pair{320, 180}, {960, 180}, {320, 540}, {960, 540}, {100, 700}}) {
        const auto expected = test::VirtualScreen::expectedColour(x, y, 1280, 720);
        // Rows follow one another with three bytes per pixel, so the point (320, 180) starts at
        // byte (180 * 1280 + 320) * 3 = 692,160.
        const std::size_t at = (static_cast<std::size_t>(y) * 1280 + x) * 3;
        for (int c = 0; c < 3; ++c) {
            // Plain char may be signed, in which case a channel value of 200 would read as -56
            // without the cast. The tolerance of 12 leaves room for scaling and lossy JPEG
            // compression.
            EXPECT_NEAR(static_cast<unsigned char>(pixels[at + c]), expected[c], 12)
                << "pixel " << x << "," << y << " channel " << c;
        }
    }
}

TEST_F(RecordCommand, AKilledRecordingStillPlays) {
    auto child = record({"--no-sound"});
    waitForTheFirstFrame();
    // Killed once a checkpoint on disk describes 2 s of frames.
    const auto checkpointed = [&] {
        const std::vector<std::string> files = recordingsIn(folder);
        // Before the file appears the list is empty, so this test must come before files[0] is
        // used.
        if (files.size() != 1) {
            return false;
        }
        const test::AviContents avi = test::readAviContents(test::readFile(fromUtf8(files[0])));
        // 30 frames at 15 a second are the 2 s. The count comes from the file's own headers as
        // they stand on disk, so it shows what would survive a kill at this moment.
        return avi.valid && avi.totalFrames >= 30;
    };
    ASSERT_TRUE(test::waitUntil(checkpointed, 30'000)) << child->err();
    // A wait of 0 ms only asks for the state, and -1 means the child has not ended. Without this
    // check a recorder that had already stopped by itself could be taken for a killed one.
    ASSERT_EQ(child->wait(0), -1) << "still recording: " << child->err();
    child->signal(SIGKILL);
    // Death by a signal is reported the way a shell does it, as 128 plus the signal number, here
    // 137.
    EXPECT_EQ(child->wait(10'000), 128 + SIGKILL);
    const std::vector<std::string> files = recordingsIn(folder);
    ASSERT_EQ(files.size(), 1u);
    auto video = test::probeStream(files[0], "v:0", true);
    EXPECT_EQ(video["codec_name"], "mjpeg");
    EXPECT_GE(std::atoi(video["nb_read_frames"].c_str()), 30) << "at least 2 s of frames";
    // What the last checkpoint described is whole: flags without index.
    const test::AviContents avi = test::readAviContents(test::readFile(fromUtf8(files[0])));
    ASSERT_TRUE(avi.valid);
    // Finished files in the other tests have 0x110. The missing 0x10 is the index flag: a killed
    // process had no chance to write the index.
    EXPECT_EQ(avi.flags, 0x100u);
    EXPECT_GE(avi.totalFrames, 30u);
}

TEST_F(RecordCommand, InterruptAndTerminateFinishTheFile) {
    // SIGHUP: the terminal was closed.
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(number);
        // The three passes share one folder, and both the polling and the final comparison expect
        // exactly one recording in it.
        fs::remove_all(folder);
        auto child = record({"--no-sound"});
        waitForTheFirstFrame();
        // Signal once the file holds a second of checkpointed frames: on a
        // busy machine a fixed pause may see only the first one.
        test::waitUntil(
            [&] {
                const std::vector<std::string> files = recordingsIn(folder);
                return files.size() == 1 &&
                       test::readAviContents(test::readFile(fromUtf8(files[0]))).totalFrames >= 5;
            },
            30'000);
        child->signal(number);
        // Exit code 0 shows that the recorder handled the signal and finished normally; an
        // unhandled one would give 128 plus its number, such as 130 for SIGINT.
        ASSERT_EQ(child->wait(20'000), 0) << child->err();
        const std::string path = firstLine(child->out());
        EXPECT_EQ(recordingsIn(folder), std::vector<std::string>{path});
        const test::AviContents avi = test::readAviContents(test::readFile(fromUtf8(path)));
        EXPECT_EQ(avi.flags, 0x110u) << "finished with its index";
        EXPECT_GE(avi.totalFrames, 5u);
        EXPECT_TRUE(verifySaved(fromUtf8(path)));
    }
}

TEST_F(RecordCommand, AClosedOutputIsNothingToPrint) {
    // `true` has gone long before the recording prints its path.
    const std::string code = toUtf8(temp.path()) + "/code";
    // The program, the folder and the result file travel as $0, $1 and $2, so the shell never
    // parses their spaces or Cyrillic letters. A pipeline's status is that of its last command,
    // here `true`, which is why the recorder's own status is written to a file.
    Child child({"sh", "-c",
                 "{ \"$0\" record --quality 3 --no-sound --seconds 1 --folder \"$1\"; "
                 "echo $? >\"$2\"; } | true",
                 cli(), folder, code},
                environment());
    ASSERT_EQ(child.wait(30'000), 0) << child.err();
    // If the write to the closed pipe raised SIGPIPE with its default action, the shell would
    // record 141 here instead of 0.
    EXPECT_EQ(test::readFile(fromUtf8(code)), "0\n") << child.err();
    const std::vector<std::string> files = recordingsIn(folder);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(verifySaved(fromNativeBytes(files[0])));
}

TEST_F(RecordCommand, AFolderNameThatIsNotUtf8ReachesTheFileSystemUnchanged) {
    // Neither byte is valid here: 0xE9 opens a three-byte UTF-8 sequence but a space follows it,
    // and 0xFF never occurs in UTF-8. A conversion to Unicode and back that replaces bad bytes
    // would therefore change the name.
    folder = toUtf8(temp.path()) + "/caf\xE9 \xFF";
    auto child = record({"--no-sound", "--seconds", "1"});
    ASSERT_EQ(child->wait(30'000), 0) << child->err();
    const std::string path = firstLine(child->out());
    // rfind() with position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(path.rfind(folder + "/", 0), 0u) << path;
    EXPECT_EQ(recordingsIn(folder), std::vector<std::string>{path});
    std::error_code error;
    // Counts the entries beside the recordings folder, itself included. If the listing failed, the
    // distance would be 0 and the check would fail as well.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(toUtf8(temp.path()), error), fs::directory_iterator()),
        1)
        << "no second folder with replacement characters";
}

// Every file below a folder whose name ends with suffix.
std::vector<std::string> filesEndingIn(const std::string& folder, const std::string& suffix) {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        const std::string name = entry.path().string();
        // The length is compared first because the unsigned subtraction would wrap for a name
        // shorter than the suffix. Comparing whole endings also finds suffixes such as
        // ".partial.mp4", for which path::extension() would return just ".mp4".
        if (entry.is_regular_file() && name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            found.push_back(name);
        }
    }
    return found;
}

// A lost X server is the screen's failure: the recording ends with its
// message and its files finished, instead of Xlib ending the process.
TEST_F(RecordCommand, AKilledXServerEndsTheRecordingWithItsFilesFinished) {
    struct Case {
        const char* quality;
        const char* file;  // what stays: the AVI, or the MP4 under its final name
    };
    for (const Case c : {Case{"3", ".avi"}, Case{"1", ".mp4"}}) {
        SCOPED_TRACE(c.quality);
        // Each pass kills its X server, so each needs a new one. It has to be in place before
        // environment() is called below, which reads the display's name from it.
        screen = std::make_unique<test::VirtualScreen>();
        ASSERT_TRUE(screen->ready());
        fs::remove_all(folder);
        std::vector<std::string> args = {cli(),        "record",   "--quality", c.quality,
                                         "--no-sound", "--folder", folder};
        Child child(args, environment());
        // Until the AVI (or the MP4's backup) has checkpointed a few frames.
        test::waitUntil(
            [&] {
                // One condition serves both passes: in the MP4 pass the only AVI is the backup
                // written beside it.
                const std::vector<std::string> avis = filesEndingIn(folder, ".avi");
                return avis.size() == 1 &&
                       test::readAviContents(test::readFile(fromUtf8(avis[0]))).totalFrames >= 3;
            },
            20'000);
        screen->kill();
        // The code alone proves little, since Xlib's default handler for a lost connection also
        // exits with 1. The message and the finished files below show that the recorder ended in
        // its own way.
        ASSERT_EQ(child.wait(20'000), 1) << child.err();
        EXPECT_EQ(firstLine(child.err()),
                  "Экран недоступен: связь с X-сервером прервалась (он завершился или "
                  "перезапустился).");
        const std::vector<std::string> files = filesEndingIn(folder, c.file);
        ASSERT_EQ(files.size(), 1u);
        std::string errors;
        EXPECT_TRUE(test::decodesCleanly(files[0], errors)) << errors;
        // The conversion to std::string makes this compare the text; two const char* would be
        // compared by address.
        if (std::string(c.file) == ".avi") {
            const test::AviContents avi = test::readAviContents(test::readFile(fromUtf8(files[0])));
            EXPECT_EQ(avi.flags, 0x110u) << "finished with its index";
            EXPECT_GE(avi.totalFrames, 2u);
        } else {
            // Finished all the same: published like a normal recording, its
            // backup kept, the message saying what ended it.
            EXPECT_GT(test::probeStream(files[0], "v:0").count("codec_name"), 0u);
            // No partial name may remain, and the final path is printed on standard output even
            // though the exit code is 1.
            EXPECT_TRUE(filesEndingIn(folder, ".partial.mp4").empty());
            EXPECT_EQ(firstLine(child.out()), files[0]);
            EXPECT_NE(child.err().find("Запись до этого места сохранена"), std::string::npos)
                << child.err();
            EXPECT_EQ(filesEndingIn(folder, " — резерв.avi").size(), 1u);
        }
    }
}

TEST_F(RecordCommand, DefaultFolderIsTheVideosFolder) {
    const std::string home = toUtf8(temp.path()) + "/home";
    fs::create_directories(home + "/cfg");
    test::writeFile(fromUtf8(home + "/cfg/user-dirs.dirs"),
                    "# written by xdg-user-dirs-update\nXDG_VIDEOS_DIR=\"$HOME/Фильмы\"\n");
    struct Case {
        const char* name;
        std::map<std::string, std::optional<std::string>> env;
        std::string expected;
    };
    // The cases climb in precedence: $HOME/Videos when nothing is configured, then user-dirs.dirs,
    // then the environment variable. The last case keeps the configuration file in place to show
    // that the variable wins over it. The nullopt entries keep an XDG_VIDEOS_DIR of the
    // surrounding session from deciding the result.
    const Case cases[] = {
        {"no configuration",
         {{"XDG_CONFIG_HOME", home + "/none"}, {"XDG_VIDEOS_DIR", std::nullopt}},
         home + "/Videos/Зелк/"},
        {"user-dirs.dirs",
         {{"XDG_CONFIG_HOME", home + "/cfg"}, {"XDG_VIDEOS_DIR", std::nullopt}},
         home + "/Фильмы/Зелк/"},
        {"environment",
         {{"XDG_CONFIG_HOME", home + "/cfg"}, {"XDG_VIDEOS_DIR", home + "/v"}},
         home + "/v/Зелк/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto env = environment();
        env["HOME"] = home;
        // insert() does not replace keys that are already there. The cases therefore may not set
        // HOME, DISPLAY or PULSE_SERVER, as their values would be silently ignored.
        env.insert(c.env.begin(), c.env.end());
        Child child({cli(), "record", "--quality", "3", "--seconds", "0.2", "--no-sound"}, env);
        ASSERT_EQ(child.wait(30'000), 0) << child.err();
        // Only the start of the path is compared, because the rest depends on when the recording
        // was made.
        EXPECT_EQ(child.out().rfind(c.expected, 0), 0u) << child.out();
    }
}

TEST_F(RecordCommand, FailuresPrintTheirMessageAndLeaveNothingBehind) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string message;
    };
    const Case cases[] = {
        // No sound server: the sources cannot be opened, and say why.
        {"sound",
         {"--seconds", "1"},
         "Системный звук недоступен: звуковой сервер PulseAudio не запущен или не отвечает. "
         "Запустите его или отключите звук компьютера.\n"},
        {"microphone",
         {"--seconds", "1", "--no-sound", "--mic"},
         "Микрофон недоступен: звуковой сервер PulseAudio не запущен или не отвечает. "
         "Запустите его или отключите микрофон.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // startSound() is deliberately not called, so the child is pointed at a socket that does
        // not exist. The microphone case also passes --no-sound, otherwise the computer's sound
        // would be a second source that cannot be opened.
        auto child = record(c.options);
        EXPECT_EQ(child->wait(30'000), 1);
        EXPECT_EQ(child->out(), "");
        EXPECT_EQ(child->err(), c.message);
        EXPECT_TRUE(recordingsIn(folder).empty()) << "the empty file is removed";
    }
}

// The diagnostics log of a recording: its settings and route at the start,
// frames, pacing and durations at the end; a failure with its message.
TEST_F(RecordCommand, TheLogTellsEachRecordingAndAnUnwritableLogStopsNone) {
    startSound();
    stateHome = toUtf8(temp.path()) + "/state";
    auto child = record({"--seconds", "3"});
    ASSERT_EQ(child->wait(60'000), 0) << child->err();
    // From here environment() names the missing socket again, so the next recording fails and logs
    // its failure beside the successful one.
    sound.reset();
    auto noSound = record({"--seconds", "1"});
    EXPECT_EQ(noSound->wait(30'000), 1) << noSound->err();

    const std::vector<std::string> lines = logLines();
    // Both recordings log under the same stateHome, so the process id picks out the lines of one.
    // The space after each event name below keeps a longer name with the same beginning from
    // matching.
    const std::string pid = " zelk-cli[" + std::to_string(child->pid()) + "] ";
    const std::string* start = lineWith(lines, pid + "recording.start ");
    ASSERT_NE(start, nullptr) << ::testing::PrintToString(lines);
    for (const char* field : {" height=720", " fps=15", " container=avi", " sound=1", " mic=0",
                              " hardware=0", " ffmpeg=0"}) {
        EXPECT_NE(start->find(field), std::string::npos) << field << " in " << *start;
    }
    EXPECT_NE(start->find(" folder=" + folder), std::string::npos) << *start;
    const std::string* output = lineWith(lines, pid + "recording.output ");
    ASSERT_NE(output, nullptr);
    EXPECT_NE(output->find("kind=avi width=1280 height=720"), std::string::npos) << *output;
    EXPECT_NE(lineWith(lines, pid + "capture.route "), nullptr);
    const std::string* end = lineWith(lines, pid + "recording.end ");
    ASSERT_NE(end, nullptr);
    // The final dot pins the whole seconds: "picture_s=3." accepts 3.0 up to 3.9 but not 30.
    for (const char* field : {"result=saved", " frames=", " dropped=", " late_p99_ms=",
                              " picture_s=3.", " sound_s=3."}) {
        EXPECT_NE(end->find(field), std::string::npos) << field << " in " << *end;
    }
    const std::string noSoundPid = " zelk-cli[" + std::to_string(noSound->pid()) + "] ";
    const std::string* failure = lineWith(lines, noSoundPid + "failure message=\"Системный звук");
    EXPECT_NE(failure, nullptr) << ::testing::PrintToString(lines);
    const std::string* failedEnd = lineWith(lines, noSoundPid + "recording.end result=failed");
    ASSERT_NE(failedEnd, nullptr);
    EXPECT_NE(failedEnd->find("message=\"Системный звук недоступен: звуковой сервер PulseAudio"),
              std::string::npos)
        << *failedEnd;

    // A log folder that cannot be made (its place is a file) costs nothing.
    startSound();
    // Nothing can be created below a regular file, whatever the user's rights, so this fails even
    // for root, where a read-only folder would not.
    stateHome = toUtf8(temp.path()) + "/a-file";
    ASSERT_TRUE(test::writeFile(fromUtf8(stateHome), "x"));
    // The folder still holds the earlier recording, so the check below looks for one more file
    // instead of exactly one.
    const std::size_t before = recordingsIn(folder).size();
    auto unlogged = record({"--seconds", "1"});
    EXPECT_EQ(unlogged->wait(30'000), 0) << unlogged->err();
    EXPECT_EQ(unlogged->err(), "");
    EXPECT_EQ(recordingsIn(folder).size(), before + 1);
}

TEST_F(RecordCommand, UsageErrorsNeedingTheScreen) {
    Child child({cli(), "record", "--quality", "3", "--monitor", "5", "--folder", folder},
                environment());
    // Usage errors end with 2, while recordings that fail end with 1. Whether monitor 5 exists can
    // be told only by asking the X server, so this test needs the fixture's screen.
    EXPECT_EQ(child.wait(30'000), 2);
    EXPECT_NE(child.err().find("Нет экрана с номером 5"), std::string::npos) << child.err();
    EXPECT_EQ(child.out(), "");
}

// Without an X server there is no screen: the message says which is missing.
TEST(RecordCommandWithoutScreen, SaysSoAndFails) {
    struct Case {
        std::optional<std::string> display;
        std::string message;
    };
    const Case cases[] = {
        {std::nullopt,
         "Не найден ни один экран для записи: переменная DISPLAY не задана, X-сервера нет.\n"},
        {":9999",
         "Не найден ни один экран для записи: X-сервер, указанный в DISPLAY, не "
         "отвечает.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display.value_or("unset"));
        // As a plain TEST this runs even where Xvfb is not installed. The child gets no --folder,
        // since it is expected to stop before there is anything to save.
        Child child({cli(), "record", "--quality", "3", "--seconds", "1", "--no-sound"},
                    {{"DISPLAY", c.display}});
        EXPECT_EQ(child.wait(30'000), 1);
        EXPECT_EQ(child.out(), "");
        EXPECT_EQ(child.err(), c.message);
    }
}

}  // namespace
}  // namespace zelk
