#pragma once

#include <windows.h>

#include <bcrypt.h>

#include "base/gdi_handles_win32.h"

namespace zelk {

// Owners of CNG objects. A key must be destroyed before the provider it came
// from: declare the provider first.
struct CloseAlgorithmRelease {
    void operator()(BCRYPT_ALG_HANDLE handle) const { BCryptCloseAlgorithmProvider(handle, 0); }
};
struct DestroyCngKeyRelease {
    void operator()(BCRYPT_KEY_HANDLE handle) const { BCryptDestroyKey(handle); }
};
struct DestroyCngHashRelease {
    void operator()(BCRYPT_HASH_HANDLE handle) const { BCryptDestroyHash(handle); }
};

using UniqueAlgorithm = UniqueWin32<BCRYPT_ALG_HANDLE, CloseAlgorithmRelease>;
using UniqueCngKey = UniqueWin32<BCRYPT_KEY_HANDLE, DestroyCngKeyRelease>;
using UniqueCngHash = UniqueWin32<BCRYPT_HASH_HANDLE, DestroyCngHashRelease>;

// The provider of one algorithm; empty when CNG refuses it.
inline UniqueAlgorithm openAlgorithm(const wchar_t* algorithm) {
    BCRYPT_ALG_HANDLE handle = nullptr;
    if (BCryptOpenAlgorithmProvider(&handle, algorithm, nullptr, 0) != 0) {
        return {};
    }
    return UniqueAlgorithm(handle);
}

}  // namespace zelk
