#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "app/controller_flags.h"
#include "ui/popup_menu_model.h"
#include "ui/settings_menu_model.h"

namespace zelk {

class BackgroundPicture;

// What the settings menu needs from the controller.
class SettingsMenuHost {
public:
    virtual ~SettingsMenuHost() = default;
    virtual ControllerFlags flags() = 0;
    virtual void setModal(bool open) = 0;
    virtual AppSettings& appSettings() = 0;
    // The NVENC ffmpeg, in memory only.
    virtual std::wstring& ffmpegPath() = 0;
    virtual bool replayRuns() = 0;
    virtual void hideIndicator() = 0;
    virtual void hideNotice() = 0;
    virtual void stopGameKeyThread() = 0;
    virtual void refreshUi() = 0;
    virtual MenuLook menuLook() = 0;
};

// The panel's settings menu (the "Настройки" button): built from the
// current settings, tracked at the top-right corner of the button and
// applied.
class SettingsMenu {
public:
    SettingsMenu(HWND mainWindow, SettingsMenuHost& host, BackgroundPicture& picture,
                 KeyValueStore& store, const std::wstring& programPath)
        : window_(mainWindow),
          host_(host),
          picture_(picture),
          store_(store),
          programPath_(programPath) {}

    void show();

private:
    HWND window_;
    SettingsMenuHost& host_;
    BackgroundPicture& picture_;
    KeyValueStore& store_;
    const std::wstring& programPath_;
};

// The platform side of the settings commands: message boxes and file
// dialogs owned by `owner`, the panel's picture, the NVENC test, the
// overlays and the in-game key thread.
class SettingsMenuWin32 final : public SettingsMenuPlatform {
public:
    SettingsMenuWin32(HWND owner, BackgroundPicture& picture, KeyValueStore& store,
                      SettingsMenuHost& host)
        : owner_(owner), picture_(picture), store_(store), host_(host) {}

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
    SettingsMenuHost& host_;
};

}  // namespace zelk
