/*
 * Stores the log files in a folder of the user's state directory through plain POSIX calls.
 * diagnosticsLogFolder picks the path from the environment, openLogFolder wraps it, and nothing
 * touches the disk until a file is used; the folders are made by the first append that cannot open
 * its file. Names come in and go out as wide strings and are turned into bytes for the system
 * calls. Failures come back as false, 0 or an empty result.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>

#include "base/diagnostics_log.h"
#include "base/text.h"
#include "base/unique_fd_linux.h"

namespace zelk {

namespace {

// Makes every missing folder of an absolute path, private to the user.
bool makeFolders(const std::string& path) {
    // Starts at 1 to step over the leading slash: "/a/b" makes "/a", then "/a/b". A folder that
    // exists already is no failure, so several processes may do this at once.
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at == path.size() || path[at] == '/') {
            const std::string part = path.substr(0, at);
            if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
                return false;
            }
        }
    }
    return true;
}

class LinuxLogFolder final : public LogFolder {
public:
    explicit LinuxLogFolder(std::string path) : path_(std::move(path)) {}

    bool append(const std::wstring& name, std::string_view bytes) override {
        UniqueFd fd(::open(file(name).c_str(),
                           O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        // The folders are made only after a failed open, which spares the usual append the mkdir
        // calls. There is one retry.
        if (!fd) {
            if (!makeFolders(path_)) {
                return false;
            }
            fd = UniqueFd(::open(file(name).c_str(),
                                 O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        }
        // One write per line: lines of processes that share the file never mix.
        return fd &&
               ::write(fd.get(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

    std::uint64_t size(const std::wstring& name) override {
        // A missing file counts as 0 bytes, so the first line of a day passes the size limit's
        // test.
        struct stat info {};
        return ::stat(file(name).c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size)
                                                      : 0;
    }

    std::vector<std::wstring> names() override {
        std::vector<std::wstring> found;
        DIR* dir = ::opendir(path_.c_str());
        // Before the first append there is no folder yet; that is an empty list.
        if (!dir) {
            return found;
        }
        while (const dirent* entry = ::readdir(dir)) {
            // Folders and symbolic links are left out, so callers only see entries they can read
            // or unlink as files.
            if (entry->d_type == DT_REG) {
                found.push_back(fromNativeBytes(entry->d_name));
            }
        }
        ::closedir(dir);
        return found;
    }

    bool remove(const std::wstring& name) override { return ::unlink(file(name).c_str()) == 0; }

    std::string read(const std::wstring& name) override {
        std::string text;
        UniqueFd fd(::open(file(name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (!fd) {
            return text;
        }
        char buffer[65536];
        ssize_t got = 0;
        // Both the end of the file and a read error end the loop; what was read until then is
        // returned.
        while ((got = ::read(fd.get(), buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return text;
    }

private:
    std::string file(const std::wstring& name) const { return path_ + "/" + toUtf8(name); }

    std::string path_;
};

}  // namespace

std::wstring diagnosticsLogFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // Only an absolute path is taken. An empty or relative value falls through to HOME, so the log
    // never depends on the current directory.
    if (state && state[0] == '/') {
        return fromNativeBytes(state) + L"/zelk/logs";
    }
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') {
        return fromNativeBytes(home) + L"/.local/state/zelk/logs";
    }
    // With no usable variable the empty path makes openLogFolder return null, and the log stays
    // silent.
    return {};
}

std::wstring diagnosticsLogFolderForUsers() {
    return diagnosticsLogFolder();
}

std::unique_ptr<LogFolder> openLogFolder(const std::wstring& path) {
    if (path.empty()) {
        return nullptr;
    }
    return std::make_unique<LinuxLogFolder>(toUtf8(path));
}

std::uint32_t logProcessId() {
    return static_cast<std::uint32_t>(::getpid());
}

std::string platformDescription() {
    struct utsname name {};
    if (::uname(&name) != 0) {
        return "Linux";
    }
    return std::string(name.sysname) + " " + name.release + " " + name.machine;
}

}  // namespace zelk
