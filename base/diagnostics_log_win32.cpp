/*
 * Stores the log files under the user's Local AppData through the Win32 file calls.
 * diagnosticsLogFolder finds the path and openLogFolder wraps it without touching the disk; the
 * folders appear with the first append that misses them. Files are opened anew for each operation
 * and shared for reading, writing and deleting, so several processes can log while one prunes or
 * reads. Failures come back as false, 0 or an empty result. platformDescription stands apart and
 * names the running system.
 */
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "base/diagnostics_log.h"
#include "base/unique_handle_win32.h"

namespace zelk {

namespace {

class Win32LogFolder final : public LogFolder {
public:
    explicit Win32LogFolder(std::wstring path) : path_(std::move(path)) {}

    bool append(const std::wstring& name, std::string_view bytes) override {
        UniqueHandle file = openForAppend(name);
        // The handle is tested first because OPEN_ALWAYS sets a last error on success as well.
        // Only a missing folder is worth a second try; other errors, such as denied access, would
        // just repeat.
        if (!file && GetLastError() == ERROR_PATH_NOT_FOUND) {
            // "…\Zelk" and "…\Zelk\Logs" on first use.
            const std::size_t slash = path_.find_last_of(L'\\');
            // CreateDirectoryW makes one level at a time, so the parent comes first. Its results
            // are not looked at: a folder that exists already fails too, and the second open shows
            // whether the path is there.
            if (slash != std::wstring::npos) {
                CreateDirectoryW(path_.substr(0, slash).c_str(), nullptr);
            }
            CreateDirectoryW(path_.c_str(), nullptr);
            file = openForAppend(name);
        }
        if (!file) {
            return false;
        }
        // One write per line: with FILE_APPEND_DATA each lands at the end as
        // a whole, so lines of processes that share the file never mix.
        DWORD written = 0;
        return WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                         nullptr) &&
               written == bytes.size();
    }

    std::uint64_t size(const std::wstring& name) override {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesExW(file(name).c_str(), GetFileExInfoStandard, &data)) {
            return 0;
        }
        // Widened before the shift, since a DWORD has only 32 bits: high 1 and low 5 give
        // 4294967301.
        return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }

    std::vector<std::wstring> names() override {
        std::vector<std::wstring> found;
        WIN32_FIND_DATAW data{};
        HANDLE search = FindFirstFileW((path_ + L"\\*").c_str(), &data);
        // FindFirstFileW reports failure with INVALID_HANDLE_VALUE, not null. On success data
        // already holds the first entry, hence the do loop.
        if (search == INVALID_HANDLE_VALUE) {
            return found;
        }
        do {
            // This also drops "." and "..", which the pattern matches and which are directories.
            if (!(data.dwFileAttributes &
                  (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
                found.emplace_back(data.cFileName);
            }
        } while (FindNextFileW(search, &data));
        FindClose(search);
        return found;
    }

    bool remove(const std::wstring& name) override {
        return DeleteFileW(file(name).c_str()) != FALSE;
    }

    std::string read(const std::wstring& name) override {
        std::string text;
        // Write sharing is needed here: without it the open fails while any process has the file
        // open for appending.
        UniqueHandle handle(CreateFileW(file(name).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!handle) {
            return text;
        }
        char buffer[65536];
        DWORD got = 0;
        // At the end of the file ReadFile succeeds with 0 bytes, so both results are tested.
        while (ReadFile(handle.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
            text.append(buffer, got);
        }
        return text;
    }

private:
    std::wstring file(const std::wstring& name) const { return path_ + L"\\" + name; }

    // Creates the file when it is missing, but not its folder. Delete sharing lets another process
    // prune the file while this handle is open.
    UniqueHandle openForAppend(const std::wstring& name) const {
        return UniqueHandle(CreateFileW(file(name).c_str(), FILE_APPEND_DATA,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    }

    std::wstring path_;
};

}  // namespace

std::wstring diagnosticsLogFolder() {
    PWSTR local = nullptr;
    std::wstring folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local)) && local) {
        folder = std::wstring(local) + L"\\Zelk\\Logs";
    }
    // Freed on every path, also after a failure; a null pointer is allowed.
    CoTaskMemFree(local);
    return folder;
}

std::wstring diagnosticsLogFolderForUsers() {
    // For showing only. The variable is left unexpanded, so the text does not carry the user's
    // name; Explorer expands it, but the file calls behind openLogFolder do not.
    return L"%LOCALAPPDATA%\\Zelk\\Logs";
}

std::unique_ptr<LogFolder> openLogFolder(const std::wstring& path) {
    if (path.empty()) {
        return nullptr;
    }
    return std::make_unique<Win32LogFolder>(path);
}

std::uint32_t logProcessId() {
    return GetCurrentProcessId();
}

std::string platformDescription() {
    // RtlGetVersion tells the real version; GetVersionEx is capped by the
    // manifest's compatibility list.
    using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW info{};
    // The call reads the structure's size to know which layout it was given, so it has to be set
    // first.
    info.dwOSVersionInfoSize = sizeof(info);
    // ntdll.dll is loaded in every Windows process, so its handle is looked up without loading it
    // or having to free it.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto get = ntdll ? reinterpret_cast<GetVersion>(
                                 reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                           : nullptr;
    if (!get || get(&info) != 0) {
        return "Windows";
    }
    std::string text = "Windows " + std::to_string(info.dwMajorVersion) + "." +
                       std::to_string(info.dwMinorVersion) + "." +
                       std::to_string(info.dwBuildNumber);
    // Wine tells itself apart through an export of its own.
    if (ntdll && GetProcAddress(ntdll, "wine_get_version")) {
        using WineVersion = const char*(CDECL*)();
        const auto wine = reinterpret_cast<WineVersion>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")));
        text += std::string(" (Wine ") + wine() + ")";
    }
    return text;
}

}  // namespace zelk
