#pragma once

#include <errno.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "engine/unique_resource.h"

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

}  // namespace zelk
