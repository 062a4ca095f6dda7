/*
 * Holds the controller's decisions as plain functions of their inputs, without window calls. A key
 * action becomes one KeyDecision and a finished session becomes a SessionEndPlan; the caller
 * carries both out. The only state changed here is the caller's lastToggleTick.
 */
#include "app/controller_rules.h"

#include <algorithm>

namespace zelk {

KeyDecision decideKeyAction(const KeyActionInputs& in, std::uint32_t recordStartTick,
                            std::uint32_t& lastToggleTick) {
    if (in.action == 0) {
        return KeyDecision::Nothing;
    }
    // A wait for a game takes every key first: Stop cancels it, Start and the fallback step it,
    // and the quick-panel key does nothing.
    if (in.gameWait) {
        switch (in.action) {
            case kActionStop:
                return KeyDecision::CancelGameWait;
            case kActionStart:
            case kActionFallback:
                return KeyDecision::StepGameWait;
            default:
                return KeyDecision::Nothing;
        }
    }
    if (in.action == kActionQuickPanel) {
        return KeyDecision::ToggleQuickPanel;
    }
    if (in.action == kActionStop) {
        return KeyDecision::RequestStop;
    }
    if (in.action != kActionStart && in.action != kActionFallback) {
        return KeyDecision::Nothing;
    }
    if (in.state == AppState::Idle) {
        return in.gameInForeground ? KeyDecision::StartGameRecording : KeyDecision::StartRecording;
    }
    // With separate keys Start cannot stop a recording, while the fallback key still toggles.
    if (in.keysDiffer && in.action == kActionStart) {
        return KeyDecision::Nothing;
    }
    if (in.state != AppState::Recording) {
        return KeyDecision::Nothing;
    }
    // Unsigned differences stay right across the 49.7-day wrap of the tick.
    const bool settled = in.now - recordStartTick >= 700 && in.now - lastToggleTick >= 400;
    // Ignored presses count too. With a start and last toggle at 1000, presses at 1500 and 1800
    // are ignored, and one at 2200 stops the recording.
    lastToggleTick = in.now;
    return settled ? KeyDecision::RequestStop : KeyDecision::Nothing;
}

SessionEndPlan planSessionEnd(const SessionEndInputs& in) {
    SessionEndPlan plan;
    plan.lingerIndicator = !in.exiting && !in.quiet && in.saved && !in.failed;
    // On exit no window, cue or notice is shown: an error is reported or the file copied, then the
    // window goes.
    if (in.exiting) {
        plan.showError = in.failed;
        plan.copyToClipboard = !in.failed && in.autoCopy && in.saved;
        plan.destroyWindow = true;
        return plan;
    }
    // A failure brings the window back even from the tray.
    if ((!in.hiddenToTray && !in.gameButtonVisible) || in.failed) {
        plan.showWindow = true;
    }
    if (in.failed) {
        plan.showError = true;
        return plan;
    }
    if (!in.saved) {
        return plan;
    }
    plan.playSaveCue = true;
    plan.showNotice = true;
    plan.copyToClipboard = in.autoCopy;
    return plan;
}

AppState afterFirstFrame(AppState state) {
    // A first frame reported after a stop request leaves Stopping as it is.
    return state == AppState::Starting ? AppState::Recording : state;
}

float easedProgress(std::uint32_t elapsed, std::uint32_t length) {
    // Clamped at 1, so late ticks stay at the end value. For 95 of 190 ms t is 0.5 and the result
    // 0.875; `length` must not be zero.
    const float t = std::min(1.0f, static_cast<float>(elapsed) / static_cast<float>(length));
    const float rest = 1.0f - t;
    return 1.0f - rest * rest * rest;
}

}  // namespace zelk
