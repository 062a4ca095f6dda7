#pragma once

#include <string>

namespace zelk {

// " (No space left on device)" for ENOSPC: the system's text for an errno
// value, the technical suffix of a message from Linux code (the counterpart
// of hresultSuffix on Windows).
std::wstring errnoSuffix(int error);

}  // namespace zelk
