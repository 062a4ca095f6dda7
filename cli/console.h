#pragma once

#include <string>

namespace zelk::cli {

// Writes a line of text to standard output or standard error as UTF-8 (or
// as wide text when the stream is a Windows console).
void printOut(const std::wstring& line);
void printErr(const std::wstring& line);

}  // namespace zelk::cli
