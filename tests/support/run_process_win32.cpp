/*
 * Runs a program through CreateProcessW with its output sent to inheritable files in a TempFolder,
 * waits without a time limit and reads the files back. A failed start leaves exitCode at -1 and
 * puts the error number in err.
 */
#include <windows.h>

#include <string>

#include "base/command_line.h"
#include "base/text.h"
#include "base/unique_handle_win32.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"

namespace zelk::test {

namespace {

UniqueHandle inheritableFile(const std::wstring& path) {
    // The TRUE marks the handle as inheritable; without it the child could not use the handle as
    // its standard output or error.
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    return UniqueHandle(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace

ProcessResult runProcess(const std::vector<std::wstring>& args) {
    TempFolder folder;
    // CreateProcessW takes one command line, not an argument array, and may write into its buffer,
    // so the string is not const.
    std::wstring line =
        args.empty() ? std::wstring() : commandLine(args.front(), {args.begin() + 1, args.end()});
    ProcessResult result;
    {
        // The inner scope closes both handles before the files are read and before the folder is
        // deleted; an open handle without FILE_SHARE_DELETE would block the deletion.
        UniqueHandle out = inheritableFile(folder.file(L"out"));
        UniqueHandle err = inheritableFile(folder.file(L"err"));
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nullptr;
        startup.hStdOutput = out.get();
        startup.hStdError = err.get();
        PROCESS_INFORMATION process{};
        if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                           nullptr, &startup, &process)) {
            UniqueHandle processHandle(process.hProcess);
            UniqueHandle threadHandle(process.hThread);
            WaitForSingleObject(process.hProcess, INFINITE);
            DWORD code = 0;
            GetExitCodeProcess(process.hProcess, &code);
            // Exit codes of 0x80000000 and above turn negative: an access violation, 0xC0000005,
            // reads as -1073741819.
            result.exitCode = static_cast<int>(code);
        } else {
            // Said in the result, so that a test's failure shows why nothing ran.
            const DWORD error = GetLastError();
            result.err = "CreateProcessW failed with " + std::to_string(error);
            return result;
        }
    }
    result.out = readFile(folder.file(L"out"));
    result.err = readFile(folder.file(L"err"));
    return result;
}

std::wstring builtProgram(const std::wstring& name) {
    wchar_t module[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring path(module, length);
    // Test executables live in <build>/tests; the programs in <build>.
    path = path.substr(0, path.find_last_of(L'\\'));
    // With the program at C:\b\tests\x.exe, the first cut leaves C:\b\tests and this one C:\b.
    path = path.substr(0, path.find_last_of(L'\\'));
    return path + L"\\" + name + L".exe";
}

}  // namespace zelk::test
