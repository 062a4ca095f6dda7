#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

// The CF_HDROP block for one file: DROPFILES (pFiles 20, pt 0,0, fNC 0,
// fWide 1), the path as UTF-16 with its zero, and the list's closing zero:
// 2 × n + 24 bytes for n units, little-endian.
std::vector<std::uint8_t> dropFilesPayload(std::wstring_view path);

// The clipboard as the library uses it; the main window is the owner.
class FileClipboard {
public:
    virtual ~FileClipboard() = default;
    // Puts one existing file (not a folder, not a link) on the clipboard as a
    // file drop; false leaves the clipboard as it was.
    virtual bool putFile(const std::wstring& path) = 0;
    virtual std::uint32_t sequenceNumber() = 0;
    virtual bool ownedByMainWindow() = 0;
};

// What the program last put on the clipboard.
struct ClipboardMemory {
    std::wstring lastCopiedPath;
    std::uint32_t lastCopySequence = 0;
};

// putFile and, on success, the memory of that copy.
bool copyFileToClipboard(FileClipboard& clipboard, ClipboardMemory& memory,
                         const std::wstring& path);

// The clipboard still holds the program's copy of path: nobody has copied
// anything since.
bool clipboardStillHolds(FileClipboard& clipboard, const ClipboardMemory& memory,
                         const std::wstring& path);

}  // namespace zelk
