/*
 * Turns the bytes of a manifest into a Manifest, or into nothing when a line breaks the grammar.
 * parseManifest cuts the text into five lines, decodes digest and signature through
 * decodeLowerHex, then checks version and size before it fills in the rest. The signature is only
 * decoded here; signedPart is returned so that the caller can verify it.
 */
#include "updates/manifest.h"

#include "updates/version.h"

namespace updates {

namespace {

int lowerHexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

}  // namespace

// The length test comes first, so the loop stays inside text; "1f" gives 1 * 16 + 15 = 31. After a
// bad digit, out keeps the bytes already written.
bool decodeLowerHex(std::string_view text, std::uint8_t* out, std::size_t outSize) {
    if (text.size() != outSize * 2) {
        return false;
    }
    for (std::size_t i = 0; i < outSize; ++i) {
        const int high = lowerHexValue(text[2 * i]);
        const int low = lowerHexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        out[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return true;
}

std::optional<Manifest> parseManifest(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > kManifestMaximum) {
        return std::nullopt;
    }
    std::string_view lines[5];
    std::size_t start = 0;
    std::size_t signedEnd = 0;
    for (int i = 0; i < 5; ++i) {
        const std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        lines[i] = bytes.substr(start, end - start);
        start = end + 1;
        // start is now one past the fourth line feed, so the signed part includes that line feed.
        if (i == 3) {
            signedEnd = start;
        }
    }
    // start equals the size only if the fifth line feed is the last byte.
    if (start != bytes.size() || lines[0] != kManifestTag) {
        return std::nullopt;
    }
    Manifest manifest;
    if (!decodeLowerHex(lines[3], manifest.digest.data(), manifest.digest.size()) ||
        !decodeLowerHex(lines[4], manifest.signature.data(), manifest.signature.size())) {
        return std::nullopt;
    }
    const auto size = plainDecimal(lines[2]);
    if (!versionNumber(lines[1]) || !size || *size < 1 || *size > kExecutableMaximum) {
        return std::nullopt;
    }
    manifest.version = std::string(lines[1]);
    manifest.size = *size;
    manifest.signedPart = bytes.substr(0, signedEnd);
    return manifest;
}

}  // namespace updates
