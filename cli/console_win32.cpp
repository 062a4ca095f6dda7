/*
 * Sends text to the standard streams. The print functions build their whole text in memory, with
 * lines ended by CR LF and fields by NUL, and hand it to writeText in one call. The first error on
 * standard output stays in outputError, where later successes do not clear it, and outputFailure
 * turns it into a message.
 */
#include <windows.h>

#include <string>

#include "base/text.h"
#include "cli/console.h"

namespace zelk::cli {

namespace {

// The first failed write to standard output; ERROR_SUCCESS for none.
DWORD outputError = ERROR_SUCCESS;

bool writeText(DWORD which, const std::wstring& text) {
    HANDLE stream = GetStdHandle(which);
    bool written = false;
    // Stays in force when there is no usable handle, so a missing stream counts as a failed write.
    DWORD error = ERROR_INVALID_HANDLE;
    if (stream != nullptr && stream != INVALID_HANDLE_VALUE) {
        DWORD mode = 0;
        DWORD count = 0;
        // GetConsoleMode succeeds only on a console handle, which makes it the test for
        // redirection.
        if (GetConsoleMode(stream, &mode)) {
            written = WriteConsoleW(stream, text.data(), static_cast<DWORD>(text.size()), &count,
                                    nullptr) &&
                      count == text.size();
        } else {
            // Redirected to a file or a pipe: UTF-8 bytes.
            const std::string bytes = toUtf8(text);
            written = WriteFile(stream, bytes.data(), static_cast<DWORD>(bytes.size()), &count,
                                nullptr) &&
                      count == bytes.size();
        }
        error = written ? ERROR_SUCCESS : GetLastError();
    }
    // A reader that has gone (a closed pipe) wanted no more: nothing is lost
    // that anyone waits for.
    if (!written && which == STD_OUTPUT_HANDLE && outputError == ERROR_SUCCESS &&
        error != ERROR_NO_DATA && error != ERROR_BROKEN_PIPE) {
        // A short write can leave no error code. ERROR_WRITE_FAULT then stands in, because
        // ERROR_SUCCESS here would read as no failure.
        outputError = error != ERROR_SUCCESS ? error : ERROR_WRITE_FAULT;
    }
    return written;
}

}  // namespace

bool printOutLines(const std::vector<std::wstring>& lines) {
    std::wstring text;
    for (const std::wstring& line : lines) {
        text += line;
        text += L"\r\n";
    }
    // An empty list succeeds without touching the stream.
    return text.empty() || writeText(STD_OUTPUT_HANDLE, text);
}

bool printOutNulFields(const std::vector<std::wstring>& fields) {
    std::wstring text;
    for (const std::wstring& field : fields) {
        text += field;
        text += L'\0';
    }
    return text.empty() || writeText(STD_OUTPUT_HANDLE, text);
}

bool printOut(const std::wstring& line) {
    return writeText(STD_OUTPUT_HANDLE, line + L"\r\n");
}

void printErr(const std::wstring& line) {
    writeText(STD_ERROR_HANDLE, line + L"\r\n");
}

std::wstring outputFailure() {
    if (outputError == ERROR_SUCCESS) {
        return {};
    }
    wchar_t code[16];
    // The longest text, " (4294967295)", is 13 characters plus the terminator, so 16 are enough.
    wsprintfW(code, L" (%lu)", static_cast<unsigned long>(outputError));
    return L"Не удалось вывести результат в стандартный вывод" + std::wstring(code) + L".";
}

}  // namespace zelk::cli
