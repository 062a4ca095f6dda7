#pragma once

#include <windows.h>

#include "library/clipboard.h"

namespace zelk {

// The system clipboard with owner as the owning window (the main window).
class Win32Clipboard final : public FileClipboard {
public:
    explicit Win32Clipboard(HWND owner) : owner_(owner) {}

    // Up to 5 attempts 12 ms apart while another program holds the clipboard open.
    bool putFile(const std::wstring& path) override;
    std::uint32_t sequenceNumber() override { return GetClipboardSequenceNumber(); }
    bool ownedByMainWindow() override { return owner_ != nullptr && GetClipboardOwner() == owner_; }

private:
    HWND owner_;
};

}  // namespace zelk
