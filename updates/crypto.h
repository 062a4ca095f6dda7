#pragma once

#include <cstddef>
#include <cstdint>

#include "updates/manifest.h"
#include "updates/public_key.h"

namespace updates {

// SHA-256 of size bytes (CNG on Windows, OpenSSL on Linux); false when the
// platform fails.
bool sha256(const void* data, std::size_t size, Digest& out);

// RSASSA-PKCS1-v1_5 with SHA-256: whether signature is the release key's
// signature over the message whose SHA-256 is hash.
bool verifySignature(const PublicKeyBlob& key, const Digest& hash, const Signature& signature);

}  // namespace updates
