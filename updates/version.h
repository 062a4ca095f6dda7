#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace updates {

// A version "A.B.C" as the number A × 1 000 000 + B × 1 000 + C, which is
// how versions are ordered. Each part is 1 to 8 decimal digits without a
// leading zero (a lone 0 is allowed); 1 ≤ A ≤ 999, B and C ≤ 999.
std::optional<std::uint32_t> versionNumber(std::string_view text);
std::optional<std::uint32_t> versionNumber(std::wstring_view text);

// Whether text is a valid version newer than the running one.
bool isNewerThanRunning(std::wstring_view text);

// A decimal number of 1 to 8 digits without a leading zero.
std::optional<std::uint32_t> plainDecimal(std::string_view text);

}  // namespace updates
