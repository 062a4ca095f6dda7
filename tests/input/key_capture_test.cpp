/*
 * Tests key capture in two steps: a pressed key and its modifiers become one code, which is then
 * judged as ignored, not allowed or worth trying. The hint shown after registration is checked
 * separately, including its exact wording.
 */
#include <gtest/gtest.h>

#include "input/key_capture.h"

namespace zelk {
namespace {

TEST(KeyCapture, CodesAndOutcomesOfCapturedKeys) {
    struct Case {
        std::uint32_t vk;
        bool ctrl, shift, alt;
        CaptureKeyOutcome outcome;
    };
    const Case cases[] = {
        {kVkF12, true, false, false, CaptureKeyOutcome::NotAllowed},  // Ctrl + F12
        {'A', false, true, false, CaptureKeyOutcome::NotAllowed},     // Shift + A
        {'A', true, false, false, CaptureKeyOutcome::TryKey},         // Ctrl + A
        {kVkBackslash, false, false, false, CaptureKeyOutcome::TryKey},
        {kVkF9, true, true, false, CaptureKeyOutcome::TryKey},
        {'Z', false, false, true, CaptureKeyOutcome::TryKey},
    };
    for (const Case& c : cases) {
        const KeyCode code = capturedKeyCode(c.vk, c.ctrl, c.shift, c.alt);
        EXPECT_EQ(captureKeyOutcome(code, false), c.outcome) << code;
        // A true second argument takes precedence over the key itself, so even the rows that are
        // not allowed yield Ignored.
        EXPECT_EQ(captureKeyOutcome(code, true), CaptureKeyOutcome::Ignored) << code;
    }
    EXPECT_EQ(capturedKeyCode(kVkF9, true, true, false), kFallbackKey);
    // Alt is 1 in the bits above the key and Z is 90, so the code is 1 * 256 + 90 = 346.
    EXPECT_EQ(capturedKeyCode('Z', false, false, true), 346u);
}

TEST(KeyCapture, HintAfterRegistering) {
    // A false first argument decides the hint alone, although the other three are true. Once it is
    // true, a false third or fourth argument is enough for the not-saved hint.
    EXPECT_EQ(captureResultHint(false, true, true, true),
              L"Клавиша занята. Нажмите другую или Esc");
    EXPECT_EQ(captureResultHint(true, true, true, true), L"");
    EXPECT_EQ(captureResultHint(true, false, false, false), kCaptureHintNotSaved);
    EXPECT_EQ(captureResultHint(true, true, true, false), kCaptureHintNotSaved);
    EXPECT_EQ(captureResultHint(true, true, false, true), kCaptureHintNotSaved);
    EXPECT_EQ(kCaptureHintNotSaved, L"Изменения действуют до выхода из программы");
    EXPECT_EQ(kCaptureHintNotAllowed, L"Нажмите \\, F1–F11 или Ctrl + букву. Esc — отмена");
}

}  // namespace
}  // namespace zelk
