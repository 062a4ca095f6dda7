/*
 * Places a file on the Windows clipboard as a CF_HDROP block. putFile checks the file and fills
 * the memory before it opens the clipboard, which keeps the time it blocks other programs short.
 * GlobalBlock frees the memory on every path where the clipboard has not taken it over.
 */
#include "library/clipboard_win32.h"

#include <cstring>
#include <utility>

namespace zelk {

namespace {

constexpr int kOpenAttempts = 5;
constexpr DWORD kOpenRetryMilliseconds = 12;

// Owns a global memory block until the clipboard takes it.
class GlobalBlock {
public:
    explicit GlobalBlock(HGLOBAL block) : block_(block) {}
    GlobalBlock(const GlobalBlock&) = delete;
    GlobalBlock& operator=(const GlobalBlock&) = delete;
    ~GlobalBlock() {
        if (block_) {
            GlobalFree(block_);
        }
    }
    HGLOBAL get() const { return block_; }
    HGLOBAL release() { return std::exchange(block_, nullptr); }

private:
    HGLOBAL block_;
};

}  // namespace

bool Win32Clipboard::putFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return false;
    }
    const std::vector<std::uint8_t> payload = dropFilesPayload(path);
    // SetClipboardData requires moveable memory, which has to be locked to get a pointer for
    // writing.
    GlobalBlock block(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, payload.size()));
    if (!block.get()) {
        return false;
    }
    void* bytes = GlobalLock(block.get());
    if (!bytes) {
        return false;
    }
    std::memcpy(bytes, payload.data(), payload.size());
    GlobalUnlock(block.get());

    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        if (!OpenClipboard(owner_)) {
            // No wait follows the last attempt, so the pauses add up to at most 4 × 12 = 48 ms.
            if (attempt + 1 < kOpenAttempts) {
                Sleep(kOpenRetryMilliseconds);
            }
            continue;
        }
        // EmptyClipboard comes first because it makes owner_ the clipboard's owner, which
        // ownedByMainWindow tests later.
        const bool stored = EmptyClipboard() && SetClipboardData(CF_HDROP, block.get()) != nullptr;
        if (stored) {
            block.release();  // the clipboard owns it now
        }
        CloseClipboard();
        return stored;
    }
    return false;
}

}  // namespace zelk
