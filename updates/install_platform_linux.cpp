/*
 * Carries out the install steps' file and process operations with POSIX calls, reporting failure
 * through the return value: false, null or an empty path. Paths arrive as wide strings and become
 * UTF-8 for the system calls. Writing creates a new file and flushes it; comparing reads a file
 * back against expected bytes and hands over its open descriptor. That descriptor then lives as
 * long as the returned HeldFile, since the shared install object keeps no fields of its own.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "base/text.h"
#include "base/unique_fd_linux.h"
#include "updates/install.h"

extern char** environ;

namespace updates {

namespace {

constexpr std::size_t kReadPiece = 32'768;

class LinuxHeldFile final : public HeldFile {
public:
    explicit LinuxHeldFile(zelk::UniqueFd fd) : fd_(std::move(fd)) {}

private:
    zelk::UniqueFd fd_;
};

// write may take only part of the buffer: if it accepts 6 of 10 bytes, the next call starts at
// offset 6 with 4 left. An interrupted call is repeated from the same offset, and empty input
// succeeds without a call.
bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

class LinuxInstall final : public InstallPlatform {
public:
    std::wstring executablePath() override {
        std::vector<char> buffer(4096);
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        // readlink adds no terminator and truncates silently, so a result of 4096 may be
        // incomplete and is refused.
        if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) {
            return {};
        }
        return zelk::fromUtf8(std::string_view(buffer.data(), static_cast<std::size_t>(length)));
    }

    std::uint32_t processId() override { return static_cast<std::uint32_t>(::getpid()); }

    bool writeNewFile(const std::wstring& path, const std::string& bytes) override {
        const std::string name = zelk::toUtf8(path);
        // O_EXCL makes an existing name fail here, so the unlink below only follows a successful
        // creation.
        zelk::UniqueFd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755));
        if (!fd) {
            return false;
        }
        const bool written = writeAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
        // release gives up ownership first, so the descriptor is closed once and the result of
        // close still counts.
        const bool closed = ::close(fd.release()) == 0;
        if (written && closed) {
            return true;
        }
        ::unlink(name.c_str());
        return false;
    }

    // Linux keeps no record of where a file came from.
    bool writeZoneStream(const std::wstring&) override { return true; }

    bool moveFile(const std::wstring& from, const std::wstring& to) override {
        return zelk::platformFileSystem().moveNoReplace(from, to);
    }

    bool deleteFile(const std::wstring& path) override {
        return zelk::platformFileSystem().deleteFile(path);
    }

    std::unique_ptr<HeldFile> openAndCompare(const std::wstring& path,
                                             const std::string& expected) override {
        zelk::UniqueFd fd(::open(zelk::toUtf8(path).c_str(), O_RDONLY | O_CLOEXEC));
        struct stat info {};
        if (!fd || ::fstat(fd.get(), &info) != 0 ||
            static_cast<std::uint64_t>(info.st_size) != expected.size()) {
            return nullptr;
        }
        char piece[kReadPiece];
        // For 70,000 expected bytes the pieces are 32,768, 32,768 and 4,464.
        for (std::size_t at = 0; at < expected.size(); at += kReadPiece) {
            const std::size_t size = std::min(kReadPiece, expected.size() - at);
            if (!zelk::readFullyAt(fd.get(), at, piece, size) ||
                std::memcmp(piece, expected.data() + at, size) != 0) {
                return nullptr;
            }
        }
        return std::make_unique<LinuxHeldFile>(std::move(fd));
    }

    bool startProgram(const std::wstring& exe, const std::wstring&,
                      const std::wstring& folder) override {
        // argv needs writable characters, hence local strings; the command line parameter is
        // ignored in favour of this fixed flag.
        std::string program = zelk::toUtf8(exe);
        std::string flag = "--updated";
        char* argv[] = {program.data(), flag.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!folder.empty()) {
            posix_spawn_file_actions_addchdir_np(&actions, zelk::toUtf8(folder).c_str());
        }
        pid_t pid = 0;
        const bool started =
            posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        return started;
    }
};

}  // namespace

InstallPlatform& platformInstall() {
    static LinuxInstall install;
    return install;
}

}  // namespace updates
