/*
 * Builds the memory block for a one-file drop and remembers the program's last successful copy.
 * copyFileToClipboard records the path and the clipboard's sequence number in ClipboardMemory;
 * clipboardStillHolds later compares both with the current state. The caller keeps that memory and
 * passes the same object to both.
 */
#include "library/clipboard.h"

namespace zelk {

namespace {

void putLe32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

void putLe16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    out[at] = static_cast<std::uint8_t>(value);
    out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

std::vector<std::uint8_t> dropFilesPayload(std::wstring_view path) {
    std::vector<std::uint16_t> units;
    for (wchar_t c : path) {
        const auto u = static_cast<std::uint32_t>(c);
        if (u >= 0x10000 && u <= 0x10FFFF) {
            units.push_back(static_cast<std::uint16_t>(0xD800 + ((u - 0x10000) >> 10)));
            units.push_back(static_cast<std::uint16_t>(0xDC00 + ((u - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<std::uint16_t>(u));
        }
    }
    // 20 bytes of header, two per unit and two 2-byte zeros. The path C:\a has 4 units, so the
    // block is 32 bytes, with the path in bytes 20 to 27.
    std::vector<std::uint8_t> block(2 * units.size() + 24, 0);
    putLe32(block, 0, 20);  // pFiles
    putLe32(block, 16, 1);  // fWide; pt.x, pt.y and fNC stay 0
    for (std::size_t i = 0; i < units.size(); ++i) {
        putLe16(block, 20 + 2 * i, units[i]);
    }
    // The path's terminating zero and the list's closing zero are the last
    // four bytes, already zero.
    return block;
}

bool copyFileToClipboard(FileClipboard& clipboard, ClipboardMemory& memory,
                         const std::wstring& path) {
    if (!clipboard.putFile(path)) {
        return false;
    }
    memory.lastCopiedPath = path;
    // Read after putFile, so the number includes the change this copy made. A failed copy returns
    // earlier and keeps the previous memory.
    memory.lastCopySequence = clipboard.sequenceNumber();
    return true;
}

bool clipboardStillHolds(FileClipboard& clipboard, const ClipboardMemory& memory,
                         const std::wstring& path) {
    // An empty remembered path means no copy was recorded, so it must not match an empty path
    // argument.
    return !memory.lastCopiedPath.empty() && path == memory.lastCopiedPath &&
           clipboard.sequenceNumber() == memory.lastCopySequence && clipboard.ownedByMainWindow();
}

}  // namespace zelk
