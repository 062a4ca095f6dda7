#include <windows.h>

#include <bcrypt.h>

#include <climits>

#include "base/cng_handles_win32.h"
#include "updates/crypto.h"

namespace updates {

namespace {

using zelk::openAlgorithm;
using zelk::UniqueAlgorithm;
using zelk::UniqueCngKey;

}  // namespace

bool sha256(const void* data, std::size_t size, Digest& out) {
    if (size > ULONG_MAX) {
        return false;
    }
    const UniqueAlgorithm provider = openAlgorithm(BCRYPT_SHA256_ALGORITHM);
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
    const UniqueAlgorithm provider = openAlgorithm(BCRYPT_RSA_ALGORITHM);
    UniqueCngKey key;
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
