/*
 * Opens an existing file on Windows for reads at explicit offsets; the returned ReadOnlyFile owns
 * the handle and closes it when destroyed.
 */
#include <windows.h>

#include "engine/unique_handle_win32.h"
#include "library/avi_thumbnail.h"

namespace zelk {

namespace {

class Win32ReadOnlyFile final : public ReadOnlyFile {
public:
    explicit Win32ReadOnlyFile(UniqueHandle file) : file_(std::move(file)) {}

    bool readAt(std::uint64_t offset, void* buffer, std::size_t size) override {
        auto* bytes = static_cast<char*>(buffer);
        while (size > 0) {
            OVERLAPPED at{};
            // The position travels in two 32-bit halves: offset 0x100000010 gives Offset 0x10 and
            // OffsetHigh 1.
            at.Offset = static_cast<DWORD>(offset);
            at.OffsetHigh = static_cast<DWORD>(offset >> 32);
            // ReadFile takes a 32-bit count, so a large request goes in pieces of at most 256 MiB:
            // 600 MiB is asked for as 256, 256 and 88.
            const DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
            DWORD got = 0;
            // Zero bytes means the end of the file, so a range running past it fails as a whole,
            // even though buffer may already be partly filled.
            if (!ReadFile(file_.get(), bytes, chunk, &got, &at) || got == 0) {
                return false;
            }
            bytes += got;
            size -= got;
            offset += got;
        }
        return true;
    }

    bool size(std::uint64_t& bytes) override {
        LARGE_INTEGER value;
        if (!GetFileSizeEx(file_.get(), &value)) {
            return false;
        }
        bytes = static_cast<std::uint64_t>(value.QuadPart);
        return true;
    }

private:
    UniqueHandle file_;
};

}  // namespace

std::unique_ptr<ReadOnlyFile> openReadOnly(const std::wstring& path) {
    // Shared with everyone: a recording being played or written stays readable.
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return nullptr;
    }
    return std::make_unique<Win32ReadOnlyFile>(std::move(file));
}

}  // namespace zelk
