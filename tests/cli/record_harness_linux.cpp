/*
 * Runs the helper processes that tests need and turns their output into values. Child is the base:
 * it spawns a program with an adjusted environment and keeps its output in files. VirtualScreen
 * holds an Xvfb server and a connection to it, and PrivateSound holds a PulseAudio server and a
 * tone player; their constructors return early on failure, so callers must ask ready() first. The
 * probing and decoding functions run ffprobe or ffmpeg with a time limit and report failure as an
 * empty, negative or false result.
 */
#include "tests/cli/record_harness_linux.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "base/text.h"

extern char** environ;

namespace zelk::test {

namespace {

// Copies this process's variables except those named in changes, then appends the ones that have a
// value. A replaced variable therefore appears once, and one mapped to std::nullopt is simply left
// out.
std::vector<std::string> environmentWith(
    const std::map<std::string, std::optional<std::string>>& changes) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string key = text.substr(0, text.find('='));
        if (changes.find(key) == changes.end()) {
            result.push_back(text);
        }
    }
    for (const auto& [key, value] : changes) {
        if (value) {
            result.push_back(key + "=" + *value);
        }
    }
    return result;
}

// The pointers lead into the caller's strings, which must stay alive and unchanged while the
// result is used. The closing null marks the end of the list for the spawn call.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) {
        out.push_back(s.data());
    }
    out.push_back(nullptr);
    return out;
}

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

// args must hold at least the program name, which is looked up through PATH. If the spawn fails,
// pid_ stays -1: started() is false and wait() returns -1 at once.
Child::Child(const std::vector<std::string>& args,
             const std::map<std::string, std::optional<std::string>>& env) {
    std::vector<std::string> argStrings = args;
    std::vector<std::string> envStrings = environmentWith(env);
    std::vector<char*> argv = pointers(argStrings);
    std::vector<char*> envp = pointers(envStrings);
    const std::string outPath = toUtf8(folder_.file(L"out"));
    const std::string errPath = toUtf8(folder_.file(L"err"));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Files rather than pipes: a child with much to say cannot block on a full pipe while the test
    // just waits for its exit.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        pid_ = pid;
    }
    posix_spawn_file_actions_destroy(&actions);
}

Child::~Child() {
    if (pid_ > 0 && status_ < 0) {
        ::kill(pid_, SIGKILL);
        // Reaping after the kill leaves no zombie, and folder_ is destroyed only after this body,
        // when the child no longer writes there.
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

void Child::signal(int number) {
    // Once the child is reaped its pid may belong to another process, so nothing is sent after
    // status_ is set.
    if (pid_ > 0 && status_ < 0) {
        ::kill(pid_, number);
    }
}

// Polls every 10 ms and keeps the result in status_, so later calls return it at once. A timeout
// leaves the child running, and it can be waited for again; a limit of 0 still checks once.
int Child::wait(int timeoutMs) {
    if (pid_ <= 0) {
        return -1;
    }
    for (int waited = 0; status_ < 0; waited += 10) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // An exit with 2 gives 2; an end by SIGKILL, signal 9, gives 137.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (waited >= timeoutMs) {
            return -1;
        }
        sleepMs(10);
    }
    return status_;
}

std::string Child::out() const {
    return readFile(folder_.file(L"out"));
}
std::string Child::err() const {
    return readFile(folder_.file(L"err"));
}

VirtualScreen::VirtualScreen() {
    // Xvfb picks a free display number itself and writes it to the pipe.
    int fds[2];
    if (::pipe(fds) != 0) {
        return;
    }
    // exec replaces the shell with Xvfb, so signals sent to this child reach the server itself.
    // The pipe's write end is inherited under the same number, which the command line passes on.
    server_ = std::make_unique<Child>(
        std::vector<std::string>{"sh", "-c",
                                 "exec Xvfb -displayfd " + std::to_string(fds[1]) +
                                     " -screen 0 1920x1080x24 -nolisten tcp -noreset 2>/dev/null"});
    ::close(fds[1]);
    std::string number;
    char c = 0;
    // The parent's write end is already closed, so if the server dies without writing, read
    // returns 0 and the loop ends.
    while (::read(fds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    ::close(fds[0]);
    if (number.empty()) {
        return;
    }
    name_ = ":" + number;
    Display* display = nullptr;
    for (int attempt = 0; attempt < 100 && !display; ++attempt) {
        display = XOpenDisplay(name_.c_str());
        if (!display) {
            sleepMs(20);
        }
    }
    if (!display) {
        return;
    }
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const Pixmap pattern = XCreatePixmap(display, root, 1920, 1080, DefaultDepth(display, screen));
    GC gc = XCreateGC(display, pattern, 0, nullptr);
    const unsigned long colours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
        XSetForeground(display, gc, colours[quadrant]);
        // The remainder picks the column and the quotient the row: quadrant 2 starts at (0, 540)
        // and is blue. expectedColour() must follow the same layout.
        XFillRectangle(display, pattern, gc, (quadrant % 2) * 960, (quadrant / 2) * 540, 960, 540);
    }
    XFreeGC(display, gc);
    // The server keeps the background for the window, so the pixmap can be freed right after;
    // clearing the window paints it.
    XSetWindowBackgroundPixmap(display, root, pattern);
    XFreePixmap(display, pattern);
    XClearWindow(display, root);
    // Waits until the server has handled the drawing, so the picture is there before ready() turns
    // true.
    XSync(display, False);
    display_ = display;
}

// The connection closes before the server stops, because Xlib by default exits the process when it
// loses its server.
VirtualScreen::~VirtualScreen() {
    if (display_) {
        XCloseDisplay(static_cast<Display*>(display_));
    }
    if (server_) {
        server_->signal(SIGTERM);
        server_->wait(5000);
    }
}

void VirtualScreen::kill() {
    // This process's own connection goes first: it must not see the server die.
    if (display_) {
        XCloseDisplay(static_cast<Display*>(display_));
        // Makes ready() false and keeps the destructor from closing the connection twice.
        display_ = nullptr;
    }
    if (server_) {
        server_->signal(SIGKILL);
        server_->wait(5000);
    }
}

// Compares with half the frame's size, so it also fits scaled frames: in 1280 × 720 the point
// (640, 100) is right and top, hence green.
std::array<int, 3> VirtualScreen::expectedColour(int x, int y, int width, int height) {
    const bool right = x >= width / 2;
    const bool bottom = y >= height / 2;
    if (!bottom) {
        return right ? std::array<int, 3>{0, 255, 0} : std::array<int, 3>{255, 0, 0};
    }
    return right ? std::array<int, 3>{255, 255, 255} : std::array<int, 3>{0, 0, 255};
}

PrivateSound::PrivateSound(int frequency) {
    const std::string dir = toUtf8(folder_.path());
    const std::string socket = dir + "/native";
    const std::string script = dir + "/default.pa";
    writeFile(folder_.file(L"default.pa"),
              "load-module module-native-protocol-unix socket=" + socket +
                  " auth-anonymous=1\n"
                  "load-module module-null-sink sink_name=zelk_test rate=48000\n"
                  "set-default-sink zelk_test\n"
                  "set-default-source zelk_test.monitor\n");
    server_ = "unix:" + socket;
    // A home and runtime folder of its own, and no inherited server or session address, keep this
    // daemon apart from the user's sound server.
    const std::map<std::string, std::optional<std::string>> env = {
        {"HOME", dir},
        {"XDG_RUNTIME_DIR", dir},
        {"PULSE_SERVER", std::nullopt},
        {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
        {"DISPLAY", std::nullopt}};
    // Without daemonizing, the server stays the direct child, so it can be signalled and waited
    // for.
    daemon_ = std::make_unique<Child>(
        std::vector<std::string>{"pulseaudio", "-n", "-F", script, "--daemonize=no",
                                 "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no"},
        env);
    bool up = false;
    for (int attempt = 0; attempt < 100 && !up; ++attempt) {
        // The socket exists some time after the spawn, so pactl is retried until the server
        // answers.
        Child probe({"pactl", "info"}, {{"PULSE_SERVER", server_}});
        up = probe.wait(5000) == 0;
        if (!up) {
            sleepMs(50);
        }
    }
    if (!up) {
        return;
    }
    tone_ = std::make_unique<Child>(
        std::vector<std::string>{
            "ffmpeg", "-nostdin", "-v", "error", "-re", "-f", "lavfi", "-i",
            "sine=frequency=" + std::to_string(frequency) + ":sample_rate=48000", "-ac", "2", "-f",
            "pulse", "zelk test tone"},
        std::map<std::string, std::optional<std::string>>{{"PULSE_SERVER", server_}});
    // The tone is flowing once the sink has an input.
    for (int attempt = 0; attempt < 100 && !ready_; ++attempt) {
        Child inputs({"pactl", "list", "short", "sink-inputs"}, {{"PULSE_SERVER", server_}});
        ready_ = inputs.wait(5000) == 0 && !inputs.out().empty();
        if (!ready_) {
            sleepMs(50);
        }
    }
}

// Records 0.2 s at a time; digital silence is all zero bytes, so any other byte counts as sound.
// The limit is checked between recordings, so a call can overrun it, and a failed recording
// returns false at once.
bool PrivateSound::waitUntilAudible(int timeoutMs) {
    TempFolder folder;
    const std::string out = toUtf8(folder.file(L"monitor.pcm"));
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(timeoutMs)) {
        Child listen({"ffmpeg", "-nostdin", "-v", "error", "-f", "pulse", "-i", "zelk_test.monitor",
                      "-t", "0.2", "-f", "s16le", "-y", out},
                     {{"PULSE_SERVER", server_}});
        if (listen.wait(10'000) != 0) {
            return false;
        }
        const std::string samples = readFile(fromUtf8(out));
        if (samples.find_first_not_of('\0') != std::string::npos) {
            return true;
        }
    }
    return false;
}

void PrivateSound::kill() {
    // Ends the player first, through Child's destructor, while its server is still there.
    tone_.reset();
    if (daemon_) {
        daemon_->signal(SIGKILL);
        daemon_->wait(5000);
    }
}

PrivateSound::~PrivateSound() {
    tone_.reset();
    if (daemon_) {
        // Asks the server to end; if it has not done so after 5 s, destroying daemon_ kills it.
        daemon_->signal(SIGTERM);
        daemon_->wait(5000);
    }
}

std::map<std::string, std::string> probeStream(const std::string& path, const std::string& selector,
                                               bool countFrames) {
    std::vector<std::string> args = {"ffprobe", "-v", "error", "-select_streams", selector};
    if (countFrames) {
        args.push_back("-count_frames");
    }
    for (const char* arg : {"-show_streams", "-of", "default=noprint_wrappers=1", path.c_str()}) {
        args.push_back(arg);
    }
    Child probe(args);
    std::map<std::string, std::string> fields;
    if (probe.wait(60'000) != 0) {
        return fields;
    }
    std::istringstream lines(probe.out());
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        // Splits at the first equals sign, so a value may contain more of them. A repeated key
        // keeps its last value, so the selector should match a single stream.
        fields[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return fields;
}

std::string decodeFrame(const std::string& path, int index, int width, int height) {
    TempFolder folder;
    const std::string out = toUtf8(folder.file(L"frame.rgb"));
    // The comma is escaped because a bare one separates filters: index 5 becomes select=eq(n\,5).
    // No shell is involved, so one backslash is enough.
    Child ffmpeg({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-vf",
                  "select=eq(n\\," + std::to_string(index) + ")", "-frames:v", "1", "-f",
                  "rawvideo", "-pix_fmt", "rgb24", "-y", out});
    if (ffmpeg.wait(60'000) != 0) {
        return {};
    }
    std::string pixels = readFile(fromUtf8(out));
    // A frame of 1920 × 1080 must give 6220800 bytes; any other size, such as no output for an
    // index past the end, returns an empty string.
    return pixels.size() == static_cast<std::size_t>(width) * height * 3 ? pixels : std::string();
}

long long decodedAudioFrames(const std::string& path) {
    TempFolder folder;
    const std::string out = toUtf8(folder.file(L"sound.pcm"));
    Child ffmpeg({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-vn", "-f", "s16le", "-ac", "2",
                  "-ar", "48000", "-y", out});
    if (ffmpeg.wait(60'000) != 0) {
        return -1;
    }
    // A sample frame is two channels of two bytes, so one second is 192000 bytes and gives 48000.
    return static_cast<long long>(readFile(fromUtf8(out)).size() / 4);
}

bool decodesCleanly(const std::string& path, std::string& errors) {
    Child ffmpeg({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "null", "-"});
    const int code = ffmpeg.wait(120'000);
    errors = ffmpeg.err();
    // ffmpeg can end with 0 although it reported damaged data, so its error output must be empty
    // as well.
    return code == 0 && errors.empty();
}

double maxVolume(const std::string& path) {
    // No "-v error" here: volumedetect reports at the info level, which that option would hide.
    Child ffmpeg(
        {"ffmpeg", "-nostdin", "-i", path, "-vn", "-af", "volumedetect", "-f", "null", "-"});
    if (ffmpeg.wait(60'000) != 0) {
        return -1000;
    }
    const std::string err = ffmpeg.err();
    const std::size_t at = err.find("max_volume:");
    // Skips the 11 characters of the label; atof then passes over the space and stops before the
    // unit, so "max_volume: -3.0 dB" gives -3. The value -1000 stands for no result.
    return at == std::string::npos ? -1000 : std::atof(err.c_str() + at + 11);
}

bool haveProgram(const char* name) {
    // The name goes into the shell command unquoted, so it must be a plain program name.
    Child which({"sh", "-c", std::string("command -v ") + name + " >/dev/null"});
    return which.wait(10'000) == 0;
}

std::string windowsBuild() {
    if (const char* dir = std::getenv("ZELK_WINDOWS_BUILD_DIR"); dir && *dir) {
        return dir;
    }
    // parent_path() drops the last component, so /b/linux leads to /b/windows; a trailing slash
    // would make it drop nothing but that slash.
    return (std::filesystem::path(ZELK_BINARY_DIR).parent_path() / "windows").string();
}

// Needs an absolute path: /tmp/a becomes Z:\tmp\a.
std::string wineFolderPath(const std::wstring& folder) {
    std::string path = "Z:" + toUtf8(folder);
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

}  // namespace zelk::test
