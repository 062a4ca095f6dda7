/*
 * Turns the text of the order field into a new file name and renames the recording.
 * applyOrderNumber trims the text, checks its units, composes the path, then checks the ending and
 * the lengths before it touches the disk. The first failed check decides the outcome, which
 * orderMessage maps to the user's text.
 */
#include "library/order_number.h"

#include "base/text.h"
#include "engine/outputs/recording_files.h"
#include "library/catalogue.h"
#include "library/name_order.h"

namespace zelk {

namespace {

constexpr std::wstring_view kForbidden = L"<>:\"/\\|?*";

// The size test must come first, since the subtraction would wrap around for a text shorter than
// the suffix.
bool endsWithIgnoringCase(std::wstring_view text, std::wstring_view suffix) {
    return text.size() >= suffix.size() &&
           startsWithIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace

// With number 15, "a — Заказ 12.mp4" becomes "a — Заказ 15.mp4"; with an empty number it becomes
// "a.mp4".
std::wstring composeOrderedName(std::wstring_view oldPath, std::wstring_view number) {
    const std::size_t nameStart = fileNameStart(oldPath);
    std::size_t dot = oldPath.rfind(L'.');
    // A dot before the name belongs to a folder, as in "v1.2\clip", and starts no extension.
    if (dot == std::wstring_view::npos || dot < nameStart) {
        dot = oldPath.size();  // no extension: nothing to keep after the number
    }
    const std::size_t marker = oldPath.find(kOrderMarker, nameStart);
    // A missing marker is npos, larger than any dot, so the cut then falls at the extension.
    const std::size_t cut = marker < dot ? marker : dot;
    std::wstring result(oldPath.substr(0, cut));
    if (!number.empty()) {
        result += kOrderMarker;
        result += number;
    }
    result += oldPath.substr(dot);
    return result;
}

bool isAllowedOrderUnit(wchar_t unit) {
    const auto u = static_cast<std::uint32_t>(unit);
    if (u < 0x20 || kForbidden.find(unit) != std::wstring_view::npos) {
        return false;
    }
    return !(u >= 0x202A && u <= 0x202E) && !(u >= 0x2066 && u <= 0x2069);
}

std::wstring trimOrderNumber(std::wstring_view text) {
    const std::size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring_view::npos) {
        return {};
    }
    // A non-space exists here, so last is valid: "  12 " gives first 2, last 3 and length 2.
    const std::size_t last = text.find_last_not_of(L' ');
    return std::wstring(text.substr(first, last - first + 1));
}

OrderResult applyOrderNumber(FileSystem& files, const std::wstring& oldPath,
                             std::wstring_view fieldText) {
    OrderResult result;
    // A missing file is the dialog's failed rename; only something else
    // under a recording's name is not a recording.
    if (!isGalleryRecordingName(fileNameOf(oldPath)) ||
        (!files.isRegularFile(oldPath) && files.exists(oldPath))) {
        result.outcome = OrderOutcome::NotARecording;
        return result;
    }
    const std::wstring number = trimOrderNumber(fieldText);
    // Only spaces were trimmed, so a tab at either end is refused here.
    for (wchar_t unit : number) {
        if (!isAllowedOrderUnit(unit)) {
            result.outcome = OrderOutcome::BadCharacters;
            return result;
        }
    }
    result.newPath = composeOrderedName(oldPath, number);
    // The number "5.partial" before ".mp4" would give such an ending, though each of its units is
    // allowed.
    if (!number.empty() && (endsWithIgnoringCase(result.newPath, kPartialMp4Suffix) ||
                            endsWithIgnoringCase(result.newPath, kExportSuffix))) {
        result.outcome = OrderOutcome::BadCharacters;
        return result;
    }
    // A number of 64 units passes and 65 fails; a path of 259 passes and 260 fails.
    if (utf16Length(number) > kOrderNumberLimit ||
        utf16Length(result.newPath) >= kOrderedPathLimit) {
        result.outcome = OrderOutcome::TooLong;
        return result;
    }
    // The comparison is exact, so a change of case alone still goes on to the move.
    if (result.newPath == oldPath) {
        result.outcome =
            files.exists(oldPath) ? OrderOutcome::Unchanged : OrderOutcome::RenameFailed;
        return result;
    }
    result.outcome = files.moveNoReplace(oldPath, result.newPath) ? OrderOutcome::Renamed
                                                                  : OrderOutcome::RenameFailed;
    return result;
}

const wchar_t* orderMessage(OrderOutcome outcome) {
    switch (outcome) {
        case OrderOutcome::NotARecording:
            return kMessageOrderNotARecording;
        case OrderOutcome::BadCharacters:
            return kMessageOrderCharacters;
        case OrderOutcome::TooLong:
            return kMessageOrderTooLong;
        case OrderOutcome::RenameFailed:
            return kMessageOrderRenameFailed;
        case OrderOutcome::Renamed:
        case OrderOutcome::Unchanged:
            break;
    }
    return L"";
}

}  // namespace zelk
