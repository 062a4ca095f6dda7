#include "input/raw_keyboard_win32.h"

namespace zelk {

std::optional<RawKeyEvent> readRawKeyboard(HRAWINPUT input) {
    RAWINPUT raw{};
    UINT size = sizeof(raw);
    const UINT read = GetRawInputData(input, RID_INPUT, &raw, &size, sizeof(RAWINPUTHEADER));
    // A keyboard record is the 24-byte header and 16 bytes of RAWKEYBOARD.
    if (read == static_cast<UINT>(-1) || read < 40 || raw.header.dwType != RIM_TYPEKEYBOARD) {
        return std::nullopt;
    }
    return rawKeyEventOf(raw.data.keyboard.VKey, raw.data.keyboard.MakeCode,
                         raw.data.keyboard.Flags);
}

}  // namespace zelk
