/*
 * Implements CatalogueDisk on the Win32 file search. list turns the folder and prefix into one
 * wildcard pattern, and FindHandle keeps the search open until the loop over its results ends.
 * Each result already carries attributes, size and times, so these are filled in whether or not
 * details were asked for. The single disk object holds no data of its own.
 */
#include <windows.h>

#include <utility>

#include "library/catalogue_disk.h"

namespace zelk {

namespace {

std::uint64_t toFileTime(const FILETIME& time) {
    // Joins the two halves into one tick count: high 1 and low 5 give 4294967301.
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Owns a FindFirstFileW search.
class FindHandle {
public:
    explicit FindHandle(HANDLE handle) : handle_(handle) {}
    // A copy would close the same search a second time.
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    ~FindHandle() {
        // A failed search is INVALID_HANDLE_VALUE, not null, and must not reach FindClose.
        if (*this) {
            FindClose(handle_);
        }
    }
    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

class Win32CatalogueDisk final : public CatalogueDisk {
public:
    bool list(const std::wstring& folder, std::wstring_view namePrefix, bool details,
              const std::function<void(const DirectoryEntry&)>& visit) override {
        std::wstring pattern = folder;
        // Folder D:\Rec and prefix "Зелк " give the pattern "D:\Rec\Зелк *". An empty folder gives
        // a pattern starting with a backslash, the root of the current drive.
        if (pattern.empty() || pattern.back() != L'\\') {
            pattern += L'\\';
        }
        pattern += namePrefix;
        pattern += L'*';
        WIN32_FIND_DATAW data{};
        // The basic information level skips the short names, which only slow
        // the search down; the pattern matches ignoring case.
        FindHandle search(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                           FindExSearchNameMatch, nullptr,
                                           FIND_FIRST_EX_LARGE_FETCH));
        if (!search) {
            return false;
        }
        // One entry is refilled for each result, so a visitor must copy whatever it keeps after
        // returning.
        DirectoryEntry entry;
        do {
            const std::wstring_view name(data.cFileName);
            if (name == L"." || name == L"..") {
                // In a do-while, continue goes to the condition, so FindNextFileW still moves the
                // search on.
                continue;
            }
            entry.name.assign(name);
            entry.isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            entry.isReparsePoint = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            entry.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
            entry.creationTime = toFileTime(data.ftCreationTime);
            entry.lastWriteTime = toFileTime(data.ftLastWriteTime);
            visit(entry);
        } while (FindNextFileW(search.get(), &data));
        return true;
    }

    bool toLocalTime(std::uint64_t fileTime, LocalTime& local) override {
        FILETIME utc{static_cast<DWORD>(fileTime), static_cast<DWORD>(fileTime >> 32)};
        FILETIME localFile{};
        SYSTEMTIME parts{};
        if (!FileTimeToLocalFileTime(&utc, &localFile) ||
            !FileTimeToSystemTime(&localFile, &parts)) {
            return false;
        }
        local = {parts.wYear, parts.wMonth, parts.wDay, parts.wHour, parts.wMinute, parts.wSecond};
        return true;
    }

    LocalTime now() override { return localTimeNow(); }
};

}  // namespace

CatalogueDisk& platformCatalogueDisk() {
    // Created on the first call and shared by later callers, who must not delete it.
    static Win32CatalogueDisk disk;
    return disk;
}

}  // namespace zelk
