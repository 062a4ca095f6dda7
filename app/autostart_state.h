#pragma once

#include <optional>
#include <string>

namespace zelk {

// What the Startup-folder shortcut is, as the panel and the tray show it.
enum class AutostartState {
    Missing = 0,        // no file at the shortcut's path
    Ours = 1,           // our shortcut, pointing to this program
    OursElsewhere = 2,  // our shortcut pointing to another copy of the program
    Foreign = 3,        // a folder, an unreadable file or somebody else's shortcut
    Unavailable = 4,    // a path is unknown or the file cannot be examined
};

inline constexpr wchar_t kAutostartShortcutName[] = L"Zelk Recorder.lnk";
inline constexpr wchar_t kAutostartArguments[] = L"--tray";
inline constexpr wchar_t kAutostartDescription[] = L"Зелк — запуск в трее без записи";
inline constexpr wchar_t kAutostartCaption[] = L"Зелк — автозапуск";
inline constexpr wchar_t kAutostartForeignMessage[] =
    L"В папке автозагрузки уже есть другой файл Zelk Recorder.lnk. Он оставлен без изменений.";
inline constexpr wchar_t kAutostartUnavailableMessage[] =
    L"Папка автозагрузки недоступна или путь к Zelk.exe слишком длинный.";
inline constexpr wchar_t kAutostartFailedMessage[] =
    L"Не удалось изменить автозапуск. Проверьте права доступа к папке автозагрузки Windows.";

enum class ShortcutFileKind {
    Missing,  // the file or its folder does not exist
    File,
    NotAFile,      // a directory or a reparse point
    Unexaminable,  // its attributes cannot be read for another reason
};

struct ShortcutFields {
    std::wstring target;
    std::wstring arguments;
    std::wstring workingDirectory;
    std::wstring description;
    std::wstring iconPath;
    int iconIndex = 0;
};

// The shell and file operations autostart needs.
class AutostartSystem {
public:
    virtual ~AutostartSystem() = default;
    virtual ShortcutFileKind fileKind(const std::wstring& path) = 0;
    // Nothing when the file cannot be read as a shortcut (target left empty
    // when only the target cannot be read).
    virtual std::optional<ShortcutFields> readShortcut(const std::wstring& path) = 0;
    virtual bool saveShortcut(const std::wstring& path, const ShortcutFields& fields) = 0;
    virtual bool deleteFile(const std::wstring& path) = 0;
    // The long and the short (8.3) form of an existing path; empty when there
    // is none or it is 260 characters or longer.
    virtual std::wstring longPath(const std::wstring& path) = 0;
    virtual std::wstring shortPath(const std::wstring& path) = 0;
    // File names compared as the file system does: ignoring case.
    virtual bool samePath(const std::wstring& a, const std::wstring& b) = 0;
};

struct AutostartPaths {
    std::wstring shortcut;  // Startup folder + "\Zelk Recorder.lnk"; empty when unknown
    std::wstring program;   // this program; empty when too long
};

// The fields of the shortcut the program writes for `target`.
ShortcutFields ownShortcutFields(const std::wstring& target, const std::wstring& program);

// The state from a shortcut's fields as read back.
AutostartState autostartStateOf(const ShortcutFields& fields, const std::wstring& program,
                                AutostartSystem& system);

AutostartState readAutostartState(const AutostartPaths& paths, AutostartSystem& system);
bool writeShortcut(const AutostartPaths& paths, const std::wstring& target,
                   AutostartSystem& system);
// Writes our shortcut; when the stored path does not read back as this
// program, tries its short form once, and removes a shortcut that still
// points elsewhere.
bool enableAutostart(const AutostartPaths& paths, AutostartSystem& system);

struct AutostartToggle {
    AutostartState state = AutostartState::Unavailable;  // read after the change
    std::wstring message;                                // empty on success
};

// Switches autostart. A foreign file is never touched.
AutostartToggle toggleAutostart(const AutostartPaths& paths, AutostartSystem& system);

}  // namespace zelk
