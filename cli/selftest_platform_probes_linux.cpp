/*
 * Checks the X11 pointer and offers SHA-256 and RSA signature verification directly on OpenSSL.
 * The cryptographic functions return 0 for success and a nonzero error code otherwise, which
 * openSslError supplies. verifyRsaSha256 gets its key from rsaPublicKey, and smart pointers free
 * the OpenSSL objects on every return.
 */
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>
#include <string>
#include <vector>

#include "cli/selftest.h"
#include "engine/capture/x11_display_linux.h"

// The self-test's probes on X11 and OpenSSL themselves; they live in the
// platform module with the code they look at.
namespace zelk::cli {

namespace {

// The free function is a template argument, so the deleter has no state and each call goes
// directly to the matching OpenSSL function.
template <typename T, void (*Free)(T*)>
struct OpenSslFree {
    void operator()(T* object) const { Free(object); }
};
using UniqueBignum = std::unique_ptr<BIGNUM, OpenSslFree<BIGNUM, BN_free>>;
using UniqueParamBuild =
    std::unique_ptr<OSSL_PARAM_BLD, OpenSslFree<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using UniqueParams = std::unique_ptr<OSSL_PARAM, OpenSslFree<OSSL_PARAM, OSSL_PARAM_free>>;
using UniqueKeyContext =
    std::unique_ptr<EVP_PKEY_CTX, OpenSslFree<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using UniqueKey = std::unique_ptr<EVP_PKEY, OpenSslFree<EVP_PKEY, EVP_PKEY_free>>;
using UniqueDigestContext = std::unique_ptr<EVP_MD_CTX, OpenSslFree<EVP_MD_CTX, EVP_MD_CTX_free>>;

// OpenSSL's reason for the last failure; 1 when it left none.
std::uint32_t openSslError() {
    // Takes the oldest entry of the thread's error queue and clears the rest, so that a later
    // failure is not reported with a leftover code. The fallback of 1 matters because callers read
    // 0 as success.
    const unsigned long error = ERR_get_error();
    ERR_clear_error();
    return error != 0 ? static_cast<std::uint32_t>(error) : 1;
}

UniqueKey rsaPublicKey(const std::vector<std::uint8_t>& modulus,
                       const std::vector<std::uint8_t>& exponent) {
    // Both numbers are read as big-endian bytes. The builder refers to them until
    // OSSL_PARAM_BLD_to_param has run, so n and e must live at least that long.
    UniqueBignum n(BN_bin2bn(modulus.data(), static_cast<int>(modulus.size()), nullptr));
    UniqueBignum e(BN_bin2bn(exponent.data(), static_cast<int>(exponent.size()), nullptr));
    UniqueParamBuild build(OSSL_PARAM_BLD_new());
    if (!n || !e || !build ||
        !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) ||
        !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, e.get())) {
        return nullptr;
    }
    UniqueParams params(OSSL_PARAM_BLD_to_param(build.get()));
    UniqueKeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* key = nullptr;
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) <= 0 ||
        EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0) {
        return nullptr;
    }
    // Ownership of the raw pointer passes to the caller here; the null results above are left for
    // verifyRsaSha256 to catch.
    return UniqueKey(key);
}

}  // namespace

SelftestLine cursorLine() {
    UniqueDisplay display = openDisplay();
    if (!display) {
        return failedLine(L"указатель", L"нет соединения с X (DISPLAY)");
    }
    Window root = 0;
    Window child = 0;
    int x = 0;
    int y = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned mask = 0;
    // The call returns false when the pointer is not on the same screen as the given root window,
    // and the coordinates then mean nothing. The other outputs are required by the call but not
    // used.
    if (!XQueryPointer(display.get(), DefaultRootWindow(display.get()), &root, &child, &x, &y,
                       &windowX, &windowY, &mask)) {
        return failedLine(L"указатель", L"XQueryPointer: указатель на другом экране X");
    }
    int event = 0;
    int error = 0;
    std::wstring image = L"XFixes недоступен: указатель не рисуется";
    if (XFixesQueryExtension(display.get(), &event, &error)) {
        if (XFixesCursorImage* cursor = XFixesGetCursorImage(display.get())) {
            image = L"образ XFixes " + std::to_wstring(cursor->width) + L"×" +
                    std::to_wstring(cursor->height);
            XFree(cursor);
        } else {
            image = L"XFixes не дал образа указателя";
        }
    }
    return okLine(L"указатель",
                  L"в (" + std::to_wstring(x) + L", " + std::to_wstring(y) + L"), " + image);
}

std::uint32_t sha256(const std::uint8_t* bytes, std::size_t size, std::uint8_t* digest) {
    unsigned length = 0;
    // The caller's buffer must hold 32 bytes, since the digest is written before its length is
    // checked.
    if (EVP_Digest(bytes, size, digest, &length, EVP_sha256(), nullptr) != 1 || length != 32) {
        return openSslError();
    }
    return 0;
}

std::uint32_t verifyRsaSha256(const std::vector<std::uint8_t>& modulus,
                              const std::vector<std::uint8_t>& exponent,
                              const std::vector<std::uint8_t>& message,
                              const std::vector<std::uint8_t>& signature) {
    UniqueKey key = rsaPublicKey(modulus, exponent);
    UniqueDigestContext context(EVP_MD_CTX_new());
    // The key is tested before it is used, as rsaPublicKey returns null on failure. Setup errors
    // and a refused signature both come back as nonzero.
    if (!key || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) {
        return openSslError();
    }
    // PKCS#1 v1.5 is the default padding of an RSA verification.
    if (EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(),
                         message.size()) != 1) {
        return openSslError();
    }
    return 0;
}

}  // namespace zelk::cli
