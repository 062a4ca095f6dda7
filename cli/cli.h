#pragma once

#include <string>
#include <vector>

namespace zelk::cli {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Runs one command line (without the program name) and returns the exit code.
int runCli(const std::vector<std::wstring>& args);

int verifyCommand(const std::vector<std::wstring>& args);
int recoverCommand(const std::vector<std::wstring>& args);
int recordCommand(const std::vector<std::wstring>& args);
int replayCommand(const std::vector<std::wstring>& args);
int exportCommand(const std::vector<std::wstring>& args);
int selftestCommand(const std::vector<std::wstring>& args);
int listCommand(const std::vector<std::wstring>& args);
int orderCommand(const std::vector<std::wstring>& args);
int updateCommand(const std::vector<std::wstring>& args);

// Makes the platform code ready for a command that captures, encodes, exports
// or updates (on Linux: opens the platform module beside the program). Empty
// when it is ready, else the message to show.
std::wstring preparePlatform();

// Prints the usage text to standard error with a leading reason and returns kExitUsage.
int usageError(const std::wstring& reason);

}  // namespace zelk::cli
