/*
 * Move-only owner of a Windows handle that treats both null and INVALID_HANDLE_VALUE as empty,
 * since CreateFileW reports failure with the latter and many other calls with null.
 */
#pragma once

#include <windows.h>

#include <utility>

namespace zelk {

// Owns a kernel handle from CreateFileW and friends; closing keeps the
// caller's GetLastError intact.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.handle_, nullptr));
        }
        return *this;
    }
    ~UniqueHandle() { reset(); }

    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    // The caller must close the returned handle from here on.
    HANDLE release() { return std::exchange(handle_, nullptr); }
    // Closes the old handle before taking the new one, so never pass the handle already owned: it
    // would be stored closed.
    void reset(HANDLE handle = nullptr) {
        if (*this) {
            DWORD error = GetLastError();
            CloseHandle(handle_);
            SetLastError(error);
        }
        handle_ = handle;
    }

private:
    HANDLE handle_ = nullptr;
};

}  // namespace zelk
