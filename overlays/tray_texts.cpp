/*
 * Composes the tray icon's tooltip: the state first, then the elapsed time while recording, and
 * last the key that applies in that state.
 */
#include "overlays/tray_texts.h"

#include "ui/controller_texts.h"

namespace zelk {

std::wstring trayTooltip(const TrayTooltipInputs& in) {
    std::wstring tip = L"Зелк — " + stateText({in.state, in.gameWait, in.haveSavedRecording});
    if (in.state == AppState::Recording) {
        tip += L"  " + formatElapsed(in.elapsedSeconds);
        if (in.stopRegistered) {
            tip += L"\nСтоп  " + in.stopKeyName;
        }
    } else if (in.state == AppState::Idle && in.startRegistered) {
        tip += L"\nСтарт  " + in.startKeyName;
    }
    // The key line stands last, so it is what an overlong tooltip loses first. A cut through a
    // surrogate pair leaves 126 characters instead of 127.
    if (tip.size() > kTrayTooltipLength) {
        tip.resize(kTrayTooltipLength);
        // Half of a surrogate pair would show as a box.
        if (tip.back() >= 0xD800 && tip.back() <= 0xDBFF) {
            tip.pop_back();
        }
    }
    return tip;
}

}  // namespace zelk
