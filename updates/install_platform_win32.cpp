/*
 * Carries out the install steps' file and process operations with Win32 calls, reporting failure
 * through the return value. The zone stream goes through the same create, write and flush path as
 * an ordinary file. Comparing reads a file back against expected bytes and returns the handle it
 * read through, so the sharing limits set at opening last until the caller drops the HeldFile.
 */
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/unique_handle_win32.h"
#include "updates/install.h"

namespace updates {

namespace {

constexpr DWORD kReadPiece = 32'768;
constexpr DWORD kPathBuffer = 260;

class Win32HeldFile final : public HeldFile {
public:
    explicit Win32HeldFile(zelk::UniqueHandle file) : file_(std::move(file)) {}

private:
    zelk::UniqueHandle file_;
};

class Win32Install final : public InstallPlatform {
public:
    std::wstring executablePath() override {
        wchar_t buffer[kPathBuffer];
        const DWORD length = GetModuleFileNameW(nullptr, buffer, kPathBuffer);
        // A full buffer means the path was cut short.
        if (length == 0 || length >= kPathBuffer) {
            return {};
        }
        return std::wstring(buffer, length);
    }

    std::uint32_t processId() override { return GetCurrentProcessId(); }

    bool writeNewFile(const std::wstring& path, const std::string& bytes) override {
        // WriteFile takes a 32-bit length, so a larger buffer is refused before the cast could
        // shorten it.
        if (bytes.size() > MAXDWORD) {
            return false;
        }
        // CREATE_NEW fails on an existing name, and that return comes before the deletion below.
        zelk::UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            return false;
        }
        DWORD written = 0;
        const bool ok = WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()),
                                  &written, nullptr) &&
                        written == bytes.size() && FlushFileBuffers(file.get());
        if (ok) {
            file.reset();
            return true;
        }
        // The handle was opened without sharing, so it has to be closed before DeleteFileW can
        // open the same name.
        file.reset();
        DeleteFileW(path.c_str());
        return false;
    }

    bool writeZoneStream(const std::wstring& newPath) override {
        // The suffix names an alternate data stream of newPath, so a failed write deletes the
        // stream and not the file itself. An already existing stream makes the call fail.
        return writeNewFile(newPath + L":Zone.Identifier", kZoneIdentifier);
    }

    bool moveFile(const std::wstring& from, const std::wstring& to) override {
        // Without the replace flag an existing target makes the move fail, and without the copy
        // flag so does a target on another volume.
        return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != FALSE;
    }

    bool deleteFile(const std::wstring& path) override {
        return DeleteFileW(path.c_str()) != FALSE;
    }

    std::unique_ptr<HeldFile> openAndCompare(const std::wstring& path,
                                             const std::string& expected) override {
        // Sharing only reads keeps others from opening the file for writing or deletion while this
        // handle lives; the open itself fails if somebody already has it open for writing.
        zelk::UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            return nullptr;
        }
        DWORD high = 0;
        const DWORD low = GetFileSize(file.get(), &high);
        // 0xFFFFFFFF is both the error value and a possible low half of a size, so GetLastError
        // decides. A non-zero high half means 4 GiB or more.
        if ((low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) || high != 0 ||
            low != expected.size()) {
            return nullptr;
        }
        std::vector<char> piece(kReadPiece);
        std::size_t at = 0;
        while (at < expected.size()) {
            const DWORD want =
                static_cast<DWORD>(std::min<std::size_t>(kReadPiece, expected.size() - at));
            DWORD got = 0;
            if (!ReadFile(file.get(), piece.data(), want, &got, nullptr) || got == 0 ||
                std::memcmp(piece.data(), expected.data() + at, got) != 0) {
                return nullptr;
            }
            // Advancing by the bytes received lets a short read continue where it stopped; a read
            // of zero bytes was already treated as a mismatch.
            at += got;
        }
        return std::make_unique<Win32HeldFile>(std::move(file));
    }

    bool startProgram(const std::wstring& exe, const std::wstring& commandLine,
                      const std::wstring& folder) override {
        // CreateProcessW may modify its command line, so it gets a writable, terminated copy.
        std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
        line.push_back(L'\0');
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
            return false;
        }
        // Not waited for: both handles go at once (the thread's first).
        const zelk::UniqueHandle processHandle(process.hProcess);
        const zelk::UniqueHandle threadHandle(process.hThread);
        return true;
    }
};

}  // namespace

InstallPlatform& platformInstall() {
    static Win32Install install;
    return install;
}

}  // namespace updates
