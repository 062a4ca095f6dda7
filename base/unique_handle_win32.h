#pragma once

#include <windows.h>

#include "base/unique_resource.h"

namespace zelk {

// A kernel handle from CreateFileW and friends; both null and
// INVALID_HANDLE_VALUE mean none. Closing keeps the caller's GetLastError.
struct KernelHandleTraits {
    using Handle = HANDLE;
    static Handle invalid() noexcept { return nullptr; }
    static bool valid(Handle handle) noexcept {
        return handle != nullptr && handle != INVALID_HANDLE_VALUE;
    }
    static void close(Handle handle) noexcept {
        const DWORD error = GetLastError();
        CloseHandle(handle);
        SetLastError(error);
    }
};

using UniqueHandle = UniqueResource<KernelHandleTraits>;

// A user, GDI or other platform object whose empty value is null, released
// with the function object Release; releasing keeps the caller's GetLastError.
template <typename H, typename Release>
struct Win32ObjectTraits : NullableTraits<H, Release> {
    static void close(H handle) noexcept {
        const DWORD error = GetLastError();
        Release{}(handle);
        SetLastError(error);
    }
};

template <typename H, typename Release>
using UniqueWin32 = UniqueResource<Win32ObjectTraits<H, Release>>;

}  // namespace zelk
