#pragma once

#include <windows.h>

#include <vector>

#include "ui/settings_menu_model.h"
#include "ui/unique_menu_win32.h"

namespace zelk {

class BackgroundPicture;

// The panel's settings menu (command 18): built from the current settings,
// tracked at the top-right corner of the "Настройки" button and applied.
void showSettingsMenu();

// The popup menu of the entries, check marks and radio checks set.
UniqueMenu buildSettingsMenu(const std::vector<MenuEntry>& entries);

// The platform side of the settings commands: message boxes and file
// dialogs owned by `owner`, the panel's picture, the NVENC test, the
// overlays and the in-game key thread.
class SettingsMenuWin32 final : public SettingsMenuPlatform {
public:
    SettingsMenuWin32(HWND owner, BackgroundPicture& picture, KeyValueStore& store)
        : owner_(owner), picture_(picture), store_(store) {}

    void inform(const std::wstring& text) override;
    void warn(const std::wstring& text) override;
    bool confirm(const std::wstring& text) override;
    std::optional<std::wstring> choosePictureFile() override;
    std::optional<std::wstring> chooseFfmpegFile() override;
    bool isUncPath(const std::wstring& path) override;
    bool usePicture(const std::wstring& path) override;
    void removePicture() override;
    bool testNvenc(const std::wstring& ffmpeg) override;
    void applyTheme(bool dark) override;
    void hideIndicator() override;
    void hideNotice() override;
    void stopGameKeyThread() override;
    void invalidateMainWindow() override;
    void openNotificationSettings() override;

private:
    HWND owner_;
    BackgroundPicture& picture_;
    KeyValueStore& store_;
};

}  // namespace zelk
