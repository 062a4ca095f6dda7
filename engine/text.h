#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelk {

// Length in UTF-16 code units, the unit every character limit of the program
// counts in (wchar_t is UTF-16 on Windows and UTF-32 on Linux).
std::size_t utf16Length(std::wstring_view text);

// Conversions used at the Linux file-system and process boundary. Invalid
// input is replaced by U+FFFD rather than dropped.
std::string toUtf8(std::wstring_view text);
std::wstring fromUtf8(std::string_view text);

bool endsWith(std::wstring_view text, std::wstring_view suffix);

}  // namespace zelk
