#include <windows.h>

#include <string>

#include "base/text.h"
#include "cli/console.h"

namespace zelk::cli {

namespace {

void writeText(DWORD which, const std::wstring& text) {
    HANDLE stream = GetStdHandle(which);
    if (stream == nullptr || stream == INVALID_HANDLE_VALUE) {
        return;
    }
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

void printLine(DWORD which, const std::wstring& line) {
    writeText(which, line + L"\r\n");
}

}  // namespace

void printOutLines(const std::vector<std::wstring>& lines) {
    std::wstring text;
    for (const std::wstring& line : lines) {
        text += line;
        text += L"\r\n";
    }
    if (!text.empty()) {
        writeText(STD_OUTPUT_HANDLE, text);
    }
}

void printOut(const std::wstring& line) {
    printLine(STD_OUTPUT_HANDLE, line);
}
void printErr(const std::wstring& line) {
    printLine(STD_ERROR_HANDLE, line);
}

}  // namespace zelk::cli
