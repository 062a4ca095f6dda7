#pragma once

#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace zelk::test {

// A recording that zelk-cli may read but not write, as this platform makes
// one: another user's file on Linux, a read-only file on Windows.
struct UnwritableRecording {
    std::wstring path;
    // How zelk-cli is started so that the file is not its own (empty: as is).
    std::vector<std::wstring> runAs;
    // Why this machine cannot make one (the test is skipped); empty when made.
    std::string impossible;
};

UnwritableRecording makeUnwritableRecording(const TempFolder& folder, const std::string& bytes);

// Makes the file writable again, so that the folder can be removed.
void releaseUnwritableRecording(const UnwritableRecording& recording);

}  // namespace zelk::test
