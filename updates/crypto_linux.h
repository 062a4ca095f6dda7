#pragma once

#include <cstddef>
#include <cstdint>

#include "updates/crypto.h"

namespace updates {

// sha256Status and signatureStatus on OpenSSL, reached through the
// platform's table.
std::uint32_t openSslSha256Status(const void* data, std::size_t size, Digest& out);
std::uint32_t openSslSignatureStatus(const PublicKeyBlob& key, const Digest& hash,
                                     const Signature& signature);

}  // namespace updates
