#pragma once

#include <string>
#include <string_view>

#include "base/file_system.h"

namespace zelk {

// Most UTF-16 units of an order number (the edit field's limit).
constexpr std::size_t kOrderNumberLimit = 64;
// A new path of this many UTF-16 units or more is refused.
constexpr std::size_t kOrderedPathLimit = 260;

constexpr const wchar_t* kOrderCaption = L"Номер заказа";
constexpr const wchar_t* kMessageOrderCharacters =
    L"Используйте буквы, цифры, пробелы, дефис или подчёркивание.";
constexpr const wchar_t* kMessageOrderTooLong = L"Слишком длинное имя. Сократите номер заказа.";
constexpr const wchar_t* kMessageOrderRenameFailed =
    L"Не удалось изменить имя. Закройте видео в плеере и проверьте, нет ли файла с таким именем.";

// The path a recording gets for an (already trimmed and checked) number:
// the name up to its " — Заказ " marker or its extension, " — Заказ " and
// the number when there is one, then the extension.
std::wstring composeOrderedName(std::wstring_view oldPath, std::wstring_view number);

// Every unit from U+0020 up except <>:"/\|?* and the bidirectional controls.
bool isAllowedOrderUnit(wchar_t unit);

// Spaces (U+0020 only) cut at both ends.
std::wstring trimOrderNumber(std::wstring_view text);

constexpr const wchar_t* kMessageOrderNotARecording =
    L"Номер заказа можно дать только готовой записи «Зелка»: файлу .mp4 или .avi, который "
    L"не записывается сейчас.";

enum class OrderOutcome {
    Renamed,
    NotARecording,  // kMessageOrderNotARecording

    Unchanged,      // the number was already the file's: nothing touched
    BadCharacters,  // kMessageOrderCharacters
    TooLong,        // kMessageOrderTooLong
    RenameFailed,   // kMessageOrderRenameFailed
};

struct OrderResult {
    OrderOutcome outcome = OrderOutcome::RenameFailed;
    std::wstring newPath;  // set from the composition on, also when refused later
};

// What the dialog's "Сохранить" does with the field's text. Only a regular
// file that the gallery lists may be renamed (no folder, link, FIFO, nor a
// file still being written); anything else is NotARecording. Then it trims it,
// checks it, composes the new path and renames without ever replacing a file.
// A number whose new name would end like a file still being written
// (".partial.mp4", ".export.mp4", any case) is refused as bad characters:
// both lists would hide such a recording.
OrderResult applyOrderNumber(FileSystem& files, const std::wstring& oldPath,
                             std::wstring_view fieldText);

// The user's message for a refusal; empty for Renamed and Unchanged.
const wchar_t* orderMessage(OrderOutcome outcome);

}  // namespace zelk
