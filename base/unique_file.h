#pragma once

#include <cerrno>
#include <cstdio>

#include "base/unique_resource.h"

namespace zelk {

// A buffered file stream of the runtime library; closing from the owner keeps
// the caller's errno (a close whose result matters goes through release and
// std::fclose).
struct StdioFileTraits {
    using Handle = std::FILE*;
    static Handle invalid() noexcept { return nullptr; }
    static bool valid(Handle file) noexcept { return file != nullptr; }
    static void close(Handle file) noexcept {
        const int error = errno;
        std::fclose(file);
        errno = error;
    }
};

using UniqueFile = UniqueResource<StdioFileTraits>;

}  // namespace zelk
