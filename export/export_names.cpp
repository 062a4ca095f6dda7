/*
 * Turns a recording's path into the names an export uses, and reads the owner back out of one of
 * them. exportNames cuts the path into a stem and an order part, and exportFinalName joins these
 * with a number for each try. exportTemporaryOwner parses the temporary pattern from its right
 * end, so that pattern and the one built in exportNames must change together.
 */
#include "export/export_names.h"

#include "base/path_names.h"

namespace zelk {

std::optional<ExportNames> exportNames(const std::wstring& sourcePath, std::uint32_t processId,
                                       std::uint64_t tickCount) {
    const std::size_t nameStart = fileNameStart(sourcePath);
    std::size_t dot = sourcePath.rfind(L'.');
    if (dot != std::wstring::npos && dot < nameStart) {
        dot = std::wstring::npos;
    }
    const std::size_t marker = sourcePath.find(kOrderMarker, nameStart);
    if (marker == std::wstring::npos && dot == std::wstring::npos) {
        return std::nullopt;
    }
    // The marker wins over the dot: "Clip — Заказ 12.mp4" gives the stem "Clip — Telegram" and the
    // order part " — Заказ 12", while "Clip.mp4" is cut at the dot and has no order part.
    const std::size_t cut = marker != std::wstring::npos ? marker : dot;
    // A name with the marker but without an extension keeps everything after it.
    const std::size_t orderEnd = dot != std::wstring::npos && dot > cut ? dot : sourcePath.size();

    ExportNames names;
    names.stem = sourcePath.substr(0, cut) + kTelegramMarker;
    if (marker != std::wstring::npos) {
        names.orderPart = sourcePath.substr(cut, orderEnd - cut);
    }
    names.temporary = names.stem + L"." + std::to_wstring(processId) + L"." +
                      std::to_wstring(tickCount) + L".export.mp4";
    return names;
}

namespace {

// The decimal number that ends text, cut off it; nothing without one.
std::optional<std::uint64_t> takeNumber(std::wstring_view& text) {
    // The largest 64-bit value has twenty digits. A longer run keeps a digit in front, so the
    // caller's test for a dot fails.
    std::size_t digits = 0;
    while (digits < text.size() && digits < 20 && text[text.size() - 1 - digits] >= L'0' &&
           text[text.size() - 1 - digits] <= L'9') {
        ++digits;
    }
    if (digits == 0) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (wchar_t c : text.substr(text.size() - digits)) {
        value = value * 10 + static_cast<std::uint64_t>(c - L'0');
    }
    text.remove_suffix(digits);
    return value;
}

}  // namespace

std::optional<std::uint32_t> exportTemporaryOwner(std::wstring_view fileName) {
    constexpr std::wstring_view kSuffix = L".export.mp4";
    if (!fileName.ends_with(kSuffix)) {
        return std::nullopt;
    }
    std::wstring_view rest = fileName.substr(0, fileName.size() - kSuffix.size());
    // The tick must be there, but its value is not used: "Clip — Telegram.42.9000" shrinks to
    // "Clip — Telegram.42", and 42 is then taken as the process id.
    if (!takeNumber(rest) || !rest.ends_with(L'.')) {
        return std::nullopt;
    }
    rest.remove_suffix(1);
    const std::optional<std::uint64_t> pid = takeNumber(rest);
    if (!pid || *pid > 0xFFFFFFFFu || !rest.ends_with(std::wstring(kTelegramMarker) + L".")) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*pid);
}

std::wstring exportFinalName(const ExportNames& names, int k) {
    // The number stands before the order part: k = 2 gives "Clip — Telegram (2) — Заказ 12.mp4".
    const std::wstring number = k <= 1 ? std::wstring() : L" (" + std::to_wstring(k) + L")";
    return names.stem + number + names.orderPart + L".mp4";
}

}  // namespace zelk
