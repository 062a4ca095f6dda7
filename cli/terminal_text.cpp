/*
 * Rewrites names that hold control characters so that a terminal can show them. needsQuotes serves
 * both the decision to quote and the choice of escape, so the two agree on what a control
 * character is. Kept bytes are tested apart, because alone they do not cause quoting.
 */
#include "cli/terminal_text.h"

#include <cstdint>

#include "base/text.h"

namespace zelk::cli {

namespace {

// Bytes that were not UTF-8 come from the file system as U+DC80 … U+DCFF.
bool isKeptByte(std::uint32_t u) {
    return u >= 0xDC80 && u <= 0xDCFF;
}

bool isUnicodeControl(std::uint32_t u) {
    return u == 0x2028 || u == 0x2029 || (u >= 0x202A && u <= 0x202E) ||
           (u >= 0x2066 && u <= 0x2069);
}

bool needsQuotes(std::uint32_t u) {
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || isUnicodeControl(u);
}

// Writes three digits even for small values, so that a digit following in the name is not read as
// part of the escape: 0x1B gives \033.
void appendOctal(std::wstring& out, std::uint32_t byte) {
    out += L'\\';
    out += static_cast<wchar_t>(L'0' + ((byte >> 6) & 7));
    out += static_cast<wchar_t>(L'0' + ((byte >> 3) & 7));
    out += static_cast<wchar_t>(L'0' + (byte & 7));
}

}  // namespace

bool needsTerminalQuotes(std::wstring_view name) {
    for (wchar_t c : name) {
        if (needsQuotes(static_cast<std::uint32_t>(c))) {
            return true;
        }
    }
    return false;
}

std::wstring quotedForTerminal(std::wstring_view name) {
    if (!needsTerminalQuotes(name)) {
        return std::wstring(name);
    }
    std::wstring out = L"$'";
    for (wchar_t c : name) {
        const auto u = static_cast<std::uint32_t>(c);
        switch (c) {
            case L'\n':
                out += L"\\n";
                continue;
            case L'\t':
                out += L"\\t";
                continue;
            case L'\r':
                out += L"\\r";
                continue;
            case L'\\':
                out += L"\\\\";
                continue;
            case L'\'':
                out += L"\\'";
                continue;
            default:
                break;
        }
        if (isKeptByte(u)) {
            // Taking away 0xDC00 restores the byte: U+DC9B is 0x9B and comes out as \233.
            appendOctal(out, u - 0xDC00);
        } else if (u < 0x80 && needsQuotes(u)) {
            appendOctal(out, u);
        } else if (needsQuotes(u)) {
            // C1 controls and the Unicode ones by their code point.
            static constexpr wchar_t kHex[] = L"0123456789abcdef";
            out += L"\\u";
            for (int shift = 12; shift >= 0; shift -= 4) {
                out += kHex[(u >> shift) & 15];
            }
        } else {
            out += c;
        }
    }
    out += L'\'';
    return out;
}

}  // namespace zelk::cli
