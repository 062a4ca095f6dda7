/*
 * Creates replay segment files on Windows as exclusively opened, delete-on-close files in a
 * temporary folder on a fixed drive. Each create checks the folder, builds a fresh name from a
 * GUID and passes the open handle to the segment object that owns it. Reads and writes both move
 * the handle's single file pointer first, so calls on one segment must not overlap.
 */
#include "replay/segment_file_win32.h"

#include <objbase.h>

#include <memory>

#include "base/failure.h"
#include "base/unique_handle_win32.h"

namespace zelk {

namespace {

bool moveTo(HANDLE file, std::uint64_t offset) {
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(file, position, nullptr, FILE_BEGIN) != FALSE;
}

class Win32SegmentFile final : public SegmentFile {
public:
    explicit Win32SegmentFile(UniqueHandle file) : file_(std::move(file)) {}

    bool writeAt(std::uint64_t offset, const void* data, std::size_t size) override {
        // WriteFile takes a 32-bit length, so a larger size is refused before the cast could cut
        // it short.
        if (size > MAXDWORD || !moveTo(file_.get(), offset)) {
            return false;
        }
        DWORD done = 0;
        return WriteFile(file_.get(), data, static_cast<DWORD>(size), &done, nullptr) &&
               done == size;
    }

    bool readAt(std::uint64_t offset, void* buffer, std::size_t size) override {
        if (size > MAXDWORD || !moveTo(file_.get(), offset)) {
            return false;
        }
        DWORD got = 0;
        // ReadFile also succeeds when it meets the end of the file early, so the byte count has to
        // be compared as well.
        return ReadFile(file_.get(), buffer, static_cast<DWORD>(size), &got, nullptr) &&
               got == size;
    }

    HANDLE handle() const { return file_.get(); }

private:
    UniqueHandle file_;
};

UINT systemDriveType(const wchar_t* root) {
    return GetDriveTypeW(root);
}

std::wstring localTempFolder() {
    wchar_t folder[MAX_PATH];
    // The result is 0 on failure and the needed size when the buffer is too small.
    // isLocalTempFolder rejects both by length before it looks at the characters.
    DWORD length = GetTempPathW(MAX_PATH, folder);
    if (!isLocalTempFolder(folder, length, systemDriveType)) {
        fail(kMessageNeedLocalTempFolder);
    }
    return std::wstring(folder, length);
}

class Win32SegmentFiles final : public SegmentFiles {
public:
    std::unique_ptr<SegmentFile> create() override {
        const std::wstring folder = localTempFolder();
        GUID guid;
        throwIfFailed(CoCreateGuid(&guid), kMessageMediaFailure);
        // 38 characters of GUID text, braces included, and the terminating zero.
        wchar_t guidText[39];
        StringFromGUID2(guid, guidText, 39);
        // GetTempPathW ends the folder with a backslash, so none is added here.
        const std::wstring path = folder + kSegmentNamePrefix + guidText + kSegmentNameSuffix;
        // No sharing: no other process can read or change the file while it
        // exists. Delete-on-close: the system removes it when the last handle
        // goes, which includes the process being killed.
        UniqueHandle file(
            CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                        FILE_FLAG_DELETE_ON_CLOSE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, nullptr));
        if (!file) {
            fail(kMessageTempFileFailed);
        }
        return std::make_unique<Win32SegmentFile>(std::move(file));
    }
};

}  // namespace

bool isLocalTempFolder(const wchar_t* folder, DWORD length,
                       UINT (*driveType)(const wchar_t* root)) {
    // Three characters at least: the drive root itself.
    if (length < 3 || length > MAX_PATH - 1) {
        return false;
    }
    const wchar_t letter = folder[0];
    const bool isLetter = (letter >= L'A' && letter <= L'Z') || (letter >= L'a' && letter <= L'z');
    // A network path such as "\\server\share\" already fails at its first character.
    if (!isLetter || folder[1] != L':' || folder[2] != L'\\') {
        return false;
    }
    // "D:\Temp\" is reduced to "D:\", the form the drive query expects. Mapped network drives and
    // removable ones are not DRIVE_FIXED and are refused.
    const wchar_t root[4] = {letter, L':', L'\\', L'\0'};
    return driveType(root) == DRIVE_FIXED;
}

SegmentFiles& platformSegmentFiles() {
    static Win32SegmentFiles files;
    return files;
}

bool alterSegmentByteForTest(SegmentFile& file, std::uint64_t offset) {
    // Gives null for a segment of another class, and the function then returns false without
    // touching it.
    auto* segment = dynamic_cast<Win32SegmentFile*>(&file);
    if (segment == nullptr) {
        return false;
    }
    unsigned char byte = 0;
    if (!segment->readAt(offset, &byte, 1)) {
        return false;
    }
    // Inverting all bits guarantees a different value, for example 0x5A becomes 0xA5, so a sealed
    // payload containing this byte no longer matches its tag.
    byte = static_cast<unsigned char>(~byte);
    return segment->writeAt(offset, &byte, 1);
}

}  // namespace zelk
