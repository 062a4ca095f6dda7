#pragma once

#include <string>
#include <vector>

#include "library/catalogue.h"

// The library's commands for the windows that offer them besides the panel
// and the gallery: the notice window and the quick panel's recent entries.
namespace zelk::hooks {

// Dialog 201 for one recording; nothing while another dialog is open, while
// exiting or unless idle.
void openOrderNumberDialog(const std::wstring& path);
// The user's copy command (a prepared copy first when AutoCompress is on).
void copyVideo(const std::wstring& path);
// The recent list as rebuilt last by rebuildRecentRecordings, newest first.
const std::vector<RecentRecording>& recentRecordings();

}  // namespace zelk::hooks
