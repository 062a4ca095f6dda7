#pragma once

#include <cstddef>
#include <cstdint>

#include "updates/manifest.h"
#include "updates/public_key.h"

namespace updates {

// The status of an argument the provider cannot take (a key blob of another
// layout, too many bytes), as CNG reports it: STATUS_INVALID_PARAMETER.
constexpr std::uint32_t kStatusInvalidParameter = 0xC000000D;

// SHA-256 of size bytes (CNG on Windows, OpenSSL on Linux): 0, or the
// provider's status when it fails (1 when it gives none).
std::uint32_t sha256Status(const void* data, std::size_t size, Digest& out);

// RSASSA-PKCS1-v1_5 with SHA-256 over the message whose SHA-256 is hash: 0
// when signature is the key's signature, else the provider's status (1 when
// it gives none; kStatusInvalidParameter for a blob of another layout).
std::uint32_t signatureStatus(const PublicKeyBlob& key, const Digest& hash,
                              const Signature& signature);

// The same, as the update check asks: whether it worked, whether it holds.
inline bool sha256(const void* data, std::size_t size, Digest& out) {
    return sha256Status(data, size, out) == 0;
}
inline bool verifySignature(const PublicKeyBlob& key, const Digest& hash,
                            const Signature& signature) {
    return signatureStatus(key, hash, signature) == 0;
}

}  // namespace updates
