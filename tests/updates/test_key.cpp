/*
 * Makes the shared RSA keys on first use and signs manifests with them. Each key sits in a
 * function-local static, so it is generated once and freed at program exit, and callers get a
 * pointer they do not own, null when generation failed.
 */
#include "tests/updates/test_key.h"

namespace updates::test {

std::string lowerHex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t byte : bytes) {
        // High half first, so 0x1E becomes "1e".
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 15]);
    }
    return out;
}

const TestKey* releaseKey() {
    static const std::unique_ptr<TestKey> key = makeTestKey(3072);
    return key.get();
}

// The same size as the release key but generated separately, so its signatures are well formed and
// yet do not match that key.
const TestKey* otherKey() {
    static const std::unique_ptr<TestKey> key = makeTestKey(3072);
    return key.get();
}

const TestKey* smallKey() {
    static const std::unique_ptr<TestKey> key = makeTestKey(2048);
    return key.get();
}

PublicKeyBlob blobOf(const TestKey& key) {
    // A key that publicKeyBlob refuses gives an empty blob.
    return publicKeyBlob(key.publicKey()).value_or(PublicKeyBlob{});
}

std::string signedManifestOf(const TestKey& key, const std::string& head) {
    // The signature covers head exactly as passed, final line feed included. If signing fails, the
    // signature line is empty.
    return head + lowerHex(key.sign(head)) + "\n";
}

std::string signedManifest(const TestKey& key, const std::string& version, const std::string& size,
                           const std::string& digest) {
    return signedManifestOf(key,
                            "ZELK-WINDOWS-X64-V1\n" + version + "\n" + size + "\n" + digest + "\n");
}

}  // namespace updates::test
