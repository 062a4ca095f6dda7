/*
 * Asks for the size by path through stat, which follows links and needs no open descriptor.
 */
#include <sys/stat.h>

#include "base/file_size.h"
#include "base/text.h"

namespace zelk {

bool readFileSize(const std::wstring& path, std::uint64_t& bytes) {
    struct stat info {};
    if (::stat(toUtf8(path).c_str(), &info) != 0) {
        return false;
    }
    bytes = static_cast<std::uint64_t>(info.st_size);
    return true;
}

}  // namespace zelk
