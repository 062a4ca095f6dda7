#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <utility>

#include "base/cng_handles_win32.h"
#include "base/failure.h"
#include "replay/sealer.h"

namespace zelk {

namespace {

// Overwrites the raw key bytes on every way out, an exception included; the
// key object keeps its own copy inside CNG.
struct KeyBytes {
    UCHAR bytes[kKeyBytes];
    ~KeyBytes() { SecureZeroMemory(bytes, sizeof(bytes)); }
};

// The information block of one GCM operation. One call per payload: chained
// GCM (BCRYPT_AUTH_MODE_CHAIN_CALLS_FLAG) is not used, Wine gets it wrong.
BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO gcmInfo(Nonce& nonce, Tag& tag) {
    BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
    BCRYPT_INIT_AUTH_MODE_INFO(info);  // cbSize 88 on x64, version 1, the rest zero
    info.pbNonce = nonce.data();
    info.cbNonce = static_cast<ULONG>(nonce.size());
    info.pbTag = tag.data();
    info.cbTag = static_cast<ULONG>(tag.size());
    return info;
}

class CngSealer final : public Sealer {
public:
    // Member order matters for destruction: the key goes before its provider.
    UniqueAlgorithm algorithm;
    UniqueCngKey key;

    bool seal(const Nonce& nonce, const std::uint8_t* plain, std::size_t size, std::uint8_t* sealed,
              Tag& tag) override {
        if (size > ULONG_MAX) {
            return false;
        }
        Nonce nonceCopy = nonce;
        BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info = gcmInfo(nonceCopy, tag);
        ULONG length = static_cast<ULONG>(size);
        ULONG done = 0;
        NTSTATUS status = BCryptEncrypt(key.get(), const_cast<PUCHAR>(plain), length, &info,
                                        nullptr, 0, sealed, length, &done, 0);
        return status == 0 && done == length;
    }

    bool open(const Nonce& nonce, std::uint8_t* data, std::size_t size, const Tag& tag) override {
        if (size > ULONG_MAX) {
            return false;
        }
        Nonce nonceCopy = nonce;
        Tag tagCopy = tag;
        BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info = gcmInfo(nonceCopy, tagCopy);
        ULONG length = static_cast<ULONG>(size);
        ULONG done = 0;
        // A tag mismatch is STATUS_AUTH_TAG_MISMATCH (0xC000A002).
        NTSTATUS status =
            BCryptDecrypt(key.get(), data, length, &info, nullptr, 0, data, length, &done, 0);
        return status == 0 && done == length;
    }
};

std::unique_ptr<CngSealer> openGcmProvider() {
    auto sealer = std::make_unique<CngSealer>();
    sealer->algorithm = openAlgorithm(BCRYPT_AES_ALGORITHM);
    if (!sealer->algorithm) {
        fail(kMessageEncryptionUnavailable);
    }
    // The property value is the mode's name with its terminating zero (32 bytes).
    if (BCryptSetProperty(sealer->algorithm.get(), BCRYPT_CHAINING_MODE,
                          reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_GCM)),
                          sizeof(BCRYPT_CHAIN_MODE_GCM), 0) != 0) {
        fail(kMessageEncryptionUnavailable);
    }
    return sealer;
}

void makeKey(CngSealer& sealer, UCHAR* bytes) {
    if (BCryptGenerateSymmetricKey(sealer.algorithm.get(), sealer.key.out(), nullptr, 0, bytes,
                                   kKeyBytes, 0) != 0) {
        fail(kMessageEncryptionUnavailable);
    }
}

}  // namespace

std::unique_ptr<Sealer> makeSealer() {
    std::unique_ptr<CngSealer> sealer = openGcmProvider();
    KeyBytes key;
    if (BCryptGenRandom(nullptr, key.bytes, sizeof(key.bytes), BCRYPT_USE_SYSTEM_PREFERRED_RNG) !=
        0) {
        fail(kMessageEncryptionUnavailable);
    }
    makeKey(*sealer, key.bytes);
    return sealer;
}

std::unique_ptr<Sealer> makeSealerForKey(const std::array<std::uint8_t, kKeyBytes>& key) {
    std::unique_ptr<CngSealer> sealer = openGcmProvider();
    KeyBytes copy;
    std::copy(key.begin(), key.end(), copy.bytes);
    makeKey(*sealer, copy.bytes);
    return sealer;
}

}  // namespace zelk
