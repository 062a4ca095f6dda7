#pragma once

#include <cstdint>
#include <string>

#include "base/file_system.h"
#include "export/export_job.h"
#include "library/clipboard.h"
#include "library/export_request.h"

namespace zelk {

constexpr const wchar_t* kMainCaption = L"Зелк  —  Запись экрана";
constexpr const wchar_t* kShortCaption = L"Зелк";
constexpr const wchar_t* kTelegramMarker = L" — Telegram";

constexpr const wchar_t* kMessageCopyFailed =
    L"Не удалось скопировать видео. Проверьте файл и повторите попытку.";
constexpr const wchar_t* kMessageExportBusy = L"Дождитесь окончания обработки текущего видео.";
constexpr const wchar_t* kMessageExportNotStarted = L"Не удалось запустить обработку.";
constexpr const wchar_t* kMessageOrderDialogFailed = L"Не удалось открыть поле номера заказа.";

enum class MessageIcon { Warning, Information, Error };

// Settings the library reads at the moment of a command.
struct LibrarySettings {
    bool autoCompress = false;
    bool hardware = false;
    std::wstring ffmpegPath;
};

// What the library asks of the application around it (the controller, the
// notice window, the quick panel, message boxes); all on the UI thread.
class LibraryHost {
public:
    virtual ~LibraryHost() = default;
    // videoPath empty: a notice without buttons.
    virtual void showNotice(const std::wstring& title, const std::wstring& text,
                            const std::wstring& videoPath) = 0;
    virtual void hideNotice() = 0;
    virtual void hideQuickPanel() = 0;
    virtual void refreshUi() = 0;
    // Rebuilds the recent list when the quick panel is visible.
    virtual void refreshQuickPanel() = 0;
    virtual void playSaveCue() = 0;
    // AppState is Idle.
    virtual bool idle() = 0;
    // The exit command is saving the running recording.
    virtual bool exiting() = 0;
    // The controller waits for a chosen game to come to the front.
    virtual bool waitingForGame() = 0;
    virtual std::wstring& lastSavedPath() = 0;
    virtual LibrarySettings settings() = 0;
    // A message box owned by the main window, or without owner.
    virtual void showMessage(bool ownedByMainWindow, const std::wstring& text,
                             const std::wstring& caption, MessageIcon icon, bool topmost) = 0;
};

// The library's state on the UI thread and the pieces it works through.
struct Library {
    Library(LibraryHost& host, FileClipboard& clipboard, ExportRunner& exports, FileSystem& files)
        : host(host), clipboard(clipboard), exports(exports), files(files) {}

    LibraryHost& host;
    FileClipboard& clipboard;
    ExportRunner& exports;
    FileSystem& files;
    ClipboardMemory memory;
    std::uint32_t exportRequestSequence = 0;
    // A library dialog is open: the controller ignores hotkeys and library
    // commands meanwhile.
    bool modalOpen = false;
};

// The order-number dialog may open now: no dialog open, not exiting, idle.
bool mayOpenOrderDialog(Library& library);
// The gallery may open now: as above, and not waiting for a game.
bool mayOpenGallery(Library& library);

// The user's copy command: a prepared copy first when compression for the
// messenger is on, else the file itself.
void copyVideo(Library& library, const std::wstring& path);

// Request side of the export: one at a time.
void startExport(Library& library, const std::wstring& path, std::int32_t startSeconds,
                 std::int32_t endSeconds, bool forClipboard);

// The controller's handler of the export's end message.
void onExportFinished(Library& library, bool copyRequested, bool nvencUsed);

// After the order-number dialog ended with OK (renamed or unchanged).
void afterOrderNumberSaved(Library& library, const std::wstring& oldPath,
                           const std::wstring& newPath);

}  // namespace zelk
