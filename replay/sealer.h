#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace zelk {

constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
constexpr std::size_t kKeyBytes = 32;

using Nonce = std::array<std::uint8_t, kNonceBytes>;
using Tag = std::array<std::uint8_t, kTagBytes>;

// AES-256 in GCM mode under one key that lives only inside this object: CNG on
// Windows, OpenSSL's EVP interface on Linux. Every payload is one complete
// operation (no chained calls) with a 96-bit nonce, no associated data and a
// 128-bit tag; the ciphertext is exactly as long as the plaintext.
class Sealer {
public:
    virtual ~Sealer() = default;
    // Encrypts size bytes of plain into sealed (size bytes) and returns the tag.
    // False when the platform reports any failure.
    virtual bool seal(const Nonce& nonce, const std::uint8_t* plain, std::size_t size,
                      std::uint8_t* sealed, Tag& tag) = 0;
    // Decrypts size bytes in place and checks the tag. False on a tag mismatch
    // or any other failure; the bytes are then not to be used.
    virtual bool open(const Nonce& nonce, std::uint8_t* data, std::size_t size, const Tag& tag) = 0;
};

// A sealer with a fresh key of 32 bytes from the system's random generator; the
// key bytes are wiped as soon as the platform holds the key. Raises
// kMessageEncryptionUnavailable when the cipher or the key cannot be set up.
std::unique_ptr<Sealer> makeSealer();

// A sealer for the given key, for known-answer checks of the cipher itself.
// The product always uses makeSealer.
std::unique_ptr<Sealer> makeSealerForKey(const std::array<std::uint8_t, kKeyBytes>& key);

constexpr const wchar_t* kMessageEncryptionUnavailable =
    L"Windows не смогла включить шифрование буфера.";

}  // namespace zelk
