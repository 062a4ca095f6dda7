/*
 * Finds the longest shortened form that a caller's measuring function accepts. Each strategy
 * starts with one character dropped and removes one more per attempt, so the first candidate that
 * fits is the longest of its kind. The bare ellipsis is the last resort and is returned without
 * being measured.
 */
#include "ui/text_fit.h"

namespace zelk {

namespace {

constexpr wchar_t kEllipsis[] = L"…";
constexpr wchar_t kSeparators[] = L"\\/";

// The text must not be empty, or size() - 1 would wrap around; shortenText returns early for that
// case.
std::wstring shortenEnd(const std::wstring& text,
                        const std::function<bool(const std::wstring&)>& fits) {
    for (std::size_t keep = text.size() - 1; keep > 0; --keep) {
        std::wstring candidate = text.substr(0, keep) + kEllipsis;
        if (fits(candidate)) {
            return candidate;
        }
    }
    return kEllipsis;
}

// A name without separators: both of its ends stay.
std::wstring shortenMiddle(const std::wstring& text,
                           const std::function<bool(const std::wstring&)>& fits) {
    for (std::size_t keep = text.size() - 1; keep > 0; --keep) {
        // The tail gets the odd character: "abcdefgh" with keep 5 becomes "ab…fgh".
        const std::size_t tail = keep / 2 + keep % 2;
        std::wstring candidate =
            text.substr(0, keep - tail) + kEllipsis + text.substr(text.size() - tail);
        if (fits(candidate)) {
            return candidate;
        }
    }
    return kEllipsis;
}

}  // namespace

std::wstring shortenText(const std::wstring& text, bool pathEllipsis,
                         const std::function<bool(const std::wstring&)>& fits) {
    if (text.empty() || fits(text)) {
        return text;
    }
    if (!pathEllipsis) {
        return shortenEnd(text, fits);
    }
    // The last name starts at the separator before it; a folder path may end
    // in separators of its own.
    const std::size_t nameEnd = text.find_last_not_of(kSeparators);
    // For "C:\ab\cd\" nameEnd is 7 (the d) and cut is 5, so the name is "\cd\" with both its
    // separators.
    const std::size_t cut = nameEnd == std::wstring::npos ? std::wstring::npos
                                                          : text.find_last_of(kSeparators, nameEnd);
    // Text made only of separators, or with its only usable one at the front, has no beginning to
    // keep. Going on with cut 0 would also wrap cut - 1 below.
    if (cut == std::wstring::npos || cut == 0) {
        return shortenMiddle(text, fits);
    }
    const std::wstring name = text.substr(cut);
    // The first try for that path is "C:\a…\cd\".
    for (std::size_t keep = cut - 1; keep > 0; --keep) {
        std::wstring candidate = text.substr(0, keep) + kEllipsis + name;
        if (fits(candidate)) {
            return candidate;
        }
    }
    // The beginning is gone now, and the name loses its front: "…\cd\", "…cd\", "…d\", "…\".
    for (std::size_t drop = 0; drop < name.size(); ++drop) {
        std::wstring candidate = kEllipsis + name.substr(drop);
        if (fits(candidate)) {
            return candidate;
        }
    }
    return kEllipsis;
}

}  // namespace zelk
