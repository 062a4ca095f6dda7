#pragma once

#include <string>
#include <vector>

namespace zelk::cli {

// Writes a line of text to standard output or standard error as UTF-8 (or
// as wide text when the stream is a Windows console).
// False when standard output could not take it (a full disk, a closed
// stream); the failure is also kept for outputFailure.
bool printOut(const std::wstring& line);
void printErr(const std::wstring& line);
// Many lines to standard output in one write, each ended as printOut ends it.
bool printOutLines(const std::vector<std::wstring>& lines);
// Fields for scripts: each as it is, ended by a NUL byte, in one write.
bool printOutNulFields(const std::vector<std::wstring>& fields);

// Empty while everything meant for standard output reached it; else the
// message that says it did not and why.
std::wstring outputFailure();

}  // namespace zelk::cli
