/*
 * Provides the test keys through OpenSSL. makeTestKey generates a key pair and gives it to an
 * OpenSslKey, which owns it, exports its public numbers as big-endian bytes and signs with it.
 */
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include "tests/updates/test_key.h"

namespace updates::test {

namespace {

// OpenSSL allocates the number because the pointer starts out null, so it has to be freed here;
// BN_free accepts null after a failed lookup. Failure gives an empty vector.
std::vector<std::uint8_t> numberParam(EVP_PKEY* key, const char* name) {
    BIGNUM* number = nullptr;
    std::vector<std::uint8_t> out;
    if (EVP_PKEY_get_bn_param(key, name, &number) == 1) {
        out.resize(static_cast<std::size_t>(BN_num_bytes(number)));
        BN_bn2bin(number, out.data());
    }
    BN_free(number);
    return out;
}

class OpenSslKey final : public TestKey {
public:
    explicit OpenSslKey(EVP_PKEY* key) : key_(key) {}
    ~OpenSslKey() override { EVP_PKEY_free(key_); }

    RsaPublicKey publicKey() const override {
        // The exponent comes first and the modulus second, following the field order of
        // RsaPublicKey.
        return {numberParam(key_, OSSL_PKEY_PARAM_RSA_E), numberParam(key_, OSSL_PKEY_PARAM_RSA_N)};
    }

    std::vector<std::uint8_t> sign(std::string_view message) const override {
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        // The buffer has the largest possible signature size, 384 bytes for a 3072-bit key; length
        // is then set to what was written.
        std::vector<std::uint8_t> out(static_cast<std::size_t>(EVP_PKEY_get_size(key_)));
        std::size_t length = out.size();
        // No padding is set, so RSA uses its default, PKCS#1 v1.5. The chain stops at the first
        // failure, and the context is freed either way.
        const bool ok = context &&
                        EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key_) == 1 &&
                        EVP_DigestSign(context, out.data(), &length,
                                       reinterpret_cast<const unsigned char*>(message.data()),
                                       message.size()) == 1;
        EVP_MD_CTX_free(context);
        if (!ok) {
            return {};
        }
        out.resize(length);
        return out;
    }

private:
    EVP_PKEY* key_;
};

}  // namespace

std::unique_ptr<TestKey> makeTestKey(int bits) {
    EVP_PKEY* key = EVP_RSA_gen(static_cast<unsigned int>(bits));
    if (key == nullptr) {
        return nullptr;
    }
    return std::make_unique<OpenSslKey>(key);
}

}  // namespace updates::test
