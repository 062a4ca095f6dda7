/*
 * SHA-256 and RSA signature checks on OpenSSL's EVP interface, each reduced to one 32-bit status
 * where 0 means success. A signature check parses the key blob, builds an EVP key from its two
 * numbers and verifies a hash the caller has already computed. OpenSSL objects sit in owning
 * wrappers, so the early returns free them.
 */
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include "base/openssl_owners_linux.h"
#include "updates/crypto.h"
#include "updates/crypto_linux.h"

namespace updates {

namespace {

using zelk::UniqueBignum;
using zelk::UniqueDigestContext;
using zelk::UniqueEvpKey;
using zelk::UniqueEvpKeyContext;
using zelk::UniqueParamBuild;
using zelk::UniqueParams;

// OpenSSL's reason for the last failure; 1 when it left none.
std::uint32_t lastError() {
    // This takes the oldest entry of the calling thread's error queue. Clearing the rest keeps
    // them from being reported by a later failure.
    const unsigned long error = ERR_get_error();
    ERR_clear_error();
    // 0 would read as success to the callers, so a failure without a queued error becomes 1.
    return error != 0 ? static_cast<std::uint32_t>(error) : 1;
}

// Null on failure, with OpenSSL's error left queued for the caller's lastError. BN_bin2bn reads
// both numbers as big-endian bytes.
UniqueEvpKey importKey(const RsaPublicKey& key) {
    UniqueBignum n(BN_bin2bn(key.modulus.data(), static_cast<int>(key.modulus.size()), nullptr));
    UniqueBignum e(BN_bin2bn(key.exponent.data(), static_cast<int>(key.exponent.size()), nullptr));
    UniqueParamBuild builder(OSSL_PARAM_BLD_new());
    if (!n || !e || !builder ||
        !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) ||
        !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, e.get())) {
        return nullptr;
    }
    // The builder refers to n and e until this call copies them out, so both must still be alive
    // here.
    UniqueParams params(OSSL_PARAM_BLD_to_param(builder.get()));
    UniqueEvpKeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* raw = nullptr;
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) <= 0 ||
        EVP_PKEY_fromdata(context.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0) {
        return nullptr;
    }
    return UniqueEvpKey(raw);
}

}  // namespace

std::uint32_t openSslSha256Status(const void* data, std::size_t size, Digest& out) {
    UniqueDigestContext context(EVP_MD_CTX_new());
    unsigned int length = 0;
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), data, size) != 1 ||
        EVP_DigestFinal_ex(context.get(), out.data(), &length) != 1 || length != out.size()) {
        return lastError();
    }
    return 0;
}

// Parsing comes first, so a blob of another layout gets the fixed status and never reaches
// OpenSSL.
std::uint32_t openSslSignatureStatus(const PublicKeyBlob& blob, const Digest& hash,
                                     const Signature& signature) {
    const std::optional<RsaPublicKey> key = parsePublicKeyBlob(blob.data(), blob.size());
    if (!key) {
        return kStatusInvalidParameter;
    }
    UniqueEvpKey pkey = importKey(*key);
    if (!pkey) {
        return lastError();
    }
    UniqueEvpKeyContext context(EVP_PKEY_CTX_new(pkey.get(), nullptr));
    // Verifying a digest made elsewhere: the DigestInfo for SHA-256 is added
    // and checked by the padding mode, as CNG does with BCRYPT_PAD_PKCS1.
    if (!context || EVP_PKEY_verify_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_CTX_set_signature_md(context.get(), EVP_sha256()) != 1 ||
        EVP_PKEY_verify(context.get(), signature.data(), signature.size(), hash.data(),
                        hash.size()) != 1) {
        // EVP_PKEY_verify gives 0 for a signature that does not match and a negative value for
        // other errors. Both end here, and lastError cannot turn them into 0.
        return lastError();
    }
    return 0;
}

}  // namespace updates
