#pragma once

#include <string>

namespace zelk::cli {

// The user's videos folder + "Зелк", created when missing; empty when no
// such folder can be found or made.
std::wstring defaultRecordingsFolder();

}  // namespace zelk::cli
