#pragma once

#include <string>
#include <string_view>

namespace zelk {

// The platform's case-insensitive, locale-aware order of file names
// (lstrcmpiW on Windows, compareNamesLikeWindows elsewhere): negative, 0 or
// positive.
int compareFileNames(std::wstring_view a, std::wstring_view b);

// A portable model of lstrcmpiW for the names this program deals with:
// ignoring case, hyphens and apostrophes weigh only when all else is equal,
// punctuation sorts before digits, digits before Latin letters, Latin before
// Cyrillic ("ё" and "й" as "е" and "и" with a mark).
int compareNamesLikeWindows(std::wstring_view a, std::wstring_view b);

// Bytes whose order (as std::string compares them) is the order of
// compareNamesLikeWindows, for sorting many names without rebuilding their
// weights at each comparison.
std::string nameSortKey(std::wstring_view name);
// nameSortKey appended to out.
void appendNameSortKey(std::string& out, std::wstring_view name);

// Upper case of Latin, Latin-1 and Cyrillic letters; other units unchanged.
wchar_t foldCase(wchar_t c);

bool startsWithIgnoringCase(std::wstring_view text, std::wstring_view prefix);

}  // namespace zelk
