#include <windows.h>

#include <string>

#include "cli/console.h"
#include "engine/text.h"

namespace zelk::cli {

namespace {

void printLine(DWORD which, const std::wstring& line) {
    HANDLE stream = GetStdHandle(which);
    if (stream == nullptr || stream == INVALID_HANDLE_VALUE) {
        return;
    }
    const std::wstring text = line + L"\r\n";
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(stream, &mode)) {
        WriteConsoleW(stream, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    // Redirected to a file or a pipe: UTF-8 bytes.
    const std::string bytes = toUtf8(text);
    WriteFile(stream, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace

void printOut(const std::wstring& line) {
    printLine(STD_OUTPUT_HANDLE, line);
}
void printErr(const std::wstring& line) {
    printLine(STD_ERROR_HANDLE, line);
}

}  // namespace zelk::cli
