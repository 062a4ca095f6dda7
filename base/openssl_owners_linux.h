/*
 * Binds each OpenSSL object type to its release function at compile time, so that a unique_ptr
 * frees the object when it is destroyed or reset.
 */
#pragma once

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/x509.h>

#include <memory>

namespace zelk {

// Owners of OpenSSL objects, each released by its library's own function.
template <typename T, void (*Free)(T*)>
struct OpenSslFree {
    // unique_ptr calls this for non-null pointers only.
    void operator()(T* object) const { Free(object); }
};
// Free is part of the type, not a stored pointer, so the deleter carries no state and needs no
// constructor argument.
template <typename T, void (*Free)(T*)>
using OpenSslOwner = std::unique_ptr<T, OpenSslFree<T, Free>>;

using UniqueBignum = OpenSslOwner<BIGNUM, BN_free>;
using UniqueBio = OpenSslOwner<BIO, BIO_free_all>;
using UniqueCipherContext = OpenSslOwner<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;
using UniqueDigestContext = OpenSslOwner<EVP_MD_CTX, EVP_MD_CTX_free>;
using UniqueEvpKey = OpenSslOwner<EVP_PKEY, EVP_PKEY_free>;
using UniqueEvpKeyContext = OpenSslOwner<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;
using UniqueParamBuild = OpenSslOwner<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>;
using UniqueParams = OpenSslOwner<OSSL_PARAM, OSSL_PARAM_free>;
using UniqueX509 = OpenSslOwner<X509, X509_free>;

}  // namespace zelk
