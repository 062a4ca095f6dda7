/*
 * Opens a file for positioned reads on Linux and returns it as a ReadOnlyFile that owns the
 * descriptor, so destroying the object closes the file.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include "engine/text.h"
#include "engine/unique_fd_linux.h"
#include "library/avi_thumbnail.h"

namespace zelk {

namespace {

class LinuxReadOnlyFile final : public ReadOnlyFile {
public:
    explicit LinuxReadOnlyFile(UniqueFd fd) : fd_(std::move(fd)) {}

    bool readAt(std::uint64_t offset, void* buffer, std::size_t size) override {
        return readFullyAt(fd_.get(), offset, buffer, size);
    }

    bool size(std::uint64_t& bytes) override {
        struct stat info {};
        // A directory can be opened with O_RDONLY too, so it is turned away here; on failure bytes
        // is left unwritten.
        if (::fstat(fd_.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
            return false;
        }
        bytes = static_cast<std::uint64_t>(info.st_size);
        return true;
    }

private:
    UniqueFd fd_;
};

}  // namespace

std::unique_ptr<ReadOnlyFile> openReadOnly(const std::wstring& path) {
    UniqueFd fd(::open(toUtf8(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        return nullptr;
    }
    return std::make_unique<LinuxReadOnlyFile>(std::move(fd));
}

}  // namespace zelk
