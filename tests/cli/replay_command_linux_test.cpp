/*
 * Runs the built zelk-cli replay as a child process on a private X display and checks its output,
 * its exit codes, the AVI files it saves and what stays in its temporary folder. ReplayChild holds
 * the process, its input pipe and the files its output goes to; the ReplayCommand fixture prepares
 * display, folders and an optional tone, and starts children through replay(). A typical test
 * waits for open segment files as the sign that the buffer runs, asks for a save by line or
 * signal, waits for the path on standard output, then closes the input and reads the exit code.
 * Buffer growth is measured through the child's /proc descriptors, because the segment files have
 * no name in the folder.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/text.h"
#include "encoders/avi_writer.h"
#include "engine/outputs/recording_files.h"
#include "tests/cli/record_harness_linux.h"
#include "tests/support/avi_reader.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

// POSIX leaves this declaration to the program. ReplayChild reads it to build the child's
// environment.
extern char** environ;

namespace zelk {
namespace {

namespace fs = std::filesystem;

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A last piece without a line feed counts as a line too: "a\nb" gives two lines, "a\n" one and an
// empty text none. waitForLines therefore cuts the unfinished end off before it calls this.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) {
        lines.push_back(line);
    }
    return lines;
}

// `zelk-cli replay` as a child whose standard input is a pipe this test
// writes to; its output goes to files.
class ReplayChild {
public:
    // wrapper: a program and its arguments that run the command in turn.
    ReplayChild(const std::vector<std::string>& options,
                const std::map<std::string, std::optional<std::string>>& env,
                const std::vector<std::string>& wrapper = {}) {
        // The wrapper goes first, so its program becomes argv[0] and the whole replay command
        // follows as its arguments. With no wrapper the command itself is argv[0].
        std::vector<std::string> args = wrapper;
        args.push_back(toUtf8(test::builtProgram(L"zelk-cli")));
        args.push_back("replay");
        args.insert(args.end(), options.begin(), options.end());
        // Inherited entries whose name is a key of env are dropped first, then the keys that have
        // a value are added. A key with nullopt is thus unset in the child, and no name appears
        // twice because of env.
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            if (env.find(text.substr(0, text.find('='))) == env.end()) {
                environment.push_back(text);
            }
        }
        for (const auto& [key, value] : env) {
            if (value) {
                environment.push_back(key + "=" + *value);
            }
        }
        // The pointers lead into the strings of args and environment, so neither vector may change
        // between here and the spawn. Both arrays must end with a null pointer.
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);

        int fds[2];
        // Close-on-exec keeps the pipe's own descriptors out of the child. If the child held a
        // copy of the write end, closing input_ would never give it an end of input.
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        const std::string out = toUtf8(folder_.file(L"out"));
        const std::string err = toUtf8(folder_.file(L"err"));
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The copy that dup2 makes as descriptor 0 does not carry the close-on-exec flag, so the
        // child keeps just this end of the pipe.
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        pid_t pid = 0;
        // The variant with p searches PATH, which lets a wrapper be named plainly as "sh" or
        // "unshare". After a failed spawn pid_ stays -1: signal() does nothing and wait() returns
        // -1 at once.
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
            pid_ = pid;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[0]);
        input_ = fds[1];
    }
    // A child that was not reaped yet is killed and waited for, so that no process or zombie
    // outlives a failed test. This happens before folder_, with the output files, is destroyed.
    ~ReplayChild() {
        closeInput();
        if (pid_ > 0 && status_ < 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }

    pid_t pid() const { return pid_; }
    // The write blocks while the pipe is full, until the child reads. Its result is dropped on
    // purpose: SetUp ignores SIGPIPE, so writing to an ended child is a mere error return.
    void send(const std::string& text) {
        if (input_ >= 0) {
            (void)!::write(input_, text.data(), text.size());
        }
    }
    void closeInput() {
        if (input_ >= 0) {
            ::close(input_);
            input_ = -1;
        }
    }
    // Once status_ is set the child has been reaped and the system may give its number to another
    // process, so no signal is sent any more.
    void signal(int number) {
        if (pid_ > 0 && status_ < 0) {
            ::kill(pid_, number);
        }
    }
    // The exit code (128 + signal when killed), -1 while it still runs.
    int wait(int timeoutMs) {
        // waitpid can reap a child just once, so the result is kept in status_ and later calls
        // return it without entering the loop.
        for (int waited = 0; pid_ > 0 && status_ < 0; waited += 10) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                // Both forms are zero or more, which keeps -1 free to mean "not ended". A child
                // killed by SIGKILL gives 128 + 9 = 137.
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            // Checked after the poll, so wait(0) still looks once and returns without sleeping.
            if (waited >= timeoutMs) {
                return -1;
            }
            sleepMs(10);
        }
        return status_;
    }
    // Waits until standard output holds `count` complete lines.
    std::vector<std::string> waitForLines(std::size_t count, int timeoutMs) {
        std::vector<std::string> lines;
        for (int waited = 0; waited <= timeoutMs; waited += 20) {
            const std::string text = out();
            // Keeps the text up to and including the last line feed: for "a\nb" rfind gives 1 and
            // two characters stay. With no line feed npos + 1 wraps to 0 and nothing stays, so a
            // half-written path is never taken for a line.
            lines = linesOf(text.substr(0, text.rfind('\n') + 1));
            // An ended child stops the waiting as well; the caller then gets fewer lines than it
            // asked for and must check the size.
            if (lines.size() >= count || wait(0) >= 0) {
                break;
            }
            sleepMs(20);
        }
        return lines;
    }
    std::string out() const { return test::readFile(folder_.file(L"out")); }
    std::string err() const { return test::readFile(folder_.file(L"err")); }

    // Descriptors of the child that lead into folder: its open segment files.
    int openFilesIn(const std::string& folder) const {
        // The links in /proc show resolved paths, so the folder must be resolved too; it has to
        // exist, or canonical throws. The closing slash keeps a sibling such as "tmp2" from
        // matching "tmp".
        const std::string prefix = fs::canonical(folder).string() + "/";
        const std::string fdFolder = "/proc/" + std::to_string(pid_) + "/fd";
        int count = 0;
        std::error_code error;
        // If the process is gone the listing fails with an error code and the count is 0.
        for (const auto& item : fs::directory_iterator(fdFolder, error)) {
            std::error_code linkError;
            const fs::path target = fs::read_symlink(item.path(), linkError);
            // The condition takes in everything before the question mark. A descriptor can close
            // between the listing and the reading of its link, which is what linkError covers.
            // Comparing just the beginning also accepts the " (deleted)" that Linux adds to the
            // link of an unlinked file.
            count += !linkError && target.string().rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return count;
    }

private:
    // Holds the files "out" and "err". They are read afresh by each out() and err() call, so a
    // test sees what the child has written so far.
    test::TempFolder folder_;
    pid_t pid_ = -1;
    // -1 until the child is reaped, then its exit code as wait() computes it.
    int status_ = -1;
    // The write end of the child's standard input, -1 once closed or if no pipe could be made.
    int input_ = -1;
};

// A folder that is missing or cannot be listed gives an empty list, not an exception.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(folder, error)) {
        names.push_back(item.path().filename().string());
    }
    return names;
}

// The replay command on a private X display, with its own temporary folder
// (and, where asked, a private sound server playing a tone).
class ReplayCommand : public ::testing::Test {
protected:
    // A skip or a failed assertion in SetUp keeps the test's body from running, so the tests can
    // rely on the screen and the folders.
    void SetUp() override {
        for (const char* program : {"Xvfb", "ffprobe", "ffmpeg"}) {
            if (!test::haveProgram(program)) {
                GTEST_SKIP() << program << " is not installed";
            }
        }
        ::signal(SIGPIPE, SIG_IGN);  // a child that ended must not end the test
        screen = std::make_unique<test::VirtualScreen>();
        ASSERT_TRUE(screen->ready()) << "Xvfb did not start";
        root = toUtf8(temp.path());
        // The name is not ASCII on purpose of coverage: each saved path has to pass through the
        // options and the output as UTF-8. The folder is not created here, unlike tmp.
        folder = root + "/записи";
        tmp = root + "/tmp";
        fs::create_directories(tmp);
    }

    // Has to come before replay(), which puts the server's address into the environment at the
    // moment it starts the child.
    void startSound() {
        if (!test::haveProgram("pulseaudio")) {
            GTEST_SKIP() << "pulseaudio is not installed";
        }
        sound = std::make_unique<test::PrivateSound>();
        ASSERT_TRUE(sound->ready()) << "the private PulseAudio server did not start";
    }

    std::unique_ptr<ReplayChild> replay(std::vector<std::string> options,
                                        const std::vector<std::string>& wrapper = {}) {
        options.insert(options.begin(), {"--folder", folder});
        // Without startSound() the child gets an address where no server can be, so that it does
        // not find a sound server of the machine running the tests.
        return std::make_unique<ReplayChild>(
            options,
            std::map<std::string, std::optional<std::string>>{
                {"DISPLAY", screen->name()},
                {"TMPDIR", tmp},
                {"PULSE_SERVER", sound ? sound->server() : std::string("unix:/nonexistent")}},
            wrapper);
    }

    // Waits until the child has segment files open in its temporary folder.
    bool waitForSegments(const ReplayChild& child) {
        // The first open segment file is the sign that the buffer has started. Nothing here
        // notices an ended child: the wait then runs its full 10 seconds and gives false.
        return test::waitUntil([&] { return child.openFilesIn(tmp) > 0; }, 10'000);
    }

    // Declared first and so destroyed last, after the screen and the sound server have gone.
    test::TempFolder temp;
    std::unique_ptr<test::VirtualScreen> screen;
    // Null unless the test called startSound().
    std::unique_ptr<test::PrivateSound> sound;
    std::string root;
    std::string folder;
    // Becomes the child's TMPDIR. A test may change it before it calls replay().
    std::string tmp;
};

TEST_F(ReplayCommand, EachSaveLineAndSignalPrintsOneCompleteAvi) {
    startSound();
    auto child = replay({});
    ASSERT_TRUE(waitForSegments(*child)) << child->err();
    EXPECT_TRUE(namesIn(tmp).empty()) << "segment files carry no name while they live";
    // One segment file a second: the fourth is begun with 3 s in the buffer.
    ASSERT_TRUE(test::waitUntil([&] { return child->openFilesIn(tmp) >= 4; }, 30'000))
        << child->err();
    child->send("save\n");
    std::vector<std::string> lines = child->waitForLines(1, 20'000);
    ASSERT_EQ(lines.size(), 1u) << child->err();
    // A second more in the buffer: the next segment file is begun.
    ASSERT_TRUE(test::waitUntil([&] { return child->openFilesIn(tmp) >= 5; }, 30'000))
        << child->err();
    child->signal(SIGUSR1);
    lines = child->waitForLines(2, 20'000);
    ASSERT_EQ(lines.size(), 2u) << child->err();
    // The end of the input ends the command normally, with 0 when the saves were made.
    child->closeInput();
    ASSERT_EQ(child->wait(20'000), 0) << child->err();
    EXPECT_EQ(child->err(), "");
    EXPECT_EQ(linesOf(child->out()), lines) << "one line per save, nothing else";
    EXPECT_TRUE(namesIn(tmp).empty());

    for (std::size_t index = 0; index < lines.size(); ++index) {
        SCOPED_TRACE(lines[index]);
        const std::string& path = lines[index];
        EXPECT_NE(path.find("/Зелк "), std::string::npos);
        EXPECT_EQ(path.substr(path.size() - 4), ".avi");
        EXPECT_TRUE(verifySaved(fromUtf8(path)));
        auto video = test::probeStream(path, "v:0", true);
        EXPECT_EQ(video["codec_name"], "mjpeg");
        EXPECT_EQ(video["width"], "1280");
        EXPECT_EQ(video["height"], "720");
        EXPECT_EQ(video["r_frame_rate"], "10/1");
        const int frames = std::atoi(video["nb_read_frames"].c_str());
        // At 10 pictures a second about 3 s of buffer give some 30 frames, and the second save, a
        // segment later, some 10 more. The bounds leave room for the time between a check and the
        // save.
        EXPECT_GE(frames, index == 0 ? 26 : 36);
        EXPECT_LE(frames, index == 0 ? 36 : 48);
        auto audio = test::probeStream(path, "a:0");
        EXPECT_EQ(audio["codec_name"], "pcm_s16le");
        // 48000 samples a second over 10 pictures are 4800 for each picture, so 30 frames need
        // exactly 144000. Sound and picture must have the same length to the sample.
        EXPECT_EQ(test::decodedAudioFrames(path), frames * 4'800LL);
        std::string errors;
        EXPECT_TRUE(test::decodesCleanly(path, errors)) << errors;
        EXPECT_GT(test::maxVolume(path), -30.0) << "the tone is in the file";
        // The picture is the screen's, scaled: one pixel inside each quadrant.
        const std::string pixels = test::decodeFrame(path, frames - 1, 1280, 720);
        // Must stop the test here, since the loop below indexes into the pixels.
        ASSERT_FALSE(pixels.empty());
        for (auto [x, y] : {std::pair{320, 180}, {960, 180}, {320, 540}, {960, 540}}) {
            const auto expected = test::VirtualScreen::expectedColour(x, y, 1280, 720);
            // Rows follow each other with three bytes a pixel: for 320,180 this is (180 * 1280 +
            // 320) * 3 = 692160.
            const std::size_t at = (static_cast<std::size_t>(y) * 1280 + x) * 3;
            for (int c = 0; c < 3; ++c) {
                // The cast matters where char is signed: a channel value of 200 would read as -56.
                // The tolerance of 16 takes up what scaling and JPEG compression change.
                EXPECT_NEAR(static_cast<unsigned char>(pixels[at + c]), expected[c], 16)
                    << "pixel " << x << "," << y << " channel " << c;
            }
        }
    }
}

TEST_F(ReplayCommand, TheSoundOfTheSavedMinuteHasNoGaps) {
    startSound();
    auto child = replay({"--eco"});
    ASSERT_TRUE(waitForSegments(*child)) << child->err();
    ASSERT_TRUE(test::waitUntil([&] { return child->openFilesIn(tmp) >= 6; }, 30'000))
        << "5 s in the buffer: " << child->err();
    child->send("save\n");
    const std::vector<std::string> lines = child->waitForLines(1, 20'000);
    ASSERT_EQ(lines.size(), 1u) << child->err();
    child->closeInput();
    ASSERT_EQ(child->wait(20'000), 0) << child->err();
    auto video = test::probeStream(lines[0], "v:0");
    EXPECT_EQ(video["width"], "960");
    EXPECT_EQ(video["height"], "540");
    // Every tenth of a second after the sound server's first delivery holds
    // the tone: no tenth was handed out before its sound had arrived.
    test::TempFolder scratch;
    const std::string raw = toUtf8(scratch.file(L"sound.pcm"));
    test::Child decode({"ffmpeg", "-nostdin", "-v", "error", "-i", lines[0], "-vn", "-f", "s16le",
                        "-ac", "2", "-ar", "48000", "-y", raw});
    ASSERT_EQ(decode.wait(60'000), 0);
    const std::string samples = test::readFile(fromUtf8(raw));
    // A tenth of a second is 4800 samples of 2 channels with 2 bytes each, 19200 bytes. An
    // unfinished last tenth is left out.
    const std::size_t tenths = samples.size() / 19'200;
    ASSERT_GE(tenths, 40u);
    // The value tenths means "no loud tenth yet". If the tone never comes, quiet stays empty, but
    // first is then at least 40 and fails the check against 30.
    std::size_t first = tenths;
    std::vector<std::size_t> quiet;
    for (std::size_t tenth = 0; tenth < tenths; ++tenth) {
        double energy = 0;
        // A step of 4 bytes is one stereo sample, of which the left channel alone is measured.
        for (std::size_t at = tenth * 19'200; at < (tenth + 1) * 19'200; at += 4) {
            // Joins two little-endian bytes and restores the sign: 0x18 and 0xFC give 0xFC18,
            // which is -1000. Without the unsigned casts a low byte above 0x7F would spread its
            // sign over the high one.
            const auto left =
                static_cast<std::int16_t>(static_cast<unsigned char>(samples[at]) |
                                          static_cast<unsigned char>(samples[at + 1]) << 8);
            // Summed as double, because 4800 squares of up to 32768 * 32768 would overflow an int.
            energy += static_cast<double>(left) * left;
        }
        // Compares the mean square with 100 squared, which is the same as an effective level above
        // 100 out of 32768 without taking a root.
        const bool loud = energy / 4'800 > 100.0 * 100.0;
        if (loud && first == tenths) {
            first = tenth;
        }
        if (!loud && first < tenths) {
            quiet.push_back(tenth);
        }
    }
    // The sound server takes a moment to deliver the first packets.
    EXPECT_LT(first, 30u) << "the tone starts within the first three seconds";
    EXPECT_TRUE(quiet.empty()) << quiet.size() << " quiet tenths after the tone started, first "
                               << (quiet.empty() ? 0 : quiet[0]);
}

TEST_F(ReplayCommand, ASaveAskedForJustBeforeTheInputEndsIsStillMade) {
    auto child = replay({"--no-sound"});
    // The line lies in the pipe ahead of its end, so the child reads the request first. There is
    // no wait for segment files: the request may arrive before the buffer holds a picture, and the
    // save must still have at least one.
    child->send("save\n");
    child->closeInput();
    ASSERT_EQ(child->wait(20'000), 0) << child->err();
    const std::vector<std::string> lines = linesOf(child->out());
    ASSERT_EQ(lines.size(), 1u) << child->err();
    const test::AviContents avi = test::readAviContents(test::readFile(fromUtf8(lines[0])));
    ASSERT_TRUE(avi.valid);
    EXPECT_GE(avi.frames.size(), 1u);
    EXPECT_EQ(avi.audioFrames, 0u);
    EXPECT_TRUE(namesIn(tmp).empty());
}

TEST_F(ReplayCommand, AnEmptyInputOrASignalEndsWithoutSaving) {
    // 0 is not a signal here; it stands for closing the input without a line.
    for (int number : {0, SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(number);
        auto child = replay({"--no-sound"});
        ASSERT_TRUE(waitForSegments(*child)) << child->err();
        if (number == 0) {
            child->closeInput();
        } else {
            child->signal(number);
        }
        EXPECT_EQ(child->wait(20'000), 0) << child->err();
        EXPECT_EQ(child->out(), "");
        EXPECT_EQ(child->err(), "");
        EXPECT_TRUE(namesIn(tmp).empty());
    }
    // The folder may not exist when nothing was saved; the error code then leaves the loop without
    // a round.
    std::error_code error;
    for (const auto& item : fs::recursive_directory_iterator(folder, error)) {
        EXPECT_FALSE(item.is_regular_file()) << "nothing was saved: " << item.path();
    }
}

// SIGKILL cannot be caught, so the child has no chance to tidy up. The folder is empty because the
// files had no name in it, and the kernel frees them with their last descriptor.
TEST_F(ReplayCommand, KillNineLeavesNoTemporaryFileBehind) {
    auto child = replay({"--no-sound"});
    ASSERT_TRUE(waitForSegments(*child)) << child->err();
    EXPECT_TRUE(test::waitUntil([&] { return child->openFilesIn(tmp) >= 2; }, 20'000))
        << "one segment file per second of buffer";
    child->signal(SIGKILL);
    EXPECT_EQ(child->wait(10'000), 128 + SIGKILL);
    EXPECT_TRUE(namesIn(tmp).empty());
}

TEST_F(ReplayCommand, AFailurePrintsItsMessageAndExitsWithOne) {
    // No sound server: the computer's sound cannot be opened.
    auto child = replay({"--sound"});
    // The input is still open, so the command has to end by itself because of the failure.
    EXPECT_EQ(child->wait(20'000), 1);
    EXPECT_EQ(child->err(),
              "Системный звук недоступен: звуковой сервер PulseAudio не запущен или не отвечает. "
              "Запустите его или отключите звук компьютера.\n");
    EXPECT_EQ(child->out(), "");
    EXPECT_TRUE(namesIn(tmp).empty());
}

TEST_F(ReplayCommand, ATemporaryFolderThatCannotBeUsedEndsTheBuffer) {
    tmp = root + "/missing";  // not created: no segment file can be made there
    auto child = replay({"--no-sound"});
    EXPECT_EQ(child->wait(20'000), 1);
    EXPECT_EQ(child->err(), "Не удалось открыть временный файл повтора.\n");
}

// The save folder is a small tmpfs that a filler file has filled, mounted in
// a mount namespace of the child's own; the test reaches it through the
// child's /proc root.
TEST_F(ReplayCommand, ASaveOnAFullDiskFailsWithItsMessageAndTheNextOneSucceeds) {
    // The folder must exist beforehand, as the wrapper mounts over it.
    fs::create_directories(folder);
    // unshare gives the child its own user and mount namespaces, where it may mount as root. sh -c
    // takes the folder as $0 and the replay command as "$@". The filler asks for all 32 * 1024 *
    // 1024 bytes, so head is expected to run out of space. exec keeps the process number, which
    // makes pid() the command's own for openFilesIn() and the /proc root.
    const std::vector<std::string> wrapper = {
        "unshare",
        "-rm",
        "sh",
        "-c",
        "mount -t tmpfs -o size=32m tmpfs \"$0\" || exit 97;"
        " head -c 33554432 /dev/zero >\"$0/filler\" 2>/dev/null; exec \"$@\"",
        folder};
    auto child = replay({"--no-sound", "--eco"}, wrapper);
    // 97 is the script's own code for a refused mount. A command that runs gives -1 after these
    // 300 ms.
    if (child->wait(300) == 97) {
        GTEST_SKIP() << "no private tmpfs can be mounted here: " << child->err();
    }
    ASSERT_TRUE(waitForSegments(*child)) << child->err();
    // Leads to the file system as the child sees it, with its private mount. The test's own view
    // of the folder does not show the tmpfs.
    const std::string inside = "/proc/" + std::to_string(child->pid()) + "/root";
    ASSERT_TRUE(fs::exists(inside + folder + "/filler"));
    ASSERT_TRUE(test::waitUntil([&] { return child->openFilesIn(tmp) >= 3; }, 30'000))
        << "2 s in the buffer: " << child->err();
    child->send("save\n");
    std::string err;
    test::waitUntil(
        [&] {
            err = child->err();
            return err.find('\n') != std::string::npos;
        },
        20'000);
    ASSERT_NE(err.find('\n'), std::string::npos) << "the failed save is reported";
    // Where the full disk is noticed first decides which of the save's messages it is.
    const std::set<std::string> messages = {toUtf8(kMessageAviWrite) + "\n",
                                            toUtf8(kMessageAviOpen) + "\n",
                                            toUtf8(kMessageCannotCreateVideo) + "\n"};
    EXPECT_EQ(messages.count(err), 1u) << err;
    // -1 means that the process still runs after half a second: a failed save does not end the
    // buffer.
    EXPECT_EQ(child->wait(500), -1) << "the buffer goes on";
    EXPECT_EQ(child->out(), "");

    fs::remove(inside + folder + "/filler");
    child->send("save\n");
    const std::vector<std::string> lines = child->waitForLines(1, 20'000);
    ASSERT_EQ(lines.size(), 1u) << child->err();
    // The child prints the path as it is in its own namespace, so the test has to put the way into
    // that namespace before it.
    const std::string saved = inside + lines[0];
    auto video = test::probeStream(saved, "v:0", true);
    EXPECT_EQ(video["codec_name"], "mjpeg");
    // The second save holds the minute the first one could not keep.
    EXPECT_GE(std::atoi(video["nb_read_frames"].c_str()), 25);
    std::string errors;
    EXPECT_TRUE(test::decodesCleanly(saved, errors)) << errors;
    // With the filler removed, the second save must be the one regular file on the tmpfs; a
    // partial file of the first would show up here.
    std::vector<std::string> left;
    for (const auto& item : fs::recursive_directory_iterator(inside + folder)) {
        if (item.is_regular_file()) {
            left.push_back(item.path().filename().string());
        }
    }
    EXPECT_EQ(left, std::vector<std::string>{fs::path(lines[0]).filename().string()})
        << "the failed save left nothing behind";

    child->closeInput();
    EXPECT_EQ(child->wait(20'000), 1) << "not every save asked for was made";
    EXPECT_EQ(child->err(), err) << "one message, for the failed save";
}

TEST_F(ReplayCommand, AnOverlongLineIsCutAndControlBytesAreNeverEchoed) {
    auto child = replay({"--no-sound"});
    // A megabyte without a line feed, in pieces, then a request and a line
    // with terminal escapes.
    const std::string piece(64 * 1024, 'x');
    // 16 pieces of 64 KiB make the megabyte. A pipe holds far less by default, so the sends finish
    // only because the child goes on reading the long line.
    for (int i = 0; i < 16; ++i) {
        child->send(piece);
    }
    child->send("\nsave\n\x1B]0;title\x07\x1B[31mred\x9B\n");
    const std::vector<std::string> lines = child->waitForLines(1, 20'000);
    ASSERT_EQ(lines.size(), 1u) << child->err().substr(0, 200);
    child->closeInput();
    ASSERT_EQ(child->wait(20'000), 0);
    const std::string err = child->err();
    const std::vector<std::string> complaints = linesOf(err);
    // One complaint for the long line and one for the line with escapes; the save between them
    // adds none.
    ASSERT_EQ(complaints.size(), 2u) << err.substr(0, 200);
    EXPECT_LT(complaints[0].size(), 4'096u + 200u) << "the long line is shown by its beginning";
    EXPECT_EQ(complaints[1].find("\x1B"), std::string::npos) << complaints[1];
    EXPECT_EQ(complaints[1].find('\x07'), std::string::npos) << complaints[1];
    EXPECT_NE(complaints[1].find("?]0;title??[31mred"), std::string::npos) << complaints[1];
}

// The first moments of the process: a SIGUSR1 as soon as the program runs
// its own code is a save request, not the end.
TEST_F(ReplayCommand, ASaveSignalAtTheStartIsARequest) {
    auto child = replay({"--no-sound"});
    // The first thing main does is to hold SIGUSR1 back; the signal follows
    // at once, long before the buffer has started.
    const std::string status = "/proc/" + std::to_string(child->pid()) + "/status";
    bool running = false;
    // Spins without sleeping to catch the mask as early as possible. A status that cannot be read
    // gives an empty text and just another round.
    for (int spins = 0; spins < 200'000 && !running; ++spins) {
        const std::string text = test::readFile(fromUtf8(status));
        const std::size_t at = text.find("SigBlk:\t");
        // The 8 characters of "SigBlk:\t" are followed by 16 hex digits, in which signal n is bit
        // n - 1: signal number 10 is 0x200. While it is blocked, SIGUSR1 stays pending instead of
        // ending the process by its default action.
        running = at != std::string::npos &&
                  (std::stoull(text.substr(at + 8, 16), nullptr, 16) >> (SIGUSR1 - 1) & 1) != 0;
    }
    ASSERT_TRUE(running);
    child->signal(SIGUSR1);
    const std::vector<std::string> lines = child->waitForLines(1, 20'000);
    EXPECT_EQ(lines.size(), 1u) << child->err();
    child->closeInput();
    EXPECT_EQ(child->wait(20'000), 0) << child->err();
}

TEST_F(ReplayCommand, AClosedOutputIsNothingToPrint) {
    // The command's own exit code comes last on standard error.
    auto child = replay({"--no-sound"}, {"sh", "-c", "{ \"$@\"; echo $? >&2; } | true", "sh"});
    child->send("save\n");
    std::vector<std::string> saved;
    // No path can come through the closed output, so the saved file is looked for in the folder
    // itself.
    for (int waited = 0; waited < 20'000 && saved.empty(); waited += 20) {
        sleepMs(20);
        std::error_code error;
        for (const auto& item : fs::recursive_directory_iterator(folder, error)) {
            if (item.path().extension() == ".avi") {
                saved.push_back(item.path().string());
            }
        }
    }
    ASSERT_EQ(saved.size(), 1u) << child->err();
    child->closeInput();
    // This is the exit code of true, the last program of the pipeline; the command's own is the
    // "0" on standard error.
    EXPECT_EQ(child->wait(20'000), 0);
    EXPECT_EQ(child->err(), "0\n");
    EXPECT_TRUE(verifySaved(fromNativeBytes(saved[0])));
}

TEST_F(ReplayCommand, WrongOptionsShowTheUsage) {
    struct Case {
        std::vector<std::string> options;
        std::string reason;
    };
    const Case cases[] = {
        {{"--monitor"}, "После --monitor нужен номер экрана: 0 — основной."},
        {{"--monitor", "x"}, "После --monitor нужен номер экрана: 0 — основной."},
        {{"--monitor", "7"}, "Нет экрана с номером 7: экранов 1, номера с 0."},
        {{"--quality", "3"}, "Неизвестный параметр команды replay: --quality"},
        {{"--folder"}, "После --folder нужна папка для записей."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // Built without replay(), which would put a valid --folder before the options of the case.
        auto child = std::make_unique<ReplayChild>(
            c.options, std::map<std::string, std::optional<std::string>>{
                           {"DISPLAY", screen->name()}, {"TMPDIR", tmp}});
        child->closeInput();
        // 2 tells wrong usage from a failure while running, which ends with 1.
        EXPECT_EQ(child->wait(20'000), 2);
        const std::string err = child->err();
        // The added 1 takes in the line feed, so the reason has to be the whole first line, with
        // the usage after it.
        EXPECT_EQ(err.substr(0, c.reason.size() + 1), c.reason + "\n");
        EXPECT_NE(err.find("replay [ПАРАМЕТРЫ]"), std::string::npos);
    }
}

}  // namespace
}  // namespace zelk
