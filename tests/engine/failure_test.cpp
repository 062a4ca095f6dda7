/*
 * Tests independent helpers: the result check that throws Failure, the label lookup for encoder
 * kinds, and the clock with its conversion to 100 ns units. failureOf turns a throw into a plain
 * string, so the raised message can be compared directly.
 */
#include <gtest/gtest.h>

#include "base/clock.h"
#include "base/encoder_kind.h"
#include "base/failure.h"

namespace zelk {
namespace {

std::wstring failureOf(HResult hr, const std::wstring& message) {
    try {
        throwIfFailed(hr, message);
    } catch (const Failure& failure) {
        return failure.message;
    }
    return L"<nothing raised>";
}

TEST(ThrowIfFailed, AppendsTheResultInUpperCaseHex) {
    EXPECT_EQ(failureOf(static_cast<HResult>(0x80004005), L"M"), L"M (0x80004005)");
    EXPECT_EQ(failureOf(static_cast<HResult>(0x88890003), L"Звук"), L"Звук (0x88890003)");
    // As 32 bits, -1 is all ones, hence eight F digits; the separating space stays even when the
    // message is empty.
    EXPECT_EQ(failureOf(-1, L""), L" (0xFFFFFFFF)");
}

TEST(ThrowIfFailed, SuccessCodesRaiseNothing) {
    EXPECT_NO_THROW(throwIfFailed(0, L"M"));
    EXPECT_NO_THROW(throwIfFailed(1, L"M"));  // S_FALSE
    // The largest value with the sign bit clear, so still a success.
    EXPECT_NO_THROW(throwIfFailed(0x7FFFFFFF, L"M"));
}

TEST(EncoderLabel, EveryKindAndOutOfRangeValues) {
    const struct {
        std::int32_t kind;
        const wchar_t* label;
    } cases[] = {
        {0, L"Подготовка"},  {1, L"MJPEG · CPU"},  {2, L"H.264 · Windows"}, {3, L"H.264 · CPU"},
        {4, L"H.264 · GPU"}, {5, L"NVIDIA NVENC"}, {6, L"Intel H.264"},     {7, L"AMD H.264"},
        {8, L"Подготовка"},  {-1, L"Подготовка"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(encoderLabel(c.kind), c.label) << c.kind;
    }
}

TEST(Clock, SplitConversionDoesNotOverflow) {
    // 10 MHz counters convert one to one; a 3 GHz counter near 2^62 would
    // overflow a plain counter × 10 000 000.
    EXPECT_EQ(ticksToHundredNs(123456789, 10'000'000), 123456789);
    const std::int64_t frequency = 3'000'000'000;
    const std::int64_t counter = (std::int64_t{1} << 62) + 12345;
    // Whole seconds and the remainder are converted separately. The remainder is below 3·10^9, so
    // its product with 10^7 stays under 3·10^16 and fits in 64 bits.
    const std::int64_t expected =
        counter / frequency * 10'000'000 + counter % frequency * 10'000'000 / frequency;
    EXPECT_EQ(ticksToHundredNs(counter, frequency), expected);
    EXPECT_GT(ticksToHundredNs(counter, frequency), 0);
    // 5.5 seconds of ticks give 5.5 × 10 000 000 units.
    EXPECT_EQ(ticksToHundredNs(frequency * 5 + frequency / 2, frequency), 55'000'000);
}

TEST(Clock, IsMonotonic) {
    std::int64_t previous = clockNow();
    for (int i = 0; i < 1000; ++i) {
        const std::int64_t now = clockNow();
        // Equal neighbours are allowed, since two quick readings may fall on the same tick.
        ASSERT_GE(now, previous);
        previous = now;
    }
}

}  // namespace
}  // namespace zelk
