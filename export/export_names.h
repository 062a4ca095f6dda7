#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelk {

// The order-number part of a recording's name: " — Заказ " and the number.
constexpr const wchar_t* kOrderMarker = L" — Заказ ";
// What marks a copy prepared for a messenger; such a file is not exported
// again by the clipboard copy.
constexpr const wchar_t* kTelegramMarker = L" — Telegram";
// How many final names an export tries: " (2)" … " (1000)" after the first.
constexpr int kExportMaxNames = 1000;
// A temporary name this long (in UTF-16 units) or longer is refused.
constexpr std::size_t kExportMaxTemporaryUnits = 260;

// The names an export derives from its source recording.
struct ExportNames {
    std::wstring stem;       // the name up to the order marker (or the extension) + " — Telegram"
    std::wstring orderPart;  // " — Заказ 123", or empty
    std::wstring temporary;  // stem + ".<pid>.<tick>.export.mp4"
};

// The names for sourcePath, or nothing when the file name has neither an
// order marker nor an extension. Only the file name is searched: dots and
// markers in folder names do not count.
std::optional<ExportNames> exportNames(const std::wstring& sourcePath, std::uint32_t processId,
                                       std::uint64_t tickCount);

// The process id in the name of an export's temporary file
// ("… — Telegram.<pid>.<tick>.export.mp4"), or nothing for any other name.
std::optional<std::uint32_t> exportTemporaryOwner(std::wstring_view fileName);

// final(k): stem + orderPart + ".mp4" for k = 1, with " (k)" after the stem
// for k = 2 … 1000.
std::wstring exportFinalName(const ExportNames& names, int k);

}  // namespace zelk
