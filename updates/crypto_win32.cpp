#include <windows.h>

#include <bcrypt.h>

#include <climits>

#include "updates/crypto.h"

namespace updates {

namespace {

class Provider {
public:
    explicit Provider(const wchar_t* algorithm) {
        if (BCryptOpenAlgorithmProvider(&handle_, algorithm, nullptr, 0) != 0) {
            handle_ = nullptr;
        }
    }
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;
    ~Provider() {
        if (handle_ != nullptr) {
            BCryptCloseAlgorithmProvider(handle_, 0);
        }
    }
    BCRYPT_ALG_HANDLE get() const { return handle_; }

private:
    BCRYPT_ALG_HANDLE handle_ = nullptr;
};

class Key {
public:
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() {
        if (handle_ != nullptr) {
            BCryptDestroyKey(handle_);
        }
    }
    BCRYPT_KEY_HANDLE get() const { return handle_; }
    BCRYPT_KEY_HANDLE* out() { return &handle_; }

private:
    BCRYPT_KEY_HANDLE handle_ = nullptr;
};

}  // namespace

bool sha256(const void* data, std::size_t size, Digest& out) {
    if (size > ULONG_MAX) {
        return false;
    }
    Provider provider(BCRYPT_SHA256_ALGORITHM);
    return provider.get() != nullptr &&
           BCryptHash(provider.get(), nullptr, 0, static_cast<PUCHAR>(const_cast<void*>(data)),
                      static_cast<ULONG>(size), out.data(), static_cast<ULONG>(out.size())) == 0;
}

bool verifySignature(const PublicKeyBlob& blob, const Digest& hash, const Signature& signature) {
    // The blob's own header is checked here: CNG is not asked for the key's
    // length (Wine cannot answer that).
    if (!parsePublicKeyBlob(blob.data(), blob.size())) {
        return false;
    }
    // The key goes before its provider.
    Provider provider(BCRYPT_RSA_ALGORITHM);
    Key key;
    if (provider.get() == nullptr ||
        BCryptImportKeyPair(provider.get(), nullptr, BCRYPT_RSAPUBLIC_BLOB, key.out(),
                            const_cast<PUCHAR>(blob.data()), static_cast<ULONG>(blob.size()),
                            0) != 0) {
        return false;
    }
    BCRYPT_PKCS1_PADDING_INFO padding{BCRYPT_SHA256_ALGORITHM};
    Digest hashCopy = hash;
    Signature signatureCopy = signature;
    return BCryptVerifySignature(key.get(), &padding, hashCopy.data(),
                                 static_cast<ULONG>(hashCopy.size()), signatureCopy.data(),
                                 static_cast<ULONG>(signatureCopy.size()), BCRYPT_PAD_PKCS1) == 0;
}

}  // namespace updates
