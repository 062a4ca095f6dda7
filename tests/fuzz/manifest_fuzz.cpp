#include <cstddef>
#include <cstdint>
#include <string_view>

#include "updates/manifest.h"
#include "updates/public_key.h"
#include "updates/version.h"

// The manifest and key parsers take bytes from the network and from files:
// no input may read outside them, and whatever they accept must hold up.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto manifest = updates::parseManifest(bytes)) {
        const std::string_view part = manifest->signedPart;
        if (part.data() != bytes.data() || part.empty() || part.back() != '\n' ||
            bytes.size() - part.size() != 769 || manifest->size < 1 ||
            manifest->size > updates::kExecutableMaximum ||
            !updates::versionNumber(manifest->version)) {
            __builtin_trap();
        }
    }
    if (const auto key = updates::parsePublicKeyPem(bytes)) {
        if (const auto blob = updates::publicKeyBlob(*key)) {
            const auto again = updates::parsePublicKeyBlob(blob->data(), blob->size());
            if (!again || again->modulus != key->modulus || again->exponent != key->exponent) {
                __builtin_trap();
            }
        }
    }
    updates::publicKeyBlobFromFile(bytes);
    return 0;
}
