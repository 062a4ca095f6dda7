#include <stdio.h>

#include "base/text.h"
#include "cli/console.h"

namespace zelk::cli {

namespace {

void printLine(FILE* stream, const std::wstring& line) {
    const std::string bytes = toUtf8(line) + "\n";
    fwrite(bytes.data(), 1, bytes.size(), stream);
    fflush(stream);
}

}  // namespace

void printOutLines(const std::vector<std::wstring>& lines) {
    std::size_t units = 0;
    for (const std::wstring& line : lines) {
        units += line.size() + 1;
    }
    std::string bytes;
    bytes.reserve(units * 2);
    for (const std::wstring& line : lines) {
        appendUtf8(bytes, line);
        bytes += '\n';
    }
    fwrite(bytes.data(), 1, bytes.size(), stdout);
    fflush(stdout);
}

void printOut(const std::wstring& line) {
    printLine(stdout, line);
}
void printErr(const std::wstring& line) {
    printLine(stderr, line);
}

}  // namespace zelk::cli
