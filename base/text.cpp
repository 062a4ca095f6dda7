#include "base/text.h"

#include <cstdint>

namespace zelk {

namespace {

constexpr bool kWideIsUtf16 = sizeof(wchar_t) == 2;
constexpr char32_t kReplacement = 0xFFFD;
// A byte that is not UTF-8 in a Linux file name is kept as the lone surrogate
// U+DC00 + byte (U+DC80 … U+DCFF), which no valid text contains, and written
// back as that byte: the name reaches the file system unchanged.
constexpr char32_t kEscapedByte = 0xDC00;

bool isEscapedByte(char32_t unit) {
    return !kWideIsUtf16 && unit >= kEscapedByte + 0x80 && unit <= kEscapedByte + 0xFF;
}

// Reads one code point from wide text at i, advancing i.
char32_t nextCodePoint(std::wstring_view text, std::size_t& i) {
    char32_t unit = static_cast<char32_t>(text[i++]);
    if (isEscapedByte(unit)) {
        return unit;
    }
    if constexpr (kWideIsUtf16) {
        if (unit >= 0xD800 && unit <= 0xDBFF && i < text.size()) {
            char32_t low = static_cast<char32_t>(text[i]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                ++i;
                return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            }
        }
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            return kReplacement;
        }
    }
    if (unit > 0x10FFFF || (unit >= 0xD800 && unit <= 0xDFFF)) {
        return kReplacement;
    }
    return unit;
}

// How many bytes appendUtf8 writes for one code point from nextCodePoint.
std::size_t utf8Bytes(char32_t cp) {
    if (cp < 0x80 || isEscapedByte(cp)) {
        return 1;
    }
    return cp < 0x800 ? 2 : (cp < 0x10000 ? 3 : 4);
}

// Writes text as UTF-8 from put on (room for 4 bytes a unit) and returns the end.
char* encodeUtf8(std::wstring_view text, char* put) {
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = nextCodePoint(text, i);
        if (cp < 0x80) {
            *put++ = static_cast<char>(cp);
        } else if (isEscapedByte(cp)) {
            *put++ = static_cast<char>(cp - kEscapedByte);
        } else if (cp < 0x800) {
            *put++ = static_cast<char>(0xC0 | (cp >> 6));
            *put++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *put++ = static_cast<char>(0xE0 | (cp >> 12));
            *put++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *put++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            *put++ = static_cast<char>(0xF0 | (cp >> 18));
            *put++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *put++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *put++ = static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return put;
}

}  // namespace

std::size_t utf16Length(std::wstring_view text) {
    if constexpr (kWideIsUtf16) {
        return text.size();
    }
    std::size_t units = 0;
    for (wchar_t c : text) {
        units += 1 + (static_cast<std::uint32_t>(c) >> 16 != 0);
    }
    return units;
}

void appendUtf8(std::string& out, std::wstring_view text) {
    // A line or a path: through a buffer on the stack, in one pass.
    char buffer[1024];
    if (text.size() <= sizeof buffer / 4) {
        out.append(buffer, static_cast<std::size_t>(encodeUtf8(text, buffer) - buffer));
        return;
    }
    // Longer text: its exact length first, so that the bytes go straight into place.
    std::size_t length = 0;
    for (std::size_t i = 0; i < text.size();) {
        length += utf8Bytes(nextCodePoint(text, i));
    }
    const std::size_t start = out.size();
    out.resize(start + length);
    encodeUtf8(text, out.data() + start);
}

std::string toUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    appendUtf8(out, text);
    return out;
}

namespace {

void decodeUtf8(std::string_view text, bool escapeInvalid, std::wstring& out) {
    static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    // No byte gives more than one unit, nor a sequence of four bytes more
    // than two: the length of the text is room enough.
    out.resize(text.size());
    wchar_t* put = out.data();
    auto append = [&put](char32_t cp) {
        if constexpr (kWideIsUtf16) {
            if (cp >= 0x10000) {
                cp -= 0x10000;
                *put++ = static_cast<wchar_t>(0xD800 + (cp >> 10));
                *put++ = static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
                return;
            }
        }
        *put++ = static_cast<wchar_t>(cp);
    };
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            *put++ = static_cast<wchar_t>(lead);
            ++i;
            continue;
        }
        int extra = (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : 0;
        char32_t cp = lead & (0x3F >> extra);
        bool valid = extra > 0 && i + extra < text.size();
        for (int k = 1; valid && k <= extra; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            cp = (cp << 6) | (next & 0x3F);
        }
        if (!valid || cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            append(escapeInvalid && !kWideIsUtf16 ? kEscapedByte + lead : kReplacement);
            ++i;
            continue;
        }
        append(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    out.resize(static_cast<std::size_t>(put - out.data()));
}

}  // namespace

std::wstring fromUtf8(std::string_view text) {
    std::wstring out;
    decodeUtf8(text, false, out);
    return out;
}

std::wstring fromNativeBytes(std::string_view bytes) {
    std::wstring out;
    decodeUtf8(bytes, true, out);
    return out;
}

void assignNativeBytes(std::wstring& out, std::string_view bytes) {
    decodeUtf8(bytes, true, out);
}

bool endsWith(std::wstring_view text, std::wstring_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace zelk
