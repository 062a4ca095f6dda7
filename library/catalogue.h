#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/path_names.h"
#include "library/catalogue_disk.h"

namespace zelk {

constexpr const wchar_t* kRecordingPrefix = L"Зелк ";
constexpr const wchar_t* kExportSuffix = L".export.mp4";
constexpr const wchar_t* kOrderMarker = L" — Заказ ";
constexpr std::size_t kRecentLimit = 4;

struct RecentRecording {
    std::wstring path;
    std::wstring label;
    std::wstring sizeText;
    std::wstring orderNumber;
    std::uint64_t modified = 0;  // last write, FILETIME (UTC)
};

// Keeps the running recording out of the recent list: while busy, a file
// created or written at or after recordingStartTime (FILETIME) is left out.
struct RecentFilter {
    bool busy = false;
    std::uint64_t recordingStartTime = 0;
};

// The order number in a file name or path: the text after the first
// " — Заказ " up to the last '.'; empty when there is none.
std::wstring orderNumberOf(std::wstring_view path);

// dir, a separator unless dir already ends with one, then name. An empty dir
// gives the separator followed by name.
std::wstring joinPath(std::wstring_view dir, std::wstring_view name);

// "YYYY-MM-DD" in form only: 10 units, '-' at 4 and 7, digits elsewhere.
bool isDayFolderName(std::wstring_view name);

// "%.1f ГБ" from 1 GiB up, else "%.1f МБ", always with '.'.
std::wstring recentSizeText(std::uint64_t bytes);

// "Сегодня" or DD.MM.YYYY (or "Резерв" for a backup), three spaces, HH:MM:SS.
std::wstring recentLabel(std::wstring_view fileName, const LocalTime& written,
                         const LocalTime& today);

// Entry a comes before entry b in the recent list: written later, or at the
// same tick with the greater path (UTF-16 code-unit order).
bool comesBefore(const RecentRecording& a, const RecentRecording& b);

// Code-unit order of two texts as UTF-16, whatever the width of wchar_t.
int compareUtf16(std::wstring_view a, std::wstring_view b);

// The four newest recordings under folder and its day folders, newest first.
// Empty when folder is empty. Memory stays bounded by the four entries.
std::vector<RecentRecording> refreshRecentRecordings(CatalogueDisk& disk,
                                                     const std::wstring& folder,
                                                     const RecentFilter& filter);

// Merges the recordings of one folder into recent (kept sorted, at most four).
void scanFolderForRecent(CatalogueDisk& disk, const std::wstring& folder,
                         const RecentFilter& filter, std::vector<RecentRecording>& recent);

// A file name the gallery lists: "Зелк " first, ".mp4" or ".avi" last, and
// not a file still being written (".partial.mp4", ".export.mp4"); every
// comparison exact.
bool isGalleryRecordingName(std::wstring_view name);

// Appends the gallery's recordings of folder (and, with descend, of its day
// folders) to out.
void collectGalleryPaths(CatalogueDisk& disk, const std::wstring& folder, bool descend,
                         std::vector<std::wstring>& out);

// Newest first: descending by file name in the platform's case-insensitive
// order (lstrcmpiW on Windows, its model elsewhere).
void sortGalleryPaths(std::vector<std::wstring>& paths);

}  // namespace zelk
