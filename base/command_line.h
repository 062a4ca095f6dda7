#pragma once

#include <string>
#include <vector>

namespace zelk {

// One argument as CommandLineToArgvW and the C runtime read it back: bare
// when it is a plain option word, otherwise in double quotes with embedded
// quotes and the backslashes before them escaped, so that no argument can end
// early or add arguments of its own.
std::wstring quoteArgument(const std::wstring& argument);

// A Windows command line: the program in double quotes, then each argument
// quoted. The program is no argument: the runtime takes it up to the next
// double quote without escapes, so its path must hold none.
std::wstring commandLine(const std::wstring& program, const std::vector<std::wstring>& arguments);

}  // namespace zelk
