// Adds a PEM certificate to the current user's trusted roots, or removes it
// again: "zelk_trust_certificate add|remove FILE". The update tests run it
// inside their private Wine prefix, so that WinHTTP trusts their loopback
// server with verification left on.
#include <windows.h>

#include <wincrypt.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<BYTE> readDer(const wchar_t* path) {
    std::vector<BYTE> der;
    FILE* file = _wfopen(path, L"rb");
    if (file == nullptr) {
        return der;
    }
    std::string pem;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
        pem.append(buffer, got);
    }
    std::fclose(file);
    DWORD size = 0;
    if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()),
                              CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
        return der;
    }
    der.resize(size);
    if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()),
                              CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr)) {
        der.clear();
    }
    return der;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fputs("usage: zelk_trust_certificate add|remove FILE\n", stderr);
        return 2;
    }
    const std::wstring action = argv[1];
    const std::vector<BYTE> der = readDer(argv[2]);
    if (der.empty()) {
        std::fputs("cannot read the certificate\n", stderr);
        return 1;
    }
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0,
                                     CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    if (store == nullptr) {
        std::fputs("cannot open the root store\n", stderr);
        return 1;
    }
    bool ok = false;
    if (action == L"add") {
        ok = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(),
                                              static_cast<DWORD>(der.size()),
                                              CERT_STORE_ADD_REPLACE_EXISTING, nullptr) != FALSE;
    } else if (action == L"remove") {
        // Matched by their bytes (Wine's stores find nothing with
        // CERT_FIND_EXISTING), deleted once the enumeration is over.
        std::vector<PCCERT_CONTEXT> matches;
        PCCERT_CONTEXT cert = nullptr;
        while ((cert = CertEnumCertificatesInStore(store, cert)) != nullptr) {
            if (cert->cbCertEncoded == der.size() &&
                std::memcmp(cert->pbCertEncoded, der.data(), der.size()) == 0) {
                matches.push_back(CertDuplicateCertificateContext(cert));
            }
        }
        ok = true;
        for (PCCERT_CONTEXT match : matches) {
            ok = CertDeleteCertificateFromStore(match) != FALSE && ok;  // frees match
        }
    }
    CertCloseStore(store, 0);
    return ok ? 0 : 1;
}
