// Stands in for ffmpeg in the export tests under Wine. Its command line is the
// export's, fixed, so the environment says what to do:
//   ZELK_FAKE_EXPORT_LOG   every run appends its command line (UTF-8) as one line
//   ZELK_FAKE_EXPORT_PLAN  what the runs do in turn, comma-separated:
//                          copy  copy ZELK_FAKE_EXPORT_MP4 to the output, exit 0
//                          fail  write a partial output, exit 1
//                          none  exit 0 without writing anything
//                          empty create an empty output, exit 0
//                          hang  write a partial output, then never end
// The output is the last argument.
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

namespace {

std::wstring variable(const wchar_t* name) {
    wchar_t buffer[4096];
    const DWORD length = GetEnvironmentVariableW(name, buffer, 4096);
    return length > 0 && length < 4096 ? std::wstring(buffer, length) : std::wstring();
}

std::string utf8(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), size,
                        nullptr, nullptr);
    return bytes;
}

std::string readAll(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    std::string bytes;
    if (file == INVALID_HANDLE_VALUE) {
        return bytes;
    }
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
        bytes.append(buffer, got);
    }
    CloseHandle(file);
    return bytes;
}

bool write(const std::wstring& path, const std::string& bytes, DWORD disposition) {
    HANDLE file =
        CreateFileW(path.c_str(), disposition == OPEN_ALWAYS ? FILE_APPEND_DATA : GENERIC_WRITE,
                    FILE_SHARE_READ, nullptr, disposition, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    const bool ok =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size();
    CloseHandle(file);
    return ok;
}

}  // namespace

int wmain() {
    const std::wstring log = variable(L"ZELK_FAKE_EXPORT_LOG");
    const std::string earlier = readAll(log);
    std::size_t run = 0;
    for (char c : earlier) {
        run += c == '\n' ? 1 : 0;
    }
    write(log, utf8(GetCommandLineW()) + "\n", OPEN_ALWAYS);

    std::vector<std::wstring> plan;
    std::wstring text = variable(L"ZELK_FAKE_EXPORT_PLAN") + L",";
    for (std::size_t comma; (comma = text.find(L',')) != std::wstring::npos;
         text.erase(0, comma + 1)) {
        plan.push_back(text.substr(0, comma));
    }
    const std::wstring action = run < plan.size() ? plan[run] : L"fail";

    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments || count < 2) {
        return 2;
    }
    const std::wstring output = arguments[count - 1];
    LocalFree(arguments);

    if (action == L"copy") {
        return write(output, readAll(variable(L"ZELK_FAKE_EXPORT_MP4")), CREATE_NEW) ? 0 : 3;
    }
    if (action == L"none") {
        return 0;
    }
    if (action == L"empty") {
        return write(output, "", CREATE_NEW) ? 0 : 3;
    }
    write(output, "partial", CREATE_NEW);
    if (action == L"hang") {
        Sleep(INFINITE);
    }
    return 1;
}
