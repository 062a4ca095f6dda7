#include "library/name_order.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zelk {

namespace {

// Punctuation and symbols in the order lstrcmpiW gives them; all of them sort
// before the digits.
constexpr std::wstring_view kPunctuation =
    L" \u00A0!\"#$%&()*,./:;?@[\\]^_`{|}~+<=>\u00AB\u00BB\u00B7";

// Hyphens, dashes and the apostrophe: "word sort" characters that count only
// when the names are otherwise equal.
constexpr std::wstring_view kWordSort = L"'-\u2010\u2011\u2012\u2013\u2014\u2015\uFE63\uFF0D";

// The Russian alphabet without "ё" and "й", which sort as marked "е" and "и".
constexpr std::wstring_view kCyrillic = L"абвгдежзиклмнопрстуфхцчшщъыьэюя";

// Base letters of Latin-1 U+00C0..U+00FF ('\0' where the unit is no letter).
constexpr wchar_t kLatin1Base[] =
    L"aaaaaaaceeeeiiiidnooooo\0ouuuuyts"
    L"aaaaaaaceeeeiiiidnooooo\0ouuuuyty";
static_assert(sizeof(kLatin1Base) / sizeof(wchar_t) == 65);

enum Primary : std::uint32_t {
    kPunctuationBase = 0x100,
    kDigitBase = 0x200,
    kLatinBase = 0x300,
    kGreekBase = 0x400,
    kCyrillicBase = 0x500,
    kOtherBase = 0x10000,
};

bool isIgnorable(wchar_t c) {
    const auto u = static_cast<std::uint32_t>(c);
    return u < 0x20 || (u >= 0x7F && u < 0xA0) || (u >= 0x200B && u <= 0x200F) ||
           (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0xFEFF;
}

constexpr std::uint16_t kAsciiWordSort = 0x8000;

// For each ASCII unit other than letters and digits: 0 for an ignorable
// control, kAsciiWordSort | weight for a word-sort character, else its
// punctuation index + 1.
const std::array<std::uint16_t, 128>& asciiTable() {
    static const std::array<std::uint16_t, 128> table = [] {
        std::array<std::uint16_t, 128> entries{};
        for (std::size_t at = 0; at < kPunctuation.size(); ++at) {
            if (static_cast<std::uint32_t>(kPunctuation[at]) < 0x80) {
                entries[static_cast<std::size_t>(kPunctuation[at])] =
                    static_cast<std::uint16_t>(at + 1);
            }
        }
        for (std::size_t at = 0; at < kWordSort.size(); ++at) {
            if (static_cast<std::uint32_t>(kWordSort[at]) < 0x80) {
                entries[static_cast<std::size_t>(kWordSort[at])] =
                    static_cast<std::uint16_t>(kAsciiWordSort | (at + 1));
            }
        }
        return entries;
    }();
    return table;
}

struct SortKey {
    std::vector<std::uint32_t> primary;
    std::vector<std::uint32_t> marks;
    std::vector<std::uint32_t> special;  // ~position, weight, ~position, weight, …
};

void addLatin(SortKey& key, wchar_t lower, std::uint32_t mark) {
    key.primary.push_back(kLatinBase + static_cast<std::uint32_t>(lower - L'a'));
    key.marks.push_back(mark);
}

SortKey sortKey(std::wstring_view text) {
    SortKey key;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = foldCase(text[i]);
        const auto u = static_cast<std::uint32_t>(c);
        // Letters and digits first: they make up most of a name.
        if (c >= L'A' && c <= L'Z') {
            addLatin(key, static_cast<wchar_t>(c - L'A' + L'a'), 0);
            continue;
        }
        if (c >= L'0' && c <= L'9') {
            key.primary.push_back(kDigitBase + static_cast<std::uint32_t>(c - L'0'));
            key.marks.push_back(0);
            continue;
        }
        if (u >= 0x410 && u <= 0x42F && u != 0x419) {
            const wchar_t lower = static_cast<wchar_t>(u + 0x20);
            key.primary.push_back(kCyrillicBase +
                                  static_cast<std::uint32_t>(kCyrillic.find(lower)));
            key.marks.push_back(0);
            continue;
        }
        if (u < 0x80) {
            // Punctuation, word-sort characters and controls from a table.
            const std::uint16_t entry = asciiTable()[u];
            if (entry & kAsciiWordSort) {
                key.special.push_back(0xFFFFFFu - static_cast<std::uint32_t>(i & 0xFFFFFF));
                key.special.push_back(entry & ~kAsciiWordSort);
            } else if (entry != 0) {
                key.primary.push_back(kPunctuationBase + entry - 1);
                key.marks.push_back(0);
            }
            continue;
        }
        if (isIgnorable(c)) {
            continue;
        }
        if (std::size_t at = kWordSort.find(c); at != std::wstring_view::npos) {
            // An earlier hyphen weighs more than a later one.
            key.special.push_back(0xFFFFFFu - static_cast<std::uint32_t>(i & 0xFFFFFF));
            key.special.push_back(static_cast<std::uint32_t>(at) + 1);
            continue;
        }
        if (std::size_t at = kPunctuation.find(c); at != std::wstring_view::npos) {
            key.primary.push_back(kPunctuationBase + static_cast<std::uint32_t>(at));
            key.marks.push_back(0);
        } else if (u >= 0xC0 && u <= 0xFF && kLatin1Base[u - 0xC0] != L'\0') {
            addLatin(key, kLatin1Base[u - 0xC0], u);
        } else if (u == 0x2116) {  // "№" sorts as "No"
            addLatin(key, L'n', 0);
            addLatin(key, L'o', u);
        } else if (u >= 0x391 && u <= 0x3C9) {
            key.primary.push_back(kGreekBase + (u - 0x391));
            key.marks.push_back(0);
        } else if (u == 0x401 || u == 0x419) {
            // "ё" and "й" are "е" and "и" with a mark.
            const wchar_t base = u == 0x401 ? L'е' : L'и';
            key.primary.push_back(kCyrillicBase + static_cast<std::uint32_t>(kCyrillic.find(base)));
            key.marks.push_back(1);
        } else if (u >= 0x400 && u <= 0x4FF) {
            key.primary.push_back(kCyrillicBase + 0x40 + u);
            key.marks.push_back(0);
        } else {
            key.primary.push_back(kOtherBase + u);
            key.marks.push_back(0);
        }
    }
    return key;
}

int compareSequences(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

std::string nameSortKey(std::wstring_view name) {
    const SortKey key = sortKey(name);
    // Each weight as three bytes, most significant first, so that bytes
    // compare as the weights do. Every primary weight is above 0, so the
    // zero separator ends a shorter primary sequence first; marks come one
    // per primary weight, so equal primaries mean marks of equal length.
    std::string bytes(3 * (2 * key.primary.size() + key.special.size() + 1), '\0');
    char* out = bytes.data();
    auto put = [&out](std::uint32_t weight) {
        *out++ = static_cast<char>((weight >> 16) & 0xFF);
        *out++ = static_cast<char>((weight >> 8) & 0xFF);
        *out++ = static_cast<char>(weight & 0xFF);
    };
    for (std::uint32_t weight : key.primary) {
        put(weight);
    }
    put(0);
    for (std::uint32_t mark : key.marks) {
        put(mark);
    }
    for (std::uint32_t special : key.special) {
        put(special);
    }
    return bytes;
}

wchar_t foldCase(wchar_t c) {
    const auto u = static_cast<std::uint32_t>(c);
    if (c >= L'a' && c <= L'z') {
        return static_cast<wchar_t>(c - 0x20);
    }
    if (u >= 0xE0 && u <= 0xFE && u != 0xF7) {
        return static_cast<wchar_t>(u - 0x20);
    }
    if (u >= 0x430 && u <= 0x44F) {
        return static_cast<wchar_t>(u - 0x20);
    }
    if (u >= 0x450 && u <= 0x45F) {
        return static_cast<wchar_t>(u - 0x50);
    }
    if (u >= 0x3B1 && u <= 0x3C9 && u != 0x3C2) {
        return static_cast<wchar_t>(u - 0x20);
    }
    return c;
}

bool startsWithIgnoringCase(std::wstring_view text, std::wstring_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (foldCase(text[i]) != foldCase(prefix[i])) {
            return false;
        }
    }
    return true;
}

int compareNamesLikeWindows(std::wstring_view a, std::wstring_view b) {
    const SortKey left = sortKey(a);
    const SortKey right = sortKey(b);
    if (int order = compareSequences(left.primary, right.primary); order != 0) {
        return order;
    }
    if (int order = compareSequences(left.marks, right.marks); order != 0) {
        return order;
    }
    return compareSequences(left.special, right.special);
}

}  // namespace zelk
