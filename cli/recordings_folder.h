#pragma once

#include <string>

namespace zelk::cli {

// The user's videos folder + "Зелк", created when missing; empty when no
// such folder can be found or made.
std::wstring defaultRecordingsFolder();

// Creates the folder and any missing folders above it; true when it exists
// as a folder afterwards.
bool ensureFolder(const std::wstring& folder);

}  // namespace zelk::cli
