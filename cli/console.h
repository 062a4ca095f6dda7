#pragma once

#include <string>
#include <vector>

namespace zelk::cli {

// Writes a line of text to standard output or standard error as UTF-8 (or
// as wide text when the stream is a Windows console).
void printOut(const std::wstring& line);
void printErr(const std::wstring& line);
// Many lines to standard output in one write, each ended as printOut ends it.
void printOutLines(const std::vector<std::wstring>& lines);

}  // namespace zelk::cli
