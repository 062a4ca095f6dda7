/*
 * Gives the shared encoder-process tests their Linux values: programs that cannot start, the
 * shortest stall and a folder with a difficult name.
 */
#include <sys/stat.h>

#include "base/text.h"
#include "tests/encoders/ffmpeg_child.h"

namespace zelk::test {

std::vector<std::wstring> unrunnablePrograms(const TempFolder& folder) {
    // A script without the execute permission.
    const std::wstring notExecutable = folder.file(L"ffmpeg");
    writeFile(notExecutable, "#!/bin/sh\nexit 0\n");
    return {folder.file(L"missing/ffmpeg"), notExecutable, folder.path()};
}

std::chrono::milliseconds shortestStall() {
    return std::chrono::milliseconds(300);
}

std::wstring awkwardFolder(const TempFolder& folder) {
    // A shell would split this name at the spaces, run the part in $( ) and drop the single
    // quotes.
    const std::wstring path = folder.file(L"2026-01-05 $(запись) 'x'");
    ::mkdir(toUtf8(path).c_str(), 0755);
    return path;
}

}  // namespace zelk::test
