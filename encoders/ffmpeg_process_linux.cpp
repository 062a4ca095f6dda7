#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/text.h"
#include "base/unique_fd_linux.h"
#include "encoders/ffmpeg_process.h"

extern char** environ;

namespace zelk {

struct FfmpegProcess::Handles {
    pid_t process = 0;
    UniqueFd pipeWrite;
};

namespace {

constexpr int kPipeBytes = 262'144;

// Moves a descriptor to 3 or above (keeping close-on-exec), so that placing
// the child's standard descriptors can never overwrite one still needed.
UniqueFd aboveStandard(int fd) {
    UniqueFd owned(fd);
    if (fd > STDERR_FILENO) {
        return owned;
    }
    return UniqueFd(fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
}

std::int64_t monotonicMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// Waits until the child has ended (without reaping it) for at most
// timeoutMilliseconds; true when it has.
bool waitForExit(pid_t pid, int timeoutMilliseconds) {
    std::int64_t deadline =
        monotonicMilliseconds() + (timeoutMilliseconds > 0 ? timeoutMilliseconds : 0);
    UniqueFd pidFd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    while (true) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
            return errno != EINTR;  // ECHILD: nothing left to wait for
        }
        if (info.si_pid == pid) {
            return true;
        }
        std::int64_t left = deadline - monotonicMilliseconds();
        if (left <= 0) {
            return false;
        }
        if (pidFd) {
            pollfd entry{pidFd.get(), POLLIN, 0};
            poll(&entry, 1, static_cast<int>(left));
        } else {
            // Kernels before 5.3 have no process descriptors: look again soon.
            timespec pause{0, (left < 5 ? left : 5) * 1'000'000};
            nanosleep(&pause, nullptr);
        }
    }
}

// Reaps the child; its exit code, or 1 when it was killed by a signal or
// could not be reaped.
int reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return 1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// Closes every descriptor from `from` up, except keep.
void closeFrom(int from, int keep) {
    const auto closeRange = [](unsigned first, unsigned last) {
        if (first > last) {
            return;
        }
        if (syscall(SYS_close_range, first, last, 0) != 0) {
            // Kernels before 5.9: one by one, as far as descriptors go here.
            for (unsigned fd = first; fd <= last && fd < 65'536; ++fd) {
                close(static_cast<int>(fd));
            }
        }
    };
    closeRange(static_cast<unsigned>(from), static_cast<unsigned>(keep) - 1);
    closeRange(static_cast<unsigned>(keep) + 1, ~0u);
}

// The child between fork and exec: only async-signal-safe calls. It dies with
// the thread that started it (PR_SET_PDEATHSIG), so that a killed recorder
// or export never leaves ffmpeg running; if that thread is already gone by
// the time the child runs, the parent process id tells, and it ends at once.
[[noreturn]] void runChild(pid_t parent, int input, int output, int errorReport, const char* path,
                           char* const* argv) {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) {
        _exit(127);
    }
    // Its own process group keeps a Ctrl+C in the terminal from cutting the
    // MP4 short (the recorder ends it by closing the input); the signal state
    // is reset so that a blocked or ignored SIGPIPE of ours is not inherited.
    setpgid(0, 0);
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    for (int number : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGUSR1}) {
        sigaction(number, &defaults, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (dup2(input, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0 ||
        dup2(output, STDERR_FILENO) < 0) {
        const int error = errno;
        [[maybe_unused]] ssize_t written = write(errorReport, &error, sizeof(error));
        _exit(127);
    }
    // Every descriptor above the standard three is closed in the child,
    // including those other libraries opened without close-on-exec; the
    // report pipe closes on exec by itself.
    closeFrom(STDERR_FILENO + 1, errorReport);
    execve(path, argv, environ);
    const int error = errno;
    [[maybe_unused]] ssize_t written = write(errorReport, &error, sizeof(error));
    _exit(127);
}

// Starts path with argv, its standard input on input and its output and
// error on output; the process id, or 0 when it could not be started (a
// missing or non-executable program included).
pid_t spawnChild(const std::string& path, std::vector<char*>& argv, int input, int output) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        return 0;
    }
    UniqueFd reportRead(report[0]);
    UniqueFd reportWrite = aboveStandard(report[1]);
    if (!reportWrite) {
        return 0;
    }
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        return 0;
    }
    if (child == 0) {
        runChild(parent, input, output, reportWrite.get(), path.c_str(), argv.data());
    }
    reportWrite.reset();
    // The report pipe closes on a successful exec; a failed one sends errno.
    int error = 0;
    ssize_t got;
    while ((got = read(reportRead.get(), &error, sizeof(error))) < 0 && errno == EINTR) {
    }
    if (got > 0) {
        reap(child);
        return 0;
    }
    return child;
}

}  // namespace

PipeVideoEncoder nvencTestEncoder() {
    const char* value = std::getenv("ZELK_TEST_NVENC_AS_X264");
    return value && std::strcmp(value, "1") == 0 ? PipeVideoEncoder::X264 : PipeVideoEncoder::Nvenc;
}

FfmpegProcess::FfmpegProcess() : handles_(std::make_unique<Handles>()) {}

FfmpegProcess::~FfmpegProcess() {
    if (handles_->process != 0 || handles_->pipeWrite) {
        FfmpegProcess::stop(3000);
    }
}

bool FfmpegProcess::running() const {
    return handles_->process != 0;
}

bool FfmpegProcess::exited(int timeoutMilliseconds) {
    return handles_->process == 0 || waitForExit(handles_->process, timeoutMilliseconds);
}

bool FfmpegProcess::launch(const std::wstring& exe, const std::vector<std::wstring>& arguments) {
    if (handles_->process != 0) {
        return false;
    }
    handles_->pipeWrite.reset();

    // Both ends close on exec: the child gets the read end only through the
    // dup2 below, and no other child started meanwhile can hold the write end
    // open (ffmpeg would then never see the end of its input).
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return false;
    }
    UniqueFd readEnd = aboveStandard(ends[0]);
    handles_->pipeWrite = aboveStandard(ends[1]);
    if (!readEnd || !handles_->pipeWrite) {
        return false;
    }
    // The 64 KiB default would make every frame block the recording thread;
    // a lower system limit (pipe-max-size) just leaves the default.
    fcntl(handles_->pipeWrite.get(), F_SETPIPE_SZ, kPipeBytes);
    // Our end does not block, so that write can bound its wait with poll;
    // ffmpeg's end is a description of its own and stays blocking.
    const int flags = fcntl(handles_->pipeWrite.get(), F_GETFL);
    if (flags < 0 || fcntl(handles_->pipeWrite.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
        return false;
    }

    UniqueFd nullDevice = aboveStandard(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (!nullDevice) {
        return false;
    }

    // An argument vector, never a shell: no path or option can be split or
    // reinterpreted on its way to ffmpeg.
    std::vector<std::string> words;
    words.push_back(toUtf8(exe));
    for (const std::wstring& argument : ffmpegCommonArguments()) {
        words.push_back(toUtf8(argument));
    }
    for (const std::wstring& argument : arguments) {
        words.push_back(toUtf8(argument));
    }
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    const pid_t child = spawnChild(words[0], argv, readEnd.get(), nullDevice.get());
    if (child == 0) {
        return false;
    }
    handles_->process = child;
    return true;
}

bool FfmpegProcess::write(const void* data, std::size_t size) {
    if (!handles_->pipeWrite) {
        return false;
    }
    // A reader that has gone raises SIGPIPE, which would end the recorder.
    // Block it on this thread for the write and take back a signal the write
    // raised, so that EPIPE is reported as a failed write instead.
    sigset_t pipeSignal;
    sigset_t previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);

    const char* bytes = static_cast<const char*>(data);
    std::size_t left = size;
    bool broken = false;
    bool stalled = false;
    std::int64_t deadline = monotonicMilliseconds() + stallMilliseconds_;
    while (left > 0) {
        ssize_t written = ::write(handles_->pipeWrite.get(), bytes, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                broken = errno == EPIPE;
                break;
            }
            // The pipe is full: wait for ffmpeg to read, but only so long.
            const std::int64_t waitLeft = deadline - monotonicMilliseconds();
            if (waitLeft <= 0) {
                stalled = true;
                break;
            }
            pollfd entry{handles_->pipeWrite.get(), POLLOUT, 0};
            poll(&entry, 1, static_cast<int>(waitLeft));
            continue;
        }
        bytes += written;
        left -= static_cast<std::size_t>(written);
        deadline = monotonicMilliseconds() + stallMilliseconds_;
    }
    if (stalled && handles_->process != 0) {
        // A hung encoder: end it now; stop reaps it. The write end goes too,
        // so nothing more is fed to a process that is gone.
        kill(handles_->process, SIGKILL);
        handles_->pipeWrite.reset();
    }

    if (broken && !alreadyPending) {
        timespec noWait{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &noWait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return left == 0;
}

bool FfmpegProcess::stop(int timeoutMilliseconds) {
    handles_->pipeWrite.reset();
    pid_t child = handles_->process;
    if (child == 0) {
        return false;
    }
    handles_->process = 0;
    if (!waitForExit(child, timeoutMilliseconds)) {
        kill(child, SIGKILL);
        reap(child);
        return false;
    }
    return reap(child) == 0;
}

}  // namespace zelk
