#include <gtest/gtest.h>

#include "base/text.h"

namespace zelk {
namespace {

std::wstring gamepad() {
    // U+1F3AE, one code point outside the basic plane.
    if (sizeof(wchar_t) == 2) {
        return std::wstring{static_cast<wchar_t>(0xD83C), static_cast<wchar_t>(0xDFAE)};
    }
    return std::wstring(1, static_cast<wchar_t>(0x1F3AE));
}

TEST(Text, Utf16LengthCountsSurrogatePairsAsTwo) {
    EXPECT_EQ(utf16Length(L""), 0u);
    EXPECT_EQ(utf16Length(L"Зелк "), 5u);
    EXPECT_EQ(utf16Length(L" — Заказ "), 9u);
    EXPECT_EQ(utf16Length(gamepad()), 2u);
    EXPECT_EQ(utf16Length(L"a" + gamepad() + L"b"), 4u);
}

TEST(Text, Utf8RoundTrip) {
    const std::wstring samples[] = {L"", L"plain", L"Зелк 2026-03-07 18-04-09 — резерв 2.avi",
                                    L"№ #_-.", gamepad() + L"x"};
    for (const std::wstring& sample : samples) {
        EXPECT_EQ(fromUtf8(toUtf8(sample)), sample);
    }
    EXPECT_EQ(toUtf8(L"Зе"), "\xD0\x97\xD0\xB5");
    EXPECT_EQ(toUtf8(gamepad()), "\xF0\x9F\x8E\xAE");
    EXPECT_EQ(toUtf8(L"—"), "\xE2\x80\x94");
}

TEST(Text, InvalidUtf8BecomesReplacementCharacters) {
    const std::wstring replacement(1, static_cast<wchar_t>(0xFFFD));
    const struct {
        const char* bytes;
        std::wstring expected;
    } cases[] = {
        {"a\xFF"
         "b",
         L"a" + replacement + L"b"},
        {"\xD0", replacement},  // cut short at the end
        {"\xD0"
         "a",
         replacement + L"a"},                                       // continuation missing
        {"\xC0\xAF", replacement + replacement},                    // overlong '/'
        {"\xED\xA0\x80", replacement + replacement + replacement},  // encoded surrogate
        {"\xF4\x90\x80\x80", replacement + replacement + replacement + replacement},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fromUtf8(c.bytes), c.expected) << c.bytes;
    }
}

TEST(Text, NativeNamesKeepBytesThatAreNotUtf8) {
    const std::string names[] = {"plain",    "Зелк",     "caf\xE9",      "\xFF\xFE",
                                 "a\xD0",    "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                                 "\x80z\xBF"};
    for (const std::string& name : names) {
        const std::wstring wide = fromNativeBytes(name);
        if (sizeof(wchar_t) == 4) {
            EXPECT_EQ(toUtf8(wide), name) << name;
        }
        // Valid text is decoded as before.
        if (fromUtf8(name).find(static_cast<wchar_t>(0xFFFD)) == std::wstring::npos) {
            EXPECT_EQ(wide, fromUtf8(name)) << name;
        }
    }
    // Two names that differ only in such bytes stay apart (Windows names
    // are wide already and never come this way).
    if (sizeof(wchar_t) == 4) {
        EXPECT_NE(fromNativeBytes("\xE9"), fromNativeBytes("\xE8"));
    }
}

// The forms that reuse or extend a string give what the plain ones give, for
// short texts and for texts longer than any file name.
TEST(Text, AppendingAndAssigningMatchThePlainConversions) {
    const std::string pieces[] = {"plain ", "Зелк ", "\xF0\x9F\x8E\xAE", "caf\xE9", "\xFF"};
    std::string bytes;
    std::wstring reused = L"left over from before, longer than the next names";
    for (int round = 0; round < 120; ++round) {
        bytes += pieces[round % 5];
        assignNativeBytes(reused, bytes);
        EXPECT_EQ(reused, fromNativeBytes(bytes)) << round;
        std::string appended = "head:";
        appendUtf8(appended, reused);
        EXPECT_EQ(appended, "head:" + toUtf8(reused)) << round;
        if (sizeof(wchar_t) == 4) {
            EXPECT_EQ(appended.substr(5), bytes) << round;
        }
    }
    EXPECT_GT(reused.size(), 256u);
    assignNativeBytes(reused, "");
    EXPECT_TRUE(reused.empty());
}

TEST(Text, EndsWith) {
    EXPECT_TRUE(endsWith(L"a.partial.mp4", L".partial.mp4"));
    EXPECT_FALSE(endsWith(L"a.PARTIAL.mp4", L".partial.mp4"));
    EXPECT_FALSE(endsWith(L"mp4", L".mp4"));
    EXPECT_TRUE(endsWith(L"x", L""));
}

}  // namespace
}  // namespace zelk
