#pragma once

#include <windows.h>

#include <utility>

namespace zelk {

// Owners of GDI, user and other platform objects, each released with its own
// function.
template <typename Handle, typename Release>
class UniqueGdi {
public:
    UniqueGdi() = default;
    explicit UniqueGdi(Handle handle) : handle_(handle) {}
    UniqueGdi(const UniqueGdi&) = delete;
    UniqueGdi& operator=(const UniqueGdi&) = delete;
    UniqueGdi(UniqueGdi&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    UniqueGdi& operator=(UniqueGdi&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.handle_, nullptr));
        }
        return *this;
    }
    ~UniqueGdi() { reset(); }

    Handle get() const { return handle_; }
    // For a function that hands the object back through a pointer: the
    // object owned so far is released first.
    Handle* out() {
        reset();
        return &handle_;
    }
    explicit operator bool() const { return handle_ != nullptr; }
    void reset(Handle handle = nullptr) {
        if (handle_) {
            Release{}(handle_);
        }
        handle_ = handle;
    }

private:
    Handle handle_ = nullptr;
};

struct DeleteDcRelease {
    void operator()(HDC dc) const { DeleteDC(dc); }
};
struct DeleteObjectRelease {
    void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
struct DestroyIconRelease {
    void operator()(HICON icon) const { DestroyIcon(icon); }
};
struct ReleaseScreenDc {
    void operator()(HDC dc) const { ReleaseDC(nullptr, dc); }
};

using UniqueMemoryDc = UniqueGdi<HDC, DeleteDcRelease>;
using UniqueBitmap = UniqueGdi<HBITMAP, DeleteObjectRelease>;
using UniqueIcon = UniqueGdi<HICON, DestroyIconRelease>;
// The device context of the whole screen (GetDC of no window).
using UniqueScreenDc = UniqueGdi<HDC, ReleaseScreenDc>;

}  // namespace zelk
