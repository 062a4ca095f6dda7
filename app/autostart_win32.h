#pragma once

#include "app/autostart_state.h"

namespace zelk {

// The Startup folder (made when missing) + "\Zelk Recorder.lnk"; empty when
// the folder is unknown.
std::wstring startupShortcutPath();

// Shell links through IShellLinkW and IPersistFile; COM must be initialised
// on the calling thread.
class Win32AutostartSystem final : public AutostartSystem {
public:
    ShortcutFileKind fileKind(const std::wstring& path) override;
    std::optional<ShortcutFields> readShortcut(const std::wstring& path) override;
    bool saveShortcut(const std::wstring& path, const ShortcutFields& fields) override;
    bool deleteFile(const std::wstring& path) override;
    std::wstring longPath(const std::wstring& path) override;
    std::wstring shortPath(const std::wstring& path) override;
    bool samePath(const std::wstring& a, const std::wstring& b) override;
};

}  // namespace zelk
