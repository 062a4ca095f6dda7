#pragma once

#include <errno.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "base/unique_resource.h"

namespace zelk {

// A POSIX file descriptor; closing keeps the caller's errno.
struct FdTraits {
    using Handle = int;
    static int invalid() noexcept { return -1; }
    static bool valid(int fd) noexcept { return fd >= 0; }
    static void close(int fd) noexcept {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
};

using UniqueFd = UniqueResource<FdTraits>;

// Reads exactly size bytes at offset, across short reads and interruptions;
// false on an error or at the end of the file.
inline bool readFullyAt(int fd, std::uint64_t offset, void* buffer, std::size_t size) {
    auto* bytes = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t got = ::pread(fd, bytes, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

// Writes exactly size bytes at offset, across short writes and interruptions;
// false on an error. The descriptor's own offset stays where it was.
inline bool writeFullyAt(int fd, std::uint64_t offset, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t done = ::pwrite(fd, bytes, size, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            return false;
        }
        bytes += done;
        size -= static_cast<std::size_t>(done);
        offset += static_cast<std::uint64_t>(done);
    }
    return true;
}

}  // namespace zelk
