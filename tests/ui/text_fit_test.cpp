/*
 * Runs shortenText over a table of texts, each with a box size and the exact result expected. The
 * box is a function that counts characters instead of measuring glyphs, so the results hang on no
 * font or screen.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/text.h"
#include "ui/text_fit.h"

namespace zelk {
namespace {

// A box that takes `room` characters, whatever they are.
auto room(std::size_t characters) {
    // The count is captured by copy, so the returned function stays valid after this call has
    // ended.
    return [characters](const std::wstring& text) { return text.size() <= characters; };
}

TEST(ShortenText, PlainTextLosesItsEndAPathItsMiddle) {
    const struct {
        const char* what;
        std::wstring text;
        bool path;
        std::size_t room;
        std::wstring expected;
    } cases[] = {
        {"fits", L"Готов к записи", false, 14, L"Готов к записи"},
        {"empty", L"", true, 0, L""},
        {"plain text", L"Очень длинный текст", false, 10, L"Очень дли…"},
        {"a path keeps its beginning and its last name",
         L"D:\\Очень длинное имя папки\\Записи экрана Зелк", true, 30,
         L"D:\\Очень д…\\Записи экрана Зелк"},
        {"forward slashes", L"C:/Users/Мария/Видео/Зелк", true, 14, L"C:/Users…/Зелк"},
        {"a folder path ending in a separator", L"C:\\Videos\\Зелк\\", true, 10, L"C:\\…\\Зелк\\"},
        {"a last name too long for the box keeps its end", L"C:\\Зелк 2024-05-01 10.22.33.mp4",
         true, 12, L"…0.22.33.mp4"},
        {"a name without separators keeps both ends", L"Зелк 2024-05-01", true, 9, L"Зелк…5-01"},
        {"a box too small for anything", L"D:\\a\\b", true, 1, L"…"},
    };
    for (const auto& c : cases) {
        const std::wstring shortened = shortenText(c.text, c.path, room(c.room));
        EXPECT_EQ(shortened, c.expected) << c.what << ": " << toUtf8(shortened);
        // The ellipsis counts towards the room: "Очень дли…" is nine characters plus one, exactly
        // 10. The floor of one leaves space for an ellipsis standing alone.
        EXPECT_LE(shortened.size(), std::max<std::size_t>(c.room, 1)) << c.what;
    }
}

}  // namespace
}  // namespace zelk
