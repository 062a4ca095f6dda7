#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace updates {

constexpr const char* kManifestTag = "ZELK-WINDOWS-X64-V1";
constexpr std::size_t kManifestMaximum = 2048;
constexpr std::uint32_t kExecutableMaximum = 16'777'216;
constexpr std::size_t kSignatureBytes = 384;

using Digest = std::array<std::uint8_t, 32>;
using Signature = std::array<std::uint8_t, kSignatureBytes>;

// "latest.txt": five lines, each ended by a single line feed, nothing after
// the fifth — the tag, the version, the size, the SHA-256 of the executable
// and the RSA signature over the first four lines.
struct Manifest {
    std::string version;
    std::uint32_t size = 0;
    Digest digest{};
    Signature signature{};
    // The signed bytes: from the start through the fourth line feed.
    std::string_view signedPart;
};

// Checks the whole grammar; nullopt for any deviation. signedPart points into
// bytes, which must outlive the result.
std::optional<Manifest> parseManifest(std::string_view bytes);

// Exactly 2 × out.size() lower-case hexadecimal digits.
bool decodeLowerHex(std::string_view text, std::uint8_t* out, std::size_t outSize);

}  // namespace updates
