#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace updates {

// The release key in the layout CNG imports as "RSAPUBLICBLOB": a 24-byte
// header (magic "RSA1", 3072 bits, a 3-byte exponent, a 384-byte modulus,
// no primes), then exponent and modulus, big-endian. 411 bytes in all.
constexpr std::size_t kPublicKeyBlobBytes = 411;
using PublicKeyBlob = std::vector<std::uint8_t>;

struct RsaPublicKey {
    std::vector<std::uint8_t> exponent;  // big-endian, no leading zero bytes
    std::vector<std::uint8_t> modulus;   // big-endian, no leading zero bytes
};

// nullopt unless the bytes are exactly such a 411-byte blob.
std::optional<RsaPublicKey> parsePublicKeyBlob(const std::uint8_t* bytes, std::size_t size);

// An RSA public key in PEM, as "PUBLIC KEY" (SubjectPublicKeyInfo) or
// "RSA PUBLIC KEY" (PKCS#1); any size.
std::optional<RsaPublicKey> parsePublicKeyPem(std::string_view text);

// The 411-byte blob of a 3072-bit key with an exponent of at most 3 bytes;
// nullopt for a key of any other size.
std::optional<PublicKeyBlob> publicKeyBlob(const RsaPublicKey& key);

// A key file as the command line takes it: the blob itself or a PEM key.
// nullopt when it is neither, or when the key is not a 3072-bit key.
std::optional<PublicKeyBlob> publicKeyBlobFromFile(std::string_view contents);

}  // namespace updates
