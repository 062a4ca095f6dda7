#pragma once

namespace zelk {

// Ctrl + Shift + F8 and a left click on the replay bar: asks the buffer for a
// save when it runs, holds something and no saved replay waits to be
// reported; otherwise nothing.
void requestReplaySave();

}  // namespace zelk
