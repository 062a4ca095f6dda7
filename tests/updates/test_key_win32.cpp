/*
 * Makes temporary RSA key pairs through Windows CNG, so that the update tests can sign data and
 * hand out the matching public key. makeTestKey opens the provider, generates the pair and passes
 * both handles to a CngKey, which owns them from then on. CngKey reports a failed CNG call with an
 * empty result, and the factory turns one into a null pointer.
 */
#include <windows.h>

#include <bcrypt.h>

#include "tests/updates/test_key.h"
#include "updates/manifest.h"
#include "updates/crypto.h"

namespace updates::test {

namespace {

// The cast on the top byte keeps its high bit from landing in the sign of an int. The bytes 00 01
// 00 00 give 256.
std::uint32_t le32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

class CngKey final : public TestKey {
public:
    CngKey(BCRYPT_ALG_HANDLE provider, BCRYPT_KEY_HANDLE key) : provider_(provider), key_(key) {}
    ~CngKey() override {
        BCryptDestroyKey(key_);
        BCryptCloseAlgorithmProvider(provider_, 0);
    }

    RsaPublicKey publicKey() const override {
        ULONG size = 0;
        RsaPublicKey out;
        // The first export only asks for the size, the second fills the buffer. The 24 bytes
        // checked below are the blob's header, with the lengths of exponent and modulus at offsets
        // 8 and 12.
        if (BCryptExportKey(key_, nullptr, BCRYPT_RSAPUBLIC_BLOB, nullptr, 0, &size, 0) != 0) {
            return out;
        }
        std::vector<std::uint8_t> blob(size);
        if (BCryptExportKey(key_, nullptr, BCRYPT_RSAPUBLIC_BLOB, blob.data(), size, &size, 0) !=
                0 ||
            size < 24) {
            return out;
        }
        const std::uint32_t exponent = le32(blob.data() + 8);
        const std::uint32_t modulus = le32(blob.data() + 12);
        if (24 + exponent + modulus > size) {
            return out;
        }
        out.exponent.assign(blob.begin() + 24, blob.begin() + 24 + exponent);
        out.modulus.assign(blob.begin() + 24 + exponent, blob.begin() + 24 + exponent + modulus);
        // Leading zero bytes are dropped: 00 01 00 01 becomes 01 00 01.
        while (!out.exponent.empty() && out.exponent.front() == 0) {
            out.exponent.erase(out.exponent.begin());
        }
        return out;
    }

    std::vector<std::uint8_t> sign(std::string_view message) const override {
        Digest hash{};
        if (!sha256(message.data(), message.size(), hash)) {
            return {};
        }
        BCRYPT_PKCS1_PADDING_INFO padding{BCRYPT_SHA256_ALGORITHM};
        ULONG size = 0;
        if (BCryptSignHash(key_, &padding, hash.data(), static_cast<ULONG>(hash.size()), nullptr, 0,
                           &size, BCRYPT_PAD_PKCS1) != 0) {
            return {};
        }
        std::vector<std::uint8_t> out(size);
        if (BCryptSignHash(key_, &padding, hash.data(), static_cast<ULONG>(hash.size()), out.data(),
                           size, &size, BCRYPT_PAD_PKCS1) != 0) {
            return {};
        }
        out.resize(size);
        return out;
    }

private:
    BCRYPT_ALG_HANDLE provider_;
    BCRYPT_KEY_HANDLE key_;
};

}  // namespace

std::unique_ptr<TestKey> makeTestKey(int bits) {
    BCRYPT_ALG_HANDLE provider = nullptr;
    if (BCryptOpenAlgorithmProvider(&provider, BCRYPT_RSA_ALGORITHM, nullptr, 0) != 0) {
        return nullptr;
    }
    BCRYPT_KEY_HANDLE key = nullptr;
    // The pair is unusable until it is finalized. If generation itself fails, key is still null
    // and only the provider has to be closed.
    if (BCryptGenerateKeyPair(provider, &key, static_cast<ULONG>(bits), 0) != 0 ||
        BCryptFinalizeKeyPair(key, 0) != 0) {
        if (key != nullptr) {
            BCryptDestroyKey(key);
        }
        BCryptCloseAlgorithmProvider(provider, 0);
        return nullptr;
    }
    auto made = std::make_unique<CngKey>(provider, key);
    // made owns both handles by now, so returning here releases them through its destructor.
    if (made->publicKey().modulus.empty() || made->sign("probe").empty()) {
        return nullptr;
    }
    return made;
}

}  // namespace updates::test
