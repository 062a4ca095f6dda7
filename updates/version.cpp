/*
 * Turns three-part version texts into single integers, so that ordering versions is one
 * comparison. Wide text is narrowed, split at its dots and parsed part by part; a failure at any
 * stage yields an empty optional.
 */
#include "updates/version.h"

#include <string>

#include "updates/messages.h"

namespace updates {

std::optional<std::uint32_t> plainDecimal(std::string_view text) {
    // Eight digits give at most 99999999, so the sum below cannot overflow 32 bits.
    if (text.empty() || text.size() > 8 || (text.size() > 1 && text.front() == '0')) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return value;
}

std::optional<std::uint32_t> versionNumber(std::string_view text) {
    const std::size_t first = text.find('.');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t second = text.find('.', first + 1);
    if (second == std::string_view::npos) {
        return std::nullopt;
    }
    const auto major = plainDecimal(text.substr(0, first));
    const auto minor = plainDecimal(text.substr(first + 1, second - first - 1));
    const auto patch = plainDecimal(text.substr(second + 1));
    if (!major || !minor || !patch || *major < 1 || *major > 999 || *minor > 999 || *patch > 999) {
        return std::nullopt;
    }
    // "1.20.3" gives 1020003, above the 1003000 of "1.3.0".
    return *major * 1'000'000 + *minor * 1'000 + *patch;
}

std::optional<std::uint32_t> versionNumber(std::wstring_view text) {
    std::string narrow;
    for (wchar_t c : text) {
        // Checked before the cast, which could otherwise cut a wide character down to a digit.
        if (c < 0x20 || c > 0x7E) {
            return std::nullopt;
        }
        narrow.push_back(static_cast<char>(c));
    }
    return versionNumber(narrow);
}

bool isNewerThanRunning(std::wstring_view text) {
    const auto candidate = versionNumber(text);
    const auto running = versionNumber(std::wstring_view(kRunningVersion));
    // An invalid text on either side gives false.
    return candidate && running && *candidate > *running;
}

}  // namespace updates
