/*
 * Finds this process's segment files through the links in /proc/self/fd, and redirects TMPDIR for
 * as long as a ScopedTempFolder lives. Counting the files and altering a byte start from the same
 * search, which compares each link's target with the folder's canonical path. The links are needed
 * because an unnamed file cannot be found by listing the folder.
 */
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/text.h"
#include "base/unique_fd_linux.h"
#include "tests/replay/segment_probe.h"

namespace zelk::test {

namespace {

// "/proc/self/fd/N" of every descriptor whose file lies in folder.
std::vector<std::string> descriptorsIn(const std::wstring& folder) {
    // The links name the canonical path.
    char* canonical = ::realpath(toUtf8(folder).c_str(), nullptr);
    // realpath gives null for a folder that does not exist; the spelling passed in is used then,
    // and free accepts the null. The closing slash keeps /tmp/ab from matching /tmp/a.
    const std::string prefix =
        (canonical != nullptr ? std::string(canonical) : toUtf8(folder)) + "/";
    std::free(canonical);
    std::vector<std::string> found;
    DIR* listing = ::opendir("/proc/self/fd");
    if (listing == nullptr) {
        return found;
    }
    while (dirent* item = ::readdir(listing)) {
        if (item->d_name[0] == '.') {
            continue;
        }
        const std::string link = std::string("/proc/self/fd/") + item->d_name;
        char target[4096];
        ssize_t length = ::readlink(link.c_str(), target, sizeof(target) - 1);
        // A descriptor may be gone by now or lead to something other than a file; a failed
        // readlink or a foreign target is passed over.
        if (length > 0 &&
            std::string(target, static_cast<std::size_t>(length)).rfind(prefix, 0) == 0) {
            found.push_back(link);
        }
    }
    ::closedir(listing);
    return found;
}

}  // namespace

ScopedTempFolder::ScopedTempFolder(const std::wstring& folder) {
    if (const char* value = std::getenv("TMPDIR")) {
        // The flag tells a variable that was set but empty from one that was not set, which the
        // destructor must remove again.
        hadValue_ = true;
        previous_ = fromUtf8(value);
    }
    ::setenv("TMPDIR", toUtf8(folder).c_str(), 1);
}

ScopedTempFolder::~ScopedTempFolder() {
    if (hadValue_) {
        ::setenv("TMPDIR", toUtf8(previous_).c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
}

int liveSegmentFiles(const std::wstring& folder) {
    return static_cast<int>(descriptorsIn(folder).size());
}

bool alterSegmentByte(const std::wstring& folder, ReplayStore::Segment&, std::uint64_t offset) {
    const std::vector<std::string> open = descriptorsIn(folder);
    // The segment argument is not consulted, so the file is identified only by being the sole one
    // open in the folder. With none or several the function changes nothing and returns false.
    if (open.size() != 1) {
        return false;
    }
    // A new open of the magic link reaches the file itself, even unnamed.
    UniqueFd fd(::open(open[0].c_str(), O_RDWR | O_CLOEXEC));
    unsigned char byte = 0;
    if (!fd || ::pread(fd.get(), &byte, 1, static_cast<off_t>(offset)) != 1) {
        return false;
    }
    // Inverting changes the byte whatever it was: 0x00 becomes 0xFF and 0x41 becomes 0xBE.
    byte = static_cast<unsigned char>(~byte);
    return ::pwrite(fd.get(), &byte, 1, static_cast<off_t>(offset)) == 1;
}

}  // namespace zelk::test
