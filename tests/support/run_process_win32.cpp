#include <windows.h>

#include "base/text.h"
#include "base/unique_handle_win32.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"

namespace zelk::test {

namespace {

// Quotes one argument the way CommandLineToArgvW reads it back.
std::wstring quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
        return arg;
    }
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

UniqueHandle inheritableFile(const std::wstring& path) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    return UniqueHandle(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace

ProcessResult runProcess(const std::vector<std::wstring>& args) {
    TempFolder folder;
    std::wstring commandLine;
    for (const std::wstring& arg : args) {
        commandLine += (commandLine.empty() ? L"" : L" ") + quoted(arg);
    }
    ProcessResult result;
    {
        UniqueHandle out = inheritableFile(folder.file(L"out"));
        UniqueHandle err = inheritableFile(folder.file(L"err"));
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nullptr;
        startup.hStdOutput = out.get();
        startup.hStdError = err.get();
        PROCESS_INFORMATION process{};
        if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                           nullptr, nullptr, &startup, &process)) {
            UniqueHandle processHandle(process.hProcess);
            UniqueHandle threadHandle(process.hThread);
            WaitForSingleObject(process.hProcess, INFINITE);
            DWORD code = 0;
            GetExitCodeProcess(process.hProcess, &code);
            result.exitCode = static_cast<int>(code);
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
    path = path.substr(0, path.find_last_of(L'\\'));
    return path + L"\\" + name + L".exe";
}

}  // namespace zelk::test
