#pragma once

#include <windows.h>
#include <shlobj.h>
#include <knownfolders.h>

#include <string>

namespace zelk {

// The path of a known folder (SHGetKnownFolderPath with `flags`), empty when
// the shell cannot give it.
std::wstring knownFolderPath(REFKNOWNFOLDERID id, DWORD flags);

}  // namespace zelk
