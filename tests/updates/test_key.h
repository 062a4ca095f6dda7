#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "updates/public_key.h"

namespace updates::test {

// An RSA key pair made at run time for the tests (OpenSSL on Linux, CNG on
// Windows): signs like the release tool, RSASSA-PKCS1-v1_5 with SHA-256.
class TestKey {
public:
    virtual ~TestKey() = default;
    virtual RsaPublicKey publicKey() const = 0;
    // Empty on failure.
    virtual std::vector<std::uint8_t> sign(std::string_view message) const = 0;
};

// Null when the platform cannot make one.
std::unique_ptr<TestKey> makeTestKey(int bits);

// Keys made once per test program: the release key, another 3072-bit key and
// a 2048-bit key.
const TestKey* releaseKey();
const TestKey* otherKey();
const TestKey* smallKey();

PublicKeyBlob blobOf(const TestKey& key);

// "ZELK-WINDOWS-X64-V1\nversion\nsize\ndigest\n" plus the hex signature by key
// over it and a line feed.
std::string signedManifest(const TestKey& key, const std::string& version, const std::string& size,
                           const std::string& digest);
std::string signedManifestOf(const TestKey& key, const std::string& head);

std::string lowerHex(const std::vector<std::uint8_t>& bytes);

}  // namespace updates::test
