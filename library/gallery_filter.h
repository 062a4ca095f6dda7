#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelk {

// needle occurs in haystack, letters compared ignoring case.
bool containsIgnoringCase(std::wstring_view haystack, std::wstring_view needle);

// DD.MM.YYYY from the date in units 5 to 14 of a recording's file name, or
// empty when those units do not have the day-folder form.
std::wstring galleryDisplayDate(std::wstring_view fileName);

// Both filters of the gallery (each applies only when non-empty): the order
// filter within the order number ignoring case; the date filter within the
// display date or else within units 5 to 14 of the name, exact.
bool passesGalleryFilters(std::wstring_view path, std::wstring_view orderFilter,
                          std::wstring_view dateFilter);

struct TrimRange {
    std::int32_t startSeconds = 0;
    std::int32_t endSeconds = 0;  // 0: to the end
};

// The trim fields: empty means 0; otherwise an unsigned decimal number that
// fits 32 bits. Nothing when a field is invalid, a number exceeds
// 2147483647, or the end is given and not after the start.
std::optional<TrimRange> parseTrimRange(std::wstring_view startField, std::wstring_view endField);

constexpr const wchar_t* kMessageTrimRange = L"Конец должен быть позже начала.";
constexpr const wchar_t* kMessageNothingFound = L"Нет записей по этому запросу";

// "Найдено видео  ·  " and the count.
std::wstring galleryStatus(std::size_t count);

}  // namespace zelk
