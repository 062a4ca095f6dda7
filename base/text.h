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
// For names from the Linux file system, the command line and the
// environment: bytes that are not UTF-8 are kept (as U+DC80 … U+DCFF), so
// that toUtf8 gives back exactly the bytes that came in.
std::wstring fromNativeBytes(std::string_view bytes);
// The same into an existing string (its memory is reused): for many names in a row.
void assignNativeBytes(std::wstring& out, std::string_view bytes);
// toUtf8 appended to out.
void appendUtf8(std::string& out, std::wstring_view text);

bool endsWith(std::wstring_view text, std::wstring_view suffix);

}  // namespace zelk
