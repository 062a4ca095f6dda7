#include <fcntl.h>
#include <sys/stat.h>

#include "base/text.h"
#include "base/unique_fd_linux.h"
#include "updates/small_file.h"

namespace updates {

// O_NONBLOCK: the open of a FIFO would otherwise wait for a writer; the
// regular-file test then refuses it.
bool readSmallFile(const std::wstring& path, std::size_t maximum, std::string& out) {
    zelk::UniqueFd fd(::open(zelk::toUtf8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) > maximum) {
        return false;
    }
    out.resize(static_cast<std::size_t>(info.st_size));
    return zelk::readFullyAt(fd.get(), 0, out.data(), out.size());
}

}  // namespace updates
