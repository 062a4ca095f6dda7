// Stands in for ffmpeg in the encoder-process tests under Wine (a Linux
// program started from Wine can be neither waited for nor fed through a
// pipe). It insists on the options every launch puts first, then behaves as
// the test asks:
//   --mode verify N        read the input, exit 0 iff it is the N-byte test pattern
//   --mode exit1           read the input, exit 1
//   --mode hang            read the input, then never end
//   --mode stop-reading    exit 0 at once, without reading
//   --mode sleep           never read the input and never end (a hung encoder)
//   --mode report FILE     write the arguments and the kinds of the standard
//                          handles to FILE, read the input, exit 0
//   --mode probe HANDLE    exit 1 when the handle value (hexadecimal) is an
//                          event of this process that can be set, else 0
// Started with the NVENC test's arguments ("-f lavfi …") it writes its process
// id and its arguments to "nvenc-report.txt" beside itself and behaves as
// "nvenc-test.txt" beside itself says: "pass" exits 0, "hang" never ends,
// anything else (or no file) exits 1. Copied as ffmpeg.exe into folders of
// their own, several copies behave differently.
// Without --mode it acts as the recording encoder: it reads the AVI stream,
// writes the report to the output path (the last argument) and exits 0 iff the
// stream starts like an AVI file.
#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::string readInput() {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(input, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
        bytes.append(buffer, got);
    }
    return bytes;
}

bool isPattern(const std::string& input, unsigned long long size) {
    if (input.size() != size) {
        return false;
    }
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (static_cast<unsigned char>(input[i]) !=
            static_cast<unsigned char>((i * 131 + 7) & 0xFF)) {
            return false;
        }
    }
    return true;
}

std::string utf8(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                   0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size,
                        nullptr, nullptr);
    return result;
}

const char* kindOf(DWORD standard) {
    switch (GetFileType(GetStdHandle(standard))) {
        case FILE_TYPE_PIPE:
            return "pipe";
        case FILE_TYPE_CHAR:
            return "char";
        case FILE_TYPE_DISK:
            return "disk";
        default:
            return "none";
    }
}

// One line per argument ("arg <text>", as ffmpeg's own CommandLineToArgvW
// reads the command line) and one per standard handle.
std::string describe(const std::vector<std::wstring>& arguments) {
    std::string text;
    for (const std::wstring& argument : arguments) {
        text += "arg " + utf8(argument) + "\n";
    }
    text += std::string("stdin ") + kindOf(STD_INPUT_HANDLE) + "\n";
    text += std::string("stdout ") + kindOf(STD_OUTPUT_HANDLE) + "\n";
    text += std::string("stderr ") + kindOf(STD_ERROR_HANDLE) + "\n";
    return text;
}

bool writeText(const std::wstring& path, const std::string& text) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
              written == text.size();
    return CloseHandle(file) && ok;
}

std::string readText(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {};
    }
    char buffer[256];
    DWORD got = 0;
    std::string text;
    if (ReadFile(file, buffer, sizeof(buffer), &got, nullptr)) {
        text.assign(buffer, got);
    }
    CloseHandle(file);
    return text;
}

int nvencTest(const std::vector<std::wstring>& arguments) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring folder = self;
    folder = folder.substr(0, folder.find_last_of(L'\\') + 1);
    const std::string report =
        "pid " + std::to_string(GetCurrentProcessId()) + "\n" + describe(arguments);
    if (!writeText(folder + L"nvenc-report.txt", report)) {
        return 3;
    }
    const std::string behaviour = readText(folder + L"nvenc-test.txt");
    if (behaviour.rfind("pass", 0) == 0) {
        return 0;
    }
    if (behaviour.rfind("hang", 0) == 0) {
        while (true) {
            Sleep(INFINITE);
        }
    }
    return 1;
}

}  // namespace

int wmain() {
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words) {
        return 2;
    }
    std::vector<std::wstring> all(words, words + count);
    LocalFree(words);
    if (all.size() < 4 || all[1] != L"-nostdin" || all[2] != L"-loglevel" || all[3] != L"error") {
        return 2;
    }
    std::vector<std::wstring> arguments(all.begin() + 4, all.end());
    std::wstring mode = arguments.size() >= 2 && arguments[0] == L"--mode" ? arguments[1] : L"";

    if (arguments.size() >= 2 && arguments[0] == L"-f" && arguments[1] == L"lavfi") {
        return nvencTest(arguments);
    }
    if (mode == L"sleep") {
        while (true) {
            Sleep(INFINITE);
        }
    }
    if (mode == L"stop-reading") {
        return 0;
    }
    if (mode == L"probe") {
        auto value =
            static_cast<std::uintptr_t>(std::wcstoull(arguments.at(2).c_str(), nullptr, 16));
        return SetEvent(reinterpret_cast<HANDLE>(value)) ? 1 : 0;
    }
    if (mode == L"report") {
        std::string report = describe(arguments);
        std::string input = readInput();
        report += "bytes " + std::to_string(input.size()) + "\n";
        return writeText(arguments.at(2), report) ? 0 : 3;
    }
    std::string input = readInput();
    if (mode == L"verify") {
        return isPattern(input, std::wcstoull(arguments.at(2).c_str(), nullptr, 10)) ? 0 : 1;
    }
    if (mode == L"exit1") {
        return 1;
    }
    if (mode == L"hang") {
        Sleep(INFINITE);
    }
    if (arguments.empty()) {
        return 2;
    }
    std::string report = describe(arguments) + "bytes " + std::to_string(input.size()) + "\n";
    if (!writeText(arguments.back(), report)) {
        return 3;
    }
    bool looksLikeAvi =
        input.size() >= 12 && input.compare(0, 4, "RIFF") == 0 && input.compare(8, 4, "AVI ") == 0;
    return looksLikeAvi ? 0 : 1;
}
