#pragma once

#include <string>
#include <vector>

namespace zelk::test {

struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a program with the given arguments (no shell), waits for it and
// returns its exit code and what it wrote to standard output and error.
ProcessResult runProcess(const std::vector<std::wstring>& args);

// The path of one of the project's own executables in the build folder
// ("zelk-cli" gets ".exe" on Windows).
std::wstring builtProgram(const std::wstring& name);

}  // namespace zelk::test
