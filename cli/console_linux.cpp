#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "base/errno_text_linux.h"
#include "base/text.h"
#include "cli/console.h"

namespace zelk::cli {

namespace {

// The first failed write to standard output, as errno gave it; 0 for none.
int outputError = 0;

// A standard descriptor that was closed when the program started stays taken
// by /dev/null, so that no file the program opens can become fd 1 and get the
// output; standard output then counts as failed from the start.
bool stdoutClosedAtStart = false;

void protectStandardDescriptors(int, char**, char**) {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            if (opened >= 0 && opened != fd) {
                ::dup2(opened, fd);
                ::close(opened);
            }
            if (fd == STDOUT_FILENO) {
                stdoutClosedAtStart = true;
            }
        }
    }
}

__attribute__((section(".preinit_array"),
               used)) void (*const protectFirst)(int, char**, char**) = protectStandardDescriptors;

bool writeAll(FILE* stream, const std::string& bytes) {
    if (stream == stdout && stdoutClosedAtStart) {
        outputError = outputError ? outputError : EBADF;
        return false;
    }
    errno = 0;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    const bool flushed = fflush(stream) == 0;
    if (written && flushed) {
        return true;
    }
    // A reader that has gone (`zelk-cli list | head -1`) wanted no more:
    // nothing is lost that anyone waits for.
    if (stream == stdout && outputError == 0 && errno != EPIPE) {
        outputError = errno != 0 ? errno : EIO;
    }
    clearerr(stream);
    return false;
}

}  // namespace

bool printOutLines(const std::vector<std::wstring>& lines) {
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
    return bytes.empty() || writeAll(stdout, bytes);
}

bool printOutNulFields(const std::vector<std::wstring>& fields) {
    std::string bytes;
    for (const std::wstring& field : fields) {
        appendUtf8(bytes, field);
        bytes += '\0';
    }
    return bytes.empty() || writeAll(stdout, bytes);
}

bool printOut(const std::wstring& line) {
    return writeAll(stdout, toUtf8(line) + "\n");
}

void printErr(const std::wstring& line) {
    writeAll(stderr, toUtf8(line) + "\n");
}

std::wstring outputFailure() {
    if (outputError == 0) {
        return {};
    }
    return L"Не удалось вывести результат в стандартный вывод" + errnoSuffix(outputError) + L".";
}

}  // namespace zelk::cli
