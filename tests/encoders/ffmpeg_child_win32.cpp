#include <windows.h>

#include "tests/encoders/ffmpeg_child.h"

namespace zelk::test {

std::vector<std::wstring> unrunnablePrograms(const TempFolder& folder) {
    // No program name, and one with a double quote that would end it early.
    return {folder.file(L"missing\\ffmpeg.exe"), std::wstring(), folder.path(),
            std::wstring(L"C:\\a\" -evil \"b.exe")};
}

std::chrono::milliseconds shortestStall() {
    // A timed wait may end up to one timer step (15.6 ms) early.
    return std::chrono::milliseconds(250);
}

std::wstring awkwardFolder(const TempFolder& folder) {
    const std::wstring path = folder.file(L"2026-01-05 запись");
    CreateDirectoryW(path.c_str(), nullptr);
    return path;
}

}  // namespace zelk::test
