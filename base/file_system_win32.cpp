/*
 * Carries out the file operations with Win32 handles, where the sharing mode of each open does the
 * work of a lock. An open fails when it clashes with the handles already out, and its own
 * restrictions last until the returned object is destroyed. openIfUnused and deleteIfUnused share
 * nothing, openForCheck admits readers, and openToFlush and openReadOnly share everything. That is
 * why markBeingWritten stays at the base version, which returns null. Reads and writes pass their
 * own offset with each call, so they need no seek beforehand.
 */
#include <windows.h>

#include "base/file_system.h"
#include "base/unique_handle_win32.h"

namespace zelk {

namespace {

class Win32CheckedFile final : public CheckedFile {
public:
    explicit Win32CheckedFile(UniqueHandle file) : file_(std::move(file)) {}

    bool readAt(std::uint64_t offset, void* buffer, std::size_t size) override {
        auto* bytes = static_cast<char*>(buffer);
        while (size > 0) {
            // On a handle opened for synchronous use this structure only supplies the position,
            // split into two 32-bit halves: offset 0x100000005 becomes Offset 5 and OffsetHigh 1.
            OVERLAPPED at{};
            at.Offset = static_cast<DWORD>(offset);
            at.OffsetHigh = static_cast<DWORD>(offset >> 32);
            // ReadFile takes a 32-bit count, so a large request goes in pieces of at most 256 MiB:
            // 600 MiB is read as 256, 256 and 88 when each piece arrives in full.
            DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
            DWORD got = 0;
            // Zero bytes mean the end of the file; without that test the loop would never finish.
            // Pieces read before a failure stay in the buffer, so its content is not to be used
            // after false.
            if (!ReadFile(file_.get(), bytes, chunk, &got, &at) || got == 0) {
                return false;
            }
            bytes += got;
            size -= got;
            offset += got;
        }
        return true;
    }

    bool size(std::uint64_t& bytes) override {
        LARGE_INTEGER value;
        if (!GetFileSizeEx(file_.get(), &value)) {
            return false;
        }
        bytes = static_cast<std::uint64_t>(value.QuadPart);
        return true;
    }

    bool flush() override { return FlushFileBuffers(file_.get()) != FALSE; }

    // Advances in the same way as readAt. A failure midway leaves the pieces already written in
    // the file, so false does not mean that nothing changed.
    bool writeAt(std::uint64_t offset, const void* data, std::size_t size) override {
        const auto* bytes = static_cast<const char*>(data);
        while (size > 0) {
            OVERLAPPED at{};
            at.Offset = static_cast<DWORD>(offset);
            at.OffsetHigh = static_cast<DWORD>(offset >> 32);
            DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
            DWORD put = 0;
            // A write that makes no progress counts as a failure, or the loop would repeat it
            // endlessly.
            if (!WriteFile(file_.get(), bytes, chunk, &put, &at) || put == 0) {
                return false;
            }
            bytes += put;
            size -= put;
            offset += put;
        }
        return true;
    }

    bool truncate(std::uint64_t size) override {
        // Sets the end of the file directly by handle, without moving the file pointer there first
        // as SetEndOfFile requires.
        FILE_END_OF_FILE_INFO end{};
        end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
        return SetFileInformationByHandle(file_.get(), FileEndOfFileInfo, &end, sizeof(end)) !=
               FALSE;
    }

private:
    UniqueHandle file_;
};

class Win32FileSystem final : public FileSystem {
public:
    CreateOutcome createDirectory(const std::wstring& path) override {
        if (CreateDirectoryW(path.c_str(), nullptr)) {
            return CreateOutcome::Created;
        }
        // A plain file with this name gives the same error, so a caller that needs a folder must
        // still ask isPlainDirectory.
        return GetLastError() == ERROR_ALREADY_EXISTS ? CreateOutcome::AlreadyExists
                                                      : CreateOutcome::Failed;
    }

    bool isPlainDirectory(const std::wstring& path) override {
        DWORD attributes = GetFileAttributesW(path.c_str());
        // Both bits are masked and only the directory bit may remain: a junction carries both and
        // is turned down.
        return attributes != INVALID_FILE_ATTRIBUTES &&
               (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ==
                   FILE_ATTRIBUTE_DIRECTORY;
    }

    bool exists(const std::wstring& path) override {
        return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    bool isRegularFile(const std::wstring& path) override {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES &&
               (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                              FILE_ATTRIBUTE_DEVICE)) == 0;
    }

    CreateOutcome createNewFile(const std::wstring& path) override {
        // CREATE_NEW fails on an existing name, so the check and the creation are one step. The
        // handle closes on return, leaving the empty file behind.
        UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file) {
            return CreateOutcome::Created;
        }
        DWORD error = GetLastError();
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS
                   ? CreateOutcome::AlreadyExists
                   : CreateOutcome::Failed;
    }

    std::unique_ptr<CheckedFile> openForCheck(const std::wstring& path,
                                              OpenOutcome& outcome) override {
        UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            // A writer that still has the file open causes this error. It is told apart from the
            // rest because it can pass once that handle closes.
            outcome = GetLastError() == ERROR_SHARING_VIOLATION ? OpenOutcome::SharingViolation
                                                                : OpenOutcome::Failed;
            return nullptr;
        }
        outcome = OpenOutcome::Opened;
        return std::make_unique<Win32CheckedFile>(std::move(file));
    }

    bool moveNoReplace(const std::wstring& from, const std::wstring& to) override {
        // Without the replace flag an existing target makes the call fail, and without the copy
        // flag so does a move to another volume. Write-through holds the return until the move has
        // reached the disk.
        return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != FALSE;
    }

    bool deleteFile(const std::wstring& path) override {
        return DeleteFileW(path.c_str()) != FALSE;
    }

    void sleepMilliseconds(int milliseconds) override { Sleep(static_cast<DWORD>(milliseconds)); }
    std::vector<std::wstring> listFiles(const std::wstring& folder) override {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found;
        // The pattern matches every entry, including "." and "..", which the directory test in the
        // loop drops.
        HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) {
            return names;
        }
        // The first entry has already been delivered by FindFirstFileW, so it must be handled
        // before asking for the next.
        do {
            if ((found.dwFileAttributes &
                 (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
                names.push_back(found.cFileName);
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
        return names;
    }
    bool deleteIfUnused(const std::wstring& path) override {
        // No sharing at all: any handle still open on the file (a writer's)
        // makes this fail, and closing ours deletes it.
        UniqueHandle file(CreateFileW(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT,
                                      nullptr));
        // The result is taken before the handle closes on return. The reparse flag opens a link
        // itself, so the link is deleted and not its target.
        return static_cast<bool>(file);
    }
    std::unique_ptr<CheckedFile> openIfUnused(const std::wstring& path) override {
        // No sharing: a writer's handle still open makes this fail, and ours
        // keeps any writer out until it is closed.
        UniqueHandle file(
            CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        // Names of pipes and consoles can be opened too; only a file on a disk is accepted.
        if (!file || GetFileType(file.get()) != FILE_TYPE_DISK) {
            return nullptr;
        }
        return std::make_unique<Win32CheckedFile>(std::move(file));
    }
    std::unique_ptr<CheckedFile> openToFlush(const std::wstring& path) override {
        // The size without opening the file, which could keep its writer out.
        WIN32_FILE_ATTRIBUTE_DATA data{};
        // Both halves have to be zero: a file of exactly 4 GiB has a low half of 0 and is not
        // empty.
        if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
            (data.nFileSizeLow == 0 && data.nFileSizeHigh == 0)) {
            return nullptr;
        }
        // FlushFileBuffers on this handle writes out the file's cached data,
        // whichever handle wrote it.
        UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            return nullptr;
        }
        return std::make_unique<Win32CheckedFile>(std::move(file));
    }
    bool freeSpace(const std::wstring& path, std::uint64_t& bytes) override {
        // The folder of the file: the file itself may not exist yet.
        const std::size_t slash = path.find_last_of(L"\\/");
        // The slash is kept for the sake of a drive root: "C:\a" gives "C:\", whereas "C:" alone
        // would mean the current folder of that drive.
        const std::wstring folder = slash == std::wstring::npos ? path : path.substr(0, slash + 1);
        ULARGE_INTEGER available{};
        if (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) {
            return false;
        }
        // This is the amount open to the calling user, so a disk quota can make it smaller than
        // the free space of the volume.
        bytes = available.QuadPart;
        return true;
    }
};

}  // namespace

wchar_t pathSeparator() {
    return L'\\';
}

FileSystem& platformFileSystem() {
    // Built on the first call and kept until the program ends; callers borrow it and must not
    // delete it.
    static Win32FileSystem files;
    return files;
}

std::unique_ptr<CheckedFile> openReadOnly(const std::wstring& path) {
    // Sharing everything lets this open succeed beside a writer that itself shares reading. The
    // handle has no write access, so writeAt and truncate return false on the resulting file.
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file || GetFileType(file.get()) != FILE_TYPE_DISK) {
        return nullptr;
    }
    return std::make_unique<Win32CheckedFile>(std::move(file));
}

}  // namespace zelk
