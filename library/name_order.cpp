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

// The place of an upper-case Russian letter (U+0410 … U+042F, not "Й") in
// the alphabet without "ё" and "й".
constexpr std::array<std::uint8_t, 32> kCyrillicIndex = [] {
    std::array<std::uint8_t, 32> places{};
    for (std::uint32_t u = 0x410; u <= 0x42F; ++u) {
        const std::size_t at = kCyrillic.find(static_cast<wchar_t>(u + 0x20));
        places[u - 0x410] = static_cast<std::uint8_t>(at == std::wstring_view::npos ? 0 : at);
    }
    return places;
}();

std::uint32_t cyrillicIndex(std::uint32_t upper) {
    return kCyrillicIndex[upper - 0x410];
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

// Hands the weights of text to sink at three levels: primary (one per
// letter, digit or sign, with its mark: case-insensitive accents, "ё" and
// "й") and the word-sort characters with their places.
template <typename Sink>
void weighName(std::wstring_view text, Sink& sink) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = foldCase(text[i]);
        const auto u = static_cast<std::uint32_t>(c);
        // Letters and digits first: they make up most of a name.
        if (c >= L'A' && c <= L'Z') {
            sink.primary(kLatinBase + static_cast<std::uint32_t>(c - L'A'), 0);
            continue;
        }
        if (c >= L'0' && c <= L'9') {
            sink.primary(kDigitBase + static_cast<std::uint32_t>(c - L'0'), 0);
            continue;
        }
        if (u >= 0x410 && u <= 0x42F && u != 0x419) {
            sink.primary(kCyrillicBase + cyrillicIndex(u), 0);
            continue;
        }
        if (u < 0x80) {
            // Punctuation, word-sort characters and controls from a table.
            const std::uint16_t entry = asciiTable()[u];
            if (entry & kAsciiWordSort) {
                sink.special(i, entry & ~kAsciiWordSort);
            } else if (entry != 0) {
                sink.primary(kPunctuationBase + entry - 1, 0);
            }
            continue;
        }
        if (isIgnorable(c)) {
            continue;
        }
        if (std::size_t at = kWordSort.find(c); at != std::wstring_view::npos) {
            sink.special(i, static_cast<std::uint32_t>(at) + 1);
            continue;
        }
        if (std::size_t at = kPunctuation.find(c); at != std::wstring_view::npos) {
            sink.primary(kPunctuationBase + static_cast<std::uint32_t>(at), 0);
        } else if (u >= 0xC0 && u <= 0xFF && kLatin1Base[u - 0xC0] != L'\0') {
            sink.primary(kLatinBase + static_cast<std::uint32_t>(kLatin1Base[u - 0xC0] - L'a'), u);
        } else if (u == 0x2116) {  // "№" sorts as "No"
            sink.primary(kLatinBase + static_cast<std::uint32_t>(L'n' - L'a'), 0);
            sink.primary(kLatinBase + static_cast<std::uint32_t>(L'o' - L'a'), u);
        } else if (u >= 0x391 && u <= 0x3C9) {
            sink.primary(kGreekBase + (u - 0x391), 0);
        } else if (u == 0x401 || u == 0x419) {
            // "ё" and "й" are "е" and "и" with a mark.
            sink.primary(kCyrillicBase + cyrillicIndex(u == 0x401 ? 0x415 : 0x418), 1);
        } else if (u >= 0x400 && u <= 0x4FF) {
            sink.primary(kCyrillicBase + 0x40 + u, 0);
        } else {
            sink.primary(kOtherBase + u, 0);
        }
    }
}

// An earlier hyphen weighs more than a later one; so does an earlier mark
// in a key's sparse list of marks.
std::uint32_t placeWeight(std::size_t position) {
    return 0xFFFFFFu - static_cast<std::uint32_t>(position & 0xFFFFFF);
}

// The weights of one name, level by level, for the comparison itself.
struct SortKey {
    std::vector<std::uint32_t> primaries;
    std::vector<std::uint32_t> marks;     // one per primary weight
    std::vector<std::uint32_t> specials;  // place, weight, place, weight, …

    void primary(std::uint32_t weight, std::uint32_t mark) {
        primaries.push_back(weight);
        marks.push_back(mark);
    }
    void special(std::size_t position, std::uint32_t weight) {
        specials.push_back(placeWeight(position));
        specials.push_back(weight);
    }
};

SortKey sortKey(std::wstring_view text) {
    SortKey key;
    weighName(text, key);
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

void appendNameSortKey(std::string& out, std::wstring_view name) {
    // The primary weights, a zero, the marks that are not zero as (place
    // among the primary weights, mark) pairs, a zero, then the word-sort
    // pairs. Each value is written so that bytes compare as the values do and
    // no value's bytes begin another's: below 0xE000 as two bytes (the first
    // below 0xE0), below 2^24 as 0xE0 and three bytes, else as 0xE1 and four.
    // Every primary weight and every place is above 0, so a zero ends a
    // shorter sequence first; equal primaries mean equally long mark
    // sequences, which the sparse pairs order as the full sequences would.
    struct Values {
        std::vector<std::uint32_t> primaries;
        std::vector<std::uint32_t> marks;
        std::vector<std::uint32_t> specials;

        void primary(std::uint32_t weight, std::uint32_t mark) {
            if (mark != 0) {
                marks.push_back(placeWeight(primaries.size()));
                marks.push_back(mark);
            }
            primaries.push_back(weight);
        }
        void special(std::size_t position, std::uint32_t weight) {
            specials.push_back(placeWeight(position));
            specials.push_back(weight);
        }
    };
    thread_local Values values;
    values.primaries.clear();
    values.marks.clear();
    values.specials.clear();
    weighName(name, values);
    values.primaries.push_back(0);
    values.marks.push_back(0);

    auto size = [](std::uint32_t value) -> std::size_t {
        return value < 0xE000 ? 2 : (value < 0x1000000 ? 4 : 5);
    };
    std::size_t length = 0;
    for (const auto* level : {&values.primaries, &values.marks, &values.specials}) {
        for (std::uint32_t value : *level) {
            length += size(value);
        }
    }
    const std::size_t start = out.size();
    out.resize(start + length);
    auto* put = reinterpret_cast<unsigned char*>(out.data() + start);
    for (const auto* level : {&values.primaries, &values.marks, &values.specials}) {
        for (std::uint32_t value : *level) {
            if (value >= 0x1000000) {
                *put++ = 0xE1;
                *put++ = static_cast<unsigned char>(value >> 24);
            } else if (value >= 0xE000) {
                *put++ = 0xE0;
            }
            if (value >= 0xE000) {
                *put++ = static_cast<unsigned char>(value >> 16);
            }
            *put++ = static_cast<unsigned char>(value >> 8);
            *put++ = static_cast<unsigned char>(value);
        }
    }
}

std::string nameSortKey(std::wstring_view name) {
    std::string key;
    appendNameSortKey(key, name);
    return key;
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
    if (int order = compareSequences(left.primaries, right.primaries); order != 0) {
        return order;
    }
    if (int order = compareSequences(left.marks, right.marks); order != 0) {
        return order;
    }
    return compareSequences(left.specials, right.specials);
}

}  // namespace zelk
