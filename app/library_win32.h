#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/program_values.h"
#include "library/catalogue.h"
#include "library/clipboard_win32.h"
#include "library/library_actions.h"
#include "library/library_ui_win32.h"

namespace zelk {

// What the library's commands need from the controller beside LibraryHost.
class LibraryActionsHost : public LibraryHost {
public:
    virtual bool modalOpen() = 0;
    virtual void setModal(bool open) = 0;
    virtual bool darkMode() = 0;
    // What the recent list leaves out now (the running recording's file).
    virtual RecentFilter recentFilter() = 0;
};

// The recordings library inside the program: the gallery, the order-number
// dialog, the copy commands of the notice and the quick panel, and the
// recent list; the export runs on the export runner given.
class LibraryActions {
public:
    LibraryActions(HWND mainWindow, LibraryActionsHost& host, ExportRunner& exports,
                   const ProgramValues& values);
    LibraryActions(const LibraryActions&) = delete;
    LibraryActions& operator=(const LibraryActions&) = delete;

    // The library's dialogs, with the controller's modal flag held so that
    // hotkeys and the panel's commands wait for them.
    void openGallery();
    // Dialog 201 for one recording; nothing while another dialog is open,
    // while exiting or unless idle.
    void openOrderNumberDialog(const std::wstring& path);
    // The user's copy command (a prepared copy first when AutoCompress is on).
    void copyVideo(const std::wstring& path);
    bool copyFileToClipboard(const std::wstring& path);
    // The export thread's end message.
    void onExportFinished(bool copyToClipboard, bool nvenc);

    // Reads the recent list again.
    void rebuildRecentRecordings();
    // The recent list as rebuilt last, newest first.
    const std::vector<RecentRecording>& recentRecordings() const { return recent_; }

private:
    template <typename Show>
    void runModal(Show show);
    LibraryTheme currentTheme();

    LibraryActionsHost& host_;
    const ProgramValues& values_;
    Win32Clipboard clipboard_;
    Library library_;
    LibraryUi ui_;
    std::vector<RecentRecording> recent_;
};

}  // namespace zelk
