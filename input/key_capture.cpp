/*
 * Decides what a key-down during capture leads to, then which hint follows the attempt to register
 * it.
 */
#include "input/key_capture.h"

namespace zelk {

CaptureKeyOutcome captureKeyOutcome(KeyCode code, bool autoRepeat) {
    if (autoRepeat) {
        return CaptureKeyOutcome::Ignored;
    }
    return isAllowedKey(code) ? CaptureKeyOutcome::TryKey : CaptureKeyOutcome::NotAllowed;
}

std::wstring_view captureResultHint(bool registered, bool fileKnown, bool startWritten,
                                    bool stopWritten) {
    if (!registered) {
        return kCaptureHintBusy;
    }
    // One failed write is enough to show the not-saved hint.
    if (fileKnown && startWritten && stopWritten) {
        return {};
    }
    return kCaptureHintNotSaved;
}

}  // namespace zelk
