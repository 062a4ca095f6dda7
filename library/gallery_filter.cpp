/*
 * Decides which recordings the gallery lists and which trim range it accepts. passesGalleryFilters
 * joins the order and date tests on a path, and parseTrimRange reads both fields through
 * parseField, which tells an empty field apart from a typed 0.
 */
#include "library/gallery_filter.h"

#include "library/catalogue.h"
#include "library/name_order.h"

namespace zelk {

namespace {

// GetDlgItemInt without sign: optional spaces, then digits up to 4294967295.
std::optional<std::uint64_t> parseField(std::wstring_view text, bool& present) {
    const std::size_t first = text.find_first_not_of(L' ');
    present = first != std::wstring_view::npos;
    if (!present) {
        return 0;
    }
    std::uint64_t value = 0;
    std::size_t i = first;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + static_cast<std::uint64_t>(text[i] - L'0');
        // Tested after each digit, so value cannot overflow 64 bits however long the text is.
        if (value > 0xFFFFFFFFull) {
            return std::nullopt;
        }
    }
    // Only digits may follow the leading spaces: "  7" gives 7, while "7 " and "-7" are refused.
    if (i == first || i != text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

bool containsIgnoringCase(std::wstring_view haystack, std::wstring_view needle) {
    if (needle.size() > haystack.size()) {
        return false;
    }
    for (std::size_t at = 0; at + needle.size() <= haystack.size(); ++at) {
        if (startsWithIgnoringCase(haystack.substr(at), needle)) {
            return true;
        }
    }
    return false;
}

std::wstring galleryDisplayDate(std::wstring_view fileName) {
    // At least 15 units are needed for the cuts below to lie inside the name. 2024 at unit 5, 03
    // at 10 and 09 at 13 give 09.03.2024.
    if (fileName.size() <= 14 || !isDayFolderName(fileName.substr(5, 10))) {
        return {};
    }
    std::wstring date;
    date += fileName.substr(13, 2);
    date += L'.';
    date += fileName.substr(10, 2);
    date += L'.';
    date += fileName.substr(5, 4);
    return date;
}

bool passesGalleryFilters(std::wstring_view path, std::wstring_view orderFilter,
                          std::wstring_view dateFilter) {
    if (!orderFilter.empty() && !containsIgnoringCase(orderNumberOf(path), orderFilter)) {
        return false;
    }
    if (dateFilter.empty()) {
        return true;
    }
    const std::wstring_view name = fileNameOf(path);
    if (galleryDisplayDate(name).find(dateFilter) != std::wstring::npos) {
        return true;
    }
    // substr throws when it starts past the end, hence the length test.
    const std::wstring_view raw = name.size() > 5 ? name.substr(5, 10) : std::wstring_view();
    return raw.find(dateFilter) != std::wstring_view::npos;
}

std::optional<TrimRange> parseTrimRange(std::wstring_view startField, std::wstring_view endField) {
    bool hasStart = false;
    bool hasEnd = false;
    const std::optional<std::uint64_t> start = parseField(startField, hasStart);
    const std::optional<std::uint64_t> end = parseField(endField, hasEnd);
    if (!start || !end || *start > 2147483647 || *end > 2147483647) {
        return std::nullopt;
    }
    // An empty end means the end of the video, so 90 and nothing pass as 90 and 0. A typed end
    // must be greater than the start: 90 and 90 fail, and so does a typed 0.
    if (hasEnd && !(*start < *end)) {
        return std::nullopt;
    }
    return TrimRange{static_cast<std::int32_t>(*start), static_cast<std::int32_t>(*end)};
}

std::wstring galleryStatus(std::size_t count) {
    return L"Найдено видео  ·  " + std::to_wstring(count);
}

}  // namespace zelk
