/*
 * Hashes data and checks RSA signatures through OpenSSL's EVP interface. For a signature, the key
 * blob is parsed into modulus and exponent, importKey builds an EVP_PKEY from these two numbers,
 * and a verify context tests the signature against a hash made beforehand. A failure at any step
 * comes out as a plain false, so callers cannot tell a bad signature from a library error.
 */
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <memory>

#include "updates/crypto.h"

namespace updates {

namespace {

// Takes the OpenSSL free function as a template argument, so one deleter serves each of the handle
// types below.
template <typename T, void (*Free)(T*)>
struct Freer {
    void operator()(T* p) const { Free(p); }
};
using Md = std::unique_ptr<EVP_MD_CTX, Freer<EVP_MD_CTX, EVP_MD_CTX_free>>;
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, Freer<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using ParamBuilder = std::unique_ptr<OSSL_PARAM_BLD, Freer<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Freer<OSSL_PARAM, OSSL_PARAM_free>>;
using Number = std::unique_ptr<BIGNUM, Freer<BIGNUM, BN_free>>;

// Builds a public RSA key from big-endian modulus and exponent bytes; null when OpenSSL refuses
// any step.
Key importKey(const RsaPublicKey& key) {
    Number n(BN_bin2bn(key.modulus.data(), static_cast<int>(key.modulus.size()), nullptr));
    Number e(BN_bin2bn(key.exponent.data(), static_cast<int>(key.exponent.size()), nullptr));
    ParamBuilder builder(OSSL_PARAM_BLD_new());
    if (!n || !e || !builder ||
        !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) ||
        !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, e.get())) {
        return nullptr;
    }
    // The builder only refers to n and e until this call copies their values, so both must still
    // be alive here.
    Params params(OSSL_PARAM_BLD_to_param(builder.get()));
    KeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* raw = nullptr;
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) <= 0 ||
        EVP_PKEY_fromdata(context.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0) {
        return nullptr;
    }
    // EVP_PKEY_fromdata hands over ownership of raw; from here the Key frees it.
    return Key(raw);
}

}  // namespace

// The calls are chained because each needs the one before it. The final length must fill Digest
// exactly. After a false result, out must not be used.
bool sha256(const void* data, std::size_t size, Digest& out) {
    Md context(EVP_MD_CTX_new());
    unsigned int length = 0;
    return context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1 &&
           EVP_DigestUpdate(context.get(), data, size) == 1 &&
           EVP_DigestFinal_ex(context.get(), out.data(), &length) == 1 && length == out.size();
}

bool verifySignature(const PublicKeyBlob& blob, const Digest& hash, const Signature& signature) {
    const std::optional<RsaPublicKey> key = parsePublicKeyBlob(blob.data(), blob.size());
    if (!key) {
        return false;
    }
    Key pkey = importKey(*key);
    if (!pkey) {
        return false;
    }
    // EVP_PKEY_verify gives 1 for a match, 0 for a mismatch and a negative number for an error,
    // hence the comparison with 1 rather than a test for non-zero.
    KeyContext context(EVP_PKEY_CTX_new(pkey.get(), nullptr));
    // Verifying a digest made elsewhere: the DigestInfo for SHA-256 is added
    // and checked by the padding mode, as CNG does with BCRYPT_PAD_PKCS1.
    return context && EVP_PKEY_verify_init(context.get()) == 1 &&
           EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) == 1 &&
           EVP_PKEY_CTX_set_signature_md(context.get(), EVP_sha256()) == 1 &&
           EVP_PKEY_verify(context.get(), signature.data(), signature.size(), hash.data(),
                           hash.size()) == 1;
}

}  // namespace updates
