/*
 * SHA-256 and RSA signature checks on Windows CNG. Each call opens its own algorithm provider and
 * shares no state with other calls. An NTSTATUS is passed on as unsigned with its bits unchanged,
 * so 0 stays success and the first failing step decides the result.
 */
#include <windows.h>

#include <bcrypt.h>

#include <climits>

#include "base/cng_handles_win32.h"
#include "updates/crypto.h"

namespace updates {

namespace {

using zelk::UniqueAlgorithm;
using zelk::UniqueCngKey;

std::uint32_t openProvider(const wchar_t* algorithm, UniqueAlgorithm& provider) {
    return static_cast<std::uint32_t>(
        BCryptOpenAlgorithmProvider(provider.out(), algorithm, nullptr, 0));
}

}  // namespace

std::uint32_t sha256Status(const void* data, std::size_t size, Digest& out) {
    // CNG takes the length as a 32-bit ULONG. Without this check a size of 4,294,967,297 would be
    // cut to 1 and the hash of a single byte returned as good.
    if (size > ULONG_MAX) {
        return kStatusInvalidParameter;
    }
    UniqueAlgorithm provider;
    if (const std::uint32_t status = openProvider(BCRYPT_SHA256_ALGORITHM, provider)) {
        return status;
    }
    // The null secret of length 0 asks for a plain hash, not an HMAC. The const_cast is there
    // because CNG declares its input pointer non-const.
    return static_cast<std::uint32_t>(
        BCryptHash(provider.get(), nullptr, 0, static_cast<PUCHAR>(const_cast<void*>(data)),
                   static_cast<ULONG>(size), out.data(), static_cast<ULONG>(out.size())));
}

std::uint32_t signatureStatus(const PublicKeyBlob& blob, const Digest& hash,
                              const Signature& signature) {
    // The blob's own header is checked here: CNG is not asked for the key's
    // length (Wine cannot answer that).
    if (!parsePublicKeyBlob(blob.data(), blob.size())) {
        return kStatusInvalidParameter;
    }
    // The key goes before its provider.
    UniqueAlgorithm provider;
    if (const std::uint32_t status = openProvider(BCRYPT_RSA_ALGORITHM, provider)) {
        return status;
    }
    UniqueCngKey key;
    if (const NTSTATUS status = BCryptImportKeyPair(provider.get(), nullptr, BCRYPT_RSAPUBLIC_BLOB,
                                                    key.out(), const_cast<PUCHAR>(blob.data()),
                                                    static_cast<ULONG>(blob.size()), 0)) {
        return static_cast<std::uint32_t>(status);
    }
    // Names the hash that the signature's padding must declare, since CNG gets only the finished
    // digest.
    BCRYPT_PKCS1_PADDING_INFO padding{BCRYPT_SHA256_ALGORITHM};
    // BCryptVerifySignature takes non-const pointers, so it works on copies and the caller's
    // values stay untouched.
    Digest hashCopy = hash;
    Signature signatureCopy = signature;
    return static_cast<std::uint32_t>(BCryptVerifySignature(
        key.get(), &padding, hashCopy.data(), static_cast<ULONG>(hashCopy.size()),
        signatureCopy.data(), static_cast<ULONG>(signatureCopy.size()), BCRYPT_PAD_PKCS1));
}

}  // namespace updates
