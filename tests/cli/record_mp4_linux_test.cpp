#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "base/file_system.h"
#include "base/text.h"
#include "engine/outputs/mp4_index.h"
#include "engine/outputs/recording_files.h"
#include "engine/session/session.h"
#include "tests/cli/record_harness_linux.h"
#include "tests/support/avi_reader.h"
#include "tests/support/mp4_timing_linux.h"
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

// Every file below a folder.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        if (entry.is_regular_file()) {
            found.push_back(entry.path().string());
        }
    }
    // Directory order is unspecified; sorting makes the result the same on each run. A missing
    // folder gives an empty list.
    std::sort(found.begin(), found.end());
    return found;
}

std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// Looks in three fixed folders rather than in PATH and returns the first executable match, because
// the test hands the recorder a full path. Empty when none has it.
std::string ffmpegOnPath() {
    for (const char* folder : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const std::string candidate = std::string(folder) + "/ffmpeg";
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

// MP4 recordings of a private X display with a private sound server playing
// a tone, checked with ffprobe and ffmpeg.
class RecordMp4 : public ::testing::Test {
protected:
    void SetUp() override {
        // Unlike the AVI tests these need pulseaudio from the start, as every recording here
        // includes sound.
        for (const char* program : {"Xvfb", "ffprobe", "ffmpeg", "pulseaudio"}) {
            if (!test::haveProgram(program)) {
                GTEST_SKIP() << program << " is not installed";
            }
        }
        screen = std::make_unique<test::VirtualScreen>();
        ASSERT_TRUE(screen->ready()) << "Xvfb did not start";
        sound = std::make_unique<test::PrivateSound>();
        ASSERT_TRUE(sound->ready()) << "the private PulseAudio server did not start";
        folder = toUtf8(temp.path()) + "/записи";
    }

    std::unique_ptr<Child> record(std::vector<std::string> options,
                                  std::map<std::string, std::optional<std::string>> extra = {}) {
        // No quality is set here, so each test passes its own.
        std::vector<std::string> args = {cli(), "record", "--folder", folder};
        args.insert(args.end(), options.begin(), options.end());
        std::map<std::string, std::optional<std::string>> env = {{"DISPLAY", screen->name()},
                                                                 {"PULSE_SERVER", sound->server()}};
        // Adds variables only: insert does not replace DISPLAY or PULSE_SERVER if extra names them
        // too.
        env.insert(extra.begin(), extra.end());
        return std::make_unique<Child>(args, env);
    }

    // A shell script that stands in for ffmpeg.
    std::string script(const std::string& body) {
        // The script sits beside the recording folder and not inside it, so filesIn(folder) does
        // not count it. The name is fixed, and a second call in the same test replaces the first
        // script.
        const std::string path = toUtf8(temp.path()) + "/reader.sh";
        test::writeFile(fromUtf8(path), "#!/bin/sh\n" + body + "\n");
        // A newly written file is not executable, and the recorder has to be able to start it as a
        // program.
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }

    // One MP4 of the given size and rate with the tone, audio and video of
    // the same length, decoding cleanly.
    void expectGoodMp4(const std::string& path, int width, int height, int fps, double seconds,
                       const std::string& statistics = {}, double tolerance = 0.4) {
        // An entry that ffprobe did not report reads as an empty string, which atof turns into 0.
        // A missing stream therefore shows up as failed comparisons, and the remaining checks
        // still run.
        auto video = test::probeStream(path, "v:0", true);
        EXPECT_EQ(video["codec_name"], "h264");
        EXPECT_EQ(video["width"], std::to_string(width));
        EXPECT_EQ(video["height"], std::to_string(height));
        EXPECT_EQ(video["r_frame_rate"], std::to_string(fps) + "/1");
        // A gap in the timeline stays a gap: the length is the stream's, not
        // its frame count. The timeline ends with the last frame taken, which
        // a slow (sanitizer) build takes a little before the stop.
        const double videoSeconds = std::atof(video["duration"].c_str());
        EXPECT_NEAR(videoSeconds, seconds, tolerance) << statistics;
        auto audio = test::probeStream(path, "a:0");
        EXPECT_EQ(audio["codec_name"], "aac");
        EXPECT_EQ(audio["sample_rate"], "48000");
        EXPECT_EQ(audio["channels"], "2");
        const double audioSeconds = std::atof(audio["duration"].c_str());
        // One frame period is the limit: about 0.067 s at 15 frames per second and 0.033 s at 30.
        EXPECT_NEAR(audioSeconds, videoSeconds, 1.0 / fps) << "audio and video end together";
        std::string errors;
        EXPECT_TRUE(test::decodesCleanly(path, errors)) << errors;
        EXPECT_GT(test::maxVolume(path), -30.0) << "the tone is in the file";
    }

    test::TempFolder temp;
    std::unique_ptr<test::VirtualScreen> screen;
    std::unique_ptr<test::PrivateSound> sound;
    std::string folder;
};

TEST_F(RecordMp4, EachPresetLeavesExactlyOneCheckedMp4) {
    struct Case {
        const char* quality;
        int width;
        int height;
        int fps;
    };
    for (const Case& c :
         {Case{"0", 1920, 1080, 30}, Case{"1", 1280, 720, 30}, Case{"2", 1280, 720, 15}}) {
        SCOPED_TRACE(c.quality);
        // Clears the previous preset's MP4, as the next comparison accepts one file only.
        fs::remove_all(folder);
        auto child = record({"--quality", c.quality, "--seconds", "5"});
        ASSERT_EQ(child->wait(90'000), 0) << child->err();
        const std::string path = firstLine(child->out());
        EXPECT_EQ(filesIn(folder), std::vector<std::string>{path}) << "no partial, no backup";
        EXPECT_TRUE(path.ends_with(".mp4")) << path;
        EXPECT_EQ(path.find(".partial"), std::string::npos);
        EXPECT_TRUE(verifySaved(fromUtf8(path)));
        expectGoodMp4(path, c.width, c.height, c.fps, 5.0);
    }
}

// The second Ctrl+C soon after the first (impatience) keeps the MP4 being
// finished and says how to abort; only a third ends the process.
TEST_F(RecordMp4, ASecondCtrlCWhileSavingKeepsTheFileAndAThirdAborts) {
    const auto running = [&] {
        for (const std::string& file : filesIn(folder)) {
            if (file.find("резерв") != std::string::npos &&
                test::readAviContents(test::readFile(fromUtf8(file))).totalFrames >= 2) {
                return true;
            }
        }
        return false;
    };
    for (int presses : {2, 3}) {
        SCOPED_TRACE(presses);
        fs::remove_all(folder);
        auto child = record({"--quality", "1"});
        ASSERT_TRUE(test::waitUntil(running, 30'000)) << child->err();
        for (int press = 0; press < presses; ++press) {
            if (press > 0) {
                // The user's pace: the next press 10 ms after the last.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            child->signal(SIGINT);
        }
        const int code = child->wait(60'000);
        if (presses == 2) {
            ASSERT_EQ(code, 0) << child->err();
            EXPECT_NE(child->err().find("Файл сохраняется, подождите."), std::string::npos)
                << child->err();
            const std::string path = firstLine(child->out());
            EXPECT_TRUE(path.ends_with(".mp4")) << path;
            EXPECT_TRUE(verifySaved(fromUtf8(path)));
            EXPECT_EQ(filesIn(folder), std::vector<std::string>{path});
        } else {
            EXPECT_EQ(code, 128 + SIGINT) << child->err();
        }
    }
}

// The fragments of a file being written, counted from its top-level boxes.
std::size_t fragmentsIn(const std::string& path) {
    std::unique_ptr<CheckedFile> file = openReadOnly(fromUtf8(path));
    std::uint64_t size = 0;
    if (!file || !file->size(size)) {
        return 0;
    }
    const Mp4TopLevel top = readTopLevel(*file, size);
    return static_cast<std::size_t>(std::count_if(
        top.boxes.begin(), top.boxes.end(), [](const Mp4Box& box) { return box.is("moof"); }));
}

// kill -9 in the middle of a recording: the ".partial.mp4" plays up to the
// last second or two before the kill, and recover gives it its name; a
// leftover that does not play stays as it is.
TEST_F(RecordMp4, AKilledRecordingPlaysAndIsRecovered) {
    using Clock = std::chrono::steady_clock;
    auto child = record({"--quality", "2"});
    std::string partial;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            for (const std::string& file : filesIn(folder)) {
                if (file.ends_with(".partial.mp4")) {
                    partial = file;
                }
            }
            return !partial.empty();
        },
        30'000));
    const Clock::time_point created = Clock::now();
    ASSERT_TRUE(test::waitUntil([&] { return fragmentsIn(partial) >= 4; }, 30'000));
    child->signal(SIGKILL);
    const double recorded = std::chrono::duration<double>(Clock::now() - created).count();
    child->wait(10'000);

    std::string errors;
    EXPECT_TRUE(test::decodesCleanly(partial, errors)) << errors;
    auto video = test::probeStream(partial, "v:0", true);
    auto audio = test::probeStream(partial, "a:0");
    EXPECT_GT(std::atof(video["duration"].c_str()), recorded - 2.0);
    EXPECT_GT(std::atof(audio["duration"].c_str()), recorded - 2.0);
    EXPECT_GT(test::maxVolume(partial), -30.0) << "the tone is in the file";
    // The picture starts at 0 with a first frame of one period; the sound's
    // priming is marked by the edit list, so it starts before 0.
    EXPECT_DOUBLE_EQ(std::atof(video["start_time"].c_str()), 0.0);
    EXPECT_NEAR(test::firstFrameSeconds(fromUtf8(partial)), 1.0 / 15, 1e-4);
    EXPECT_NEAR(std::atof(audio["start_time"].c_str()), -1024.0 / 48'000, 1e-6);

    const std::string dayFolder = fs::path(partial).parent_path().string();
    const std::string broken = dayFolder + "/Зелк 2000-01-01 00-00-01.partial.mp4";
    // An "ftyp" and nothing that plays.
    const std::string brokenBytes = std::string(
                                        "\0\0\0\x18"
                                        "ftypisom",
                                        12) +
                                    std::string(400, 'x');
    test::writeFile(fromUtf8(broken), brokenBytes);

    Child recover({cli(), "recover", "--folder", folder});
    ASSERT_EQ(recover.wait(60'000), 0) << recover.err();
    const std::string final = partial.substr(0, partial.size() - 12) + ".mp4";
    EXPECT_EQ(recover.out(), final + "\n");
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_TRUE(test::decodesCleanly(final, errors)) << errors;
    EXPECT_NEAR(std::atof(test::probeStream(final, "v:0")["duration"].c_str()),
                std::atof(video["duration"].c_str()), 0.05);
    EXPECT_EQ(fragmentsIn(final), 0u) << "one index for the whole file";
    // Recovered, it has a plain MP4's timing: the priming is not shown.
    EXPECT_DOUBLE_EQ(std::atof(test::probeStream(final, "v:0")["start_time"].c_str()), 0.0);
    EXPECT_DOUBLE_EQ(std::atof(test::probeStream(final, "a:0")["start_time"].c_str()), 0.0);
    EXPECT_NEAR(test::firstFrameSeconds(fromUtf8(final)), 1.0 / 15, 1e-4);
    EXPECT_TRUE(verifySaved(fromUtf8(final)));
    EXPECT_EQ(test::readFile(fromUtf8(broken)), brokenBytes);
    const std::vector<std::string> files = filesIn(folder);
    EXPECT_EQ(
        std::count_if(files.begin(), files.end(),
                      [](const std::string& file) { return file.ends_with(" — резерв.avi"); }),
        1)
        << "the backup stays";

    // Nothing left to do the second time.
    Child again({cli(), "recover", "--folder", folder});
    EXPECT_EQ(again.wait(60'000), 0);
    EXPECT_EQ(again.out(), "");
}

// The recordings folder is a small tmpfs of the child's own mount namespace,
// partly filled: the recording ends itself before the disk is full, finishes
// its MP4 the normal way and says why. What the folder holds is copied out
// before the namespace goes.
TEST_F(RecordMp4, ALowDiskEndsTheRecordingWithAFinishedMp4) {
    fs::create_directories(folder);
    const std::string copy = toUtf8(temp.path()) + "/copy";
    std::vector<std::string> args = {
        "unshare",
        "-rm",
        "sh",
        "-c",
        "mount -t tmpfs -o size=20m tmpfs \"$0\" || exit 97; copy=$1; shift;"
        " head -c 4194304 /dev/zero >\"$0/filler\"; \"$@\"; status=$?;"
        " rm \"$0/filler\"; cp -r \"$0\" \"$copy\"; exit $status",
        folder,
        copy,
        cli(),
        "record",
        "--folder",
        folder,
        "--quality",
        "2",
        "--seconds",
        "120"};
    Child child(args, {{"DISPLAY", screen->name()}, {"PULSE_SERVER", sound->server()}});
    const int status = child.wait(120'000);
    if (status == 97) {
        GTEST_SKIP() << "no private tmpfs can be mounted here: " << child.err();
    }
    EXPECT_EQ(status, 1);
    EXPECT_EQ(firstLine(child.err()), toUtf8(kMessageDiskAlmostFull)) << child.err();
    const std::string path = firstLine(child.out());
    ASSERT_TRUE(path.ends_with(".mp4") && !path.ends_with(".partial.mp4")) << child.out();
    EXPECT_NE(child.err().find(fs::path(path).filename().string()), std::string::npos)
        << "the message names the saved file";
    const std::string saved = copy + path.substr(folder.size());
    EXPECT_EQ(filesIn(copy), std::vector<std::string>{saved}) << "a normal finish: no backup left";
    std::string errors;
    EXPECT_TRUE(test::decodesCleanly(saved, errors)) << errors;
    EXPECT_TRUE(verifySaved(fromUtf8(saved)));
    EXPECT_GT(std::atof(test::probeStream(saved, "v:0")["duration"].c_str()), 1.0);
}

TEST_F(RecordMp4, TheHardwarePipeThroughFfmpegLeavesOneMp4) {
    const std::string ffmpeg = ffmpegOnPath();
    ASSERT_FALSE(ffmpeg.empty());
    // The statistics go to standard error and are passed on below, so a wrong length is reported
    // together with them.
    auto child =
        record({"--quality", "2", "--seconds", "4", "--hardware", "--ffmpeg", ffmpeg, "--stats"},
               {{"ZELK_TEST_NVENC_AS_X264", "1"}});
    ASSERT_EQ(child->wait(90'000), 0) << child->err();
    const std::string path = firstLine(child->out());
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{path});
    // Every period of the timeline goes down the pipe: when libx264 stands in
    // for NVENC on a loaded machine, ffmpeg holds the recording back and the
    // last frame is taken well before the stop.
    expectGoodMp4(path, 1280, 720, 15, 4.0, child->err(), 1.5);
    auto video = test::probeStream(path, "v:0", true);
    // Compares the frames with the file's own duration, not with the 4 s: a file of 3.6 s must
    // hold 54 frames, give or take one. expectGoodMp4() does not check this, since it lets a
    // timeline have gaps.
    EXPECT_NEAR(std::atoi(video["nb_read_frames"].c_str()),
                std::atof(video["duration"].c_str()) * 15, 1.0)
        << "a constant-rate stream: one frame per period";
}

TEST_F(RecordMp4, AnFfmpegThatIsMissingFallsBackToTheWriterSilently) {
    auto child = record(
        {"--quality", "2", "--seconds", "3", "--hardware", "--ffmpeg", "/nonexistent/ffmpeg"});
    ASSERT_EQ(child->wait(90'000), 0) << child->err();
    // The fallback shows only in the result: exit code 0, an empty standard error and a normal
    // MP4.
    EXPECT_EQ(child->err(), "") << "no message";
    const std::string path = firstLine(child->out());
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{path});
    expectGoodMp4(path, 1280, 720, 15, 3.0);
}

// An ffmpeg that ends at once (here /bin/false) is said to have done so:
// there is no backup recording to send the user to.
TEST_F(RecordMp4, AnFfmpegThatEndsAtOnceIsNamedAndNoBackupIsPromised) {
    for (const std::string& ffmpeg : {std::string("/bin/false"), script("exit 0")}) {
        SCOPED_TRACE(ffmpeg);
        fs::remove_all(folder);
        auto child = record({"--quality", "2", "--seconds", "3", "--hardware", "--ffmpeg", ffmpeg});
        EXPECT_EQ(child->wait(90'000), 1);
        EXPECT_EQ(child->out(), "");
        EXPECT_EQ(child->err(),
                  "NVENC не запустился: ffmpeg завершился в самом начале записи. Проверьте "
                  "драйвер NVIDIA и выбранный ffmpeg.\n\n"
                  "Запасной режим AVI: zelk-cli record --quality 3.\n");
        for (const std::string& file : filesIn(folder)) {
            EXPECT_TRUE(file.ends_with(" — резерв.avi")) << "no empty MP4 stays: " << file;
        }
    }
}

// ffmpeg that has written nothing leaves no partial file to point at: the
// empty file goes, the AVI mode is offered, the backup stays.
TEST_F(RecordMp4, AReaderThatExitsWithOneWithoutWritingLeavesOnlyTheBackup) {
    auto child = record({"--quality", "2", "--seconds", "3", "--hardware", "--ffmpeg",
                         script("cat >/dev/null\nexit 1")});
    EXPECT_EQ(child->wait(90'000), 1);
    EXPECT_EQ(child->out(), "");
    EXPECT_EQ(child->err(),
              "Ошибка NVENC. Проверьте резервное видео AVI в папке за сегодня.\n\n"
              "Запасной режим AVI: zelk-cli record --quality 3.\n");
    const std::vector<std::string> files = filesIn(folder);
    ASSERT_EQ(files.size(), 1u) << "only the backup part";
    EXPECT_TRUE(files[0].ends_with(" — резерв.avi")) << files[0];
    std::string errors;
    EXPECT_TRUE(test::decodesCleanly(files[0], errors)) << errors;
}

TEST_F(RecordMp4, AReaderThatExitsWithOneKeepsThePartialFileAndPlayableBackups) {
    // It writes a little of the MP4 (its last argument) before it fails.
    auto child = record({"--quality", "2", "--seconds", "3", "--hardware", "--ffmpeg",
                         script("for last; do :; done\nprintf ftyp >\"$last\"\n"
                                "cat >/dev/null\nexit 1")});
    EXPECT_EQ(child->wait(90'000), 1);
    EXPECT_EQ(child->out(), "");
    EXPECT_EQ(firstLine(child->err()),
              "Ошибка NVENC. Проверьте резервное видео AVI в папке за сегодня.");
    EXPECT_NE(child->err().find("Проверьте частичную запись в папке сохранения."),
              std::string::npos)
        << child->err();
    const std::vector<std::string> files = filesIn(folder);
    ASSERT_EQ(files.size(), 2u) << "the partial file and one backup part";
    // Tells the two files apart by the backup's name, so the sort order does not matter. The size
    // assertion above must come first, as both elements are read here.
    const std::string& backup = files[0].find("резерв") != std::string::npos ? files[0] : files[1];
    const std::string& partial = files[0].find("резерв") != std::string::npos ? files[1] : files[0];
    EXPECT_TRUE(partial.ends_with(".partial.mp4")) << partial;
    EXPECT_TRUE(backup.ends_with(" — резерв.avi")) << backup;

    auto video = test::probeStream(backup, "v:0", true);
    EXPECT_EQ(video["codec_name"], "mjpeg");
    EXPECT_EQ(video["r_frame_rate"], "2/1");
    const int frames = std::atoi(video["nb_read_frames"].c_str());
    // The backup runs at 2 frames per second, so 3 s give 6 frames, and one more or less is
    // accepted.
    EXPECT_NEAR(frames, 6, 1);
    auto audio = test::probeStream(backup, "a:0");
    EXPECT_EQ(audio["codec_name"], "pcm_s16le");
    EXPECT_EQ(audio["sample_rate"], "48000");
    // 6 frames stand for 3.0 s, and the sound may differ from that by 0.5 s, one frame period of
    // the backup.
    EXPECT_NEAR(test::decodedAudioFrames(backup) / 48'000.0, frames / 2.0, 0.5)
        << "the whole sound";
    std::string errors;
    EXPECT_TRUE(test::decodesCleanly(backup, errors)) << errors;
    EXPECT_GT(test::maxVolume(backup), -30.0);
}

}  // namespace
}  // namespace zelk
