#pragma once

#include <utility>

namespace zelk {

// Owns one platform object and releases it through its traits:
//
//   struct Traits {
//       using Handle = …;                      // the object's type
//       static Handle invalid() noexcept;      // the value that owns nothing
//       static bool valid(Handle) noexcept;    // whether a value is an object
//       static void close(Handle) noexcept;    // releases it
//   };
//
// close must leave the thread's last error (GetLastError, errno) as it found
// it: an owner that goes out of scope on a failure path must not replace the
// error the caller is about to read.
template <typename Traits>
class UniqueResource {
public:
    using Handle = typename Traits::Handle;

    UniqueResource() = default;
    explicit UniqueResource(Handle handle) noexcept : handle_(handle) {}
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;
    UniqueResource(UniqueResource&& other) noexcept : handle_(other.release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    ~UniqueResource() { reset(); }

    Handle get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return Traits::valid(handle_); }

    // Gives the object up without releasing it.
    Handle release() noexcept { return std::exchange(handle_, Traits::invalid()); }

    void reset(Handle handle = Traits::invalid()) noexcept {
        if (Traits::valid(handle_)) {
            Traits::close(handle_);
        }
        handle_ = handle;
    }

    // For a function that hands the object back through a pointer: the
    // object owned so far is released first.
    Handle* out() noexcept {
        reset();
        return &handle_;
    }

private:
    Handle handle_ = Traits::invalid();
};

// Traits for a pointer-like handle whose empty value is null, released by
// the function object Release (which keeps the last error itself).
template <typename H, typename Release>
struct NullableTraits {
    using Handle = H;
    static Handle invalid() noexcept { return nullptr; }
    static bool valid(Handle handle) noexcept { return handle != nullptr; }
    static void close(Handle handle) noexcept { Release{}(handle); }
};

}  // namespace zelk
