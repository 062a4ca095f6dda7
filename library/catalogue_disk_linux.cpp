#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <memory>

#include "base/text.h"
#include "base/unique_fd_linux.h"
#include "library/catalogue_disk.h"
#include "library/name_order.h"

namespace zelk {

namespace {

constexpr std::int64_t kUnixEpochInFileTimeSeconds = 11644473600;

std::uint64_t toFileTime(const struct statx_timestamp& stamp) {
    const std::int64_t seconds = stamp.tv_sec + kUnixEpochInFileTimeSeconds;
    if (seconds < 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(seconds) * 10'000'000 + stamp.tv_nsec / 100;
}

// statx for the birth time; fstatat where the kernel or a sandbox has no
// statx (the last write then stands in for the creation).
bool statEntry(int dirFd, const char* name, struct statx& info) {
    static bool noStatx = false;
    if (!noStatx) {
        if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW,
                    STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &info) == 0) {
            return true;
        }
        if (errno != ENOSYS && errno != EPERM) {
            return false;
        }
        noStatx = true;
    }
    struct stat plain {};
    if (::fstatat(dirFd, name, &plain, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    info = {};
    info.stx_mask = STATX_TYPE | STATX_SIZE | STATX_MTIME;
    info.stx_mode = static_cast<std::uint16_t>(plain.st_mode);
    info.stx_size = static_cast<std::uint64_t>(plain.st_size);
    info.stx_mtime.tv_sec = plain.st_mtim.tv_sec;
    info.stx_mtime.tv_nsec = static_cast<std::uint32_t>(plain.st_mtim.tv_nsec);
    return true;
}

// One getdents64 call reads this many bytes of entries (a few hundred names).
constexpr std::size_t kListBufferBytes = 32 * 1024;

class LinuxCatalogueDisk final : public CatalogueDisk {
public:
    bool list(const std::wstring& folder, std::wstring_view namePrefix, bool details,
              const std::function<void(const DirectoryEntry&)>& visit) override {
        UniqueFd fd(::open(toUtf8(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd) {
            return false;
        }
        // The kernel's records straight from one buffer, and every name decoded
        // into the same string: a day folder of a large library costs no
        // allocation per file.
        const std::unique_ptr<char[]> buffer(new char[kListBufferBytes]);
        DirectoryEntry entry;
        for (;;) {
            const ssize_t got = ::getdents64(fd.get(), buffer.get(), kListBufferBytes);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;  // the end, or a failed read: the listing stops there
            }
            for (ssize_t at = 0; at < got;) {
                const auto* item = reinterpret_cast<const dirent64*>(buffer.get() + at);
                at += item->d_reclen;
                const std::string_view raw(item->d_name);
                if (raw == "." || raw == "..") {
                    continue;
                }
                // Bytes that are not UTF-8 are kept, so that the path given
                // back names the same file.
                assignNativeBytes(entry.name, raw);
                if (!startsWithIgnoringCase(entry.name, namePrefix)) {
                    continue;
                }
                unsigned char type = item->d_type;
                entry.size = entry.creationTime = entry.lastWriteTime = 0;
                if (details || type == DT_UNKNOWN) {
                    struct statx info {};
                    if (!statEntry(fd.get(), item->d_name, info)) {
                        continue;
                    }
                    type = S_ISDIR(info.stx_mode)   ? DT_DIR
                           : S_ISLNK(info.stx_mode) ? DT_LNK
                           : S_ISREG(info.stx_mode) ? DT_REG
                                                    : DT_UNKNOWN;
                    entry.size = info.stx_size;
                    entry.lastWriteTime = toFileTime(info.stx_mtime);
                    // File systems without a birth time: the last write stands in.
                    entry.creationTime = (info.stx_mask & STATX_BTIME) ? toFileTime(info.stx_btime)
                                                                       : entry.lastWriteTime;
                }
                entry.isDirectory = type == DT_DIR;
                entry.isReparsePoint = type == DT_LNK;
                visit(entry);
            }
        }
        return true;
    }

    bool toLocalTime(std::uint64_t fileTime, LocalTime& local) override {
        const auto seconds =
            static_cast<std::int64_t>(fileTime / 10'000'000) - kUnixEpochInFileTimeSeconds;
        const time_t stamp = static_cast<time_t>(seconds);
        tm parts{};
        if (!::localtime_r(&stamp, &parts)) {
            return false;
        }
        local = {
            static_cast<unsigned>(parts.tm_year + 1900), static_cast<unsigned>(parts.tm_mon + 1),
            static_cast<unsigned>(parts.tm_mday),        static_cast<unsigned>(parts.tm_hour),
            static_cast<unsigned>(parts.tm_min),         static_cast<unsigned>(parts.tm_sec)};
        return true;
    }

    LocalTime now() override { return localTimeNow(); }
};

}  // namespace

CatalogueDisk& platformCatalogueDisk() {
    static LinuxCatalogueDisk disk;
    return disk;
}

}  // namespace zelk
