/*
 * Builds two listings of a recordings folder: a short list of the newest files with ready display
 * texts, and a plain list of paths for the gallery. Both read the disk only through the
 * CatalogueDisk they are given, and both look at the folder itself and then one level down, in
 * subfolders whose names have the form of a date. The recent list is one sorted vector handed from
 * folder scan to folder scan, each merging its files in, so the result does not depend on the
 * order of the folders. Nothing is remembered between calls, and the result of a listing is not
 * checked: a folder that cannot be read adds nothing and the rest still counts.
 */
#include "library/catalogue.h"

#include <algorithm>
#include <charconv>

#include "base/file_system.h"
#include "base/text.h"
#include "engine/outputs/recording_files.h"
#include "library/name_order.h"

namespace zelk {

namespace {

// The comparison is strict: a file of exactly 1024 bytes is still left out, one of 1025 is kept.
constexpr std::uint64_t kRecentMinimumBytes = 1024;

bool isDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

// "%.1f" without the locale: std::to_chars always writes '.'.
std::wstring oneDecimal(double value) {
    // The largest 64-bit byte count comes out as 17179869184.0 in the larger unit, 13 characters,
    // so 64 cannot run out for sizes.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 1);
    return std::wstring(buffer, result.ptr);
}

// "%0*u" without the cost of a formatted print.
void appendDigits(std::wstring& out, unsigned value, int width) {
    wchar_t digits[16];
    int count = 0;
    // Digits come out lowest first and are written back in reverse below. The body runs once even
    // for 0, so 0 gives one digit. With width 2, 7 becomes 07; a value wider than the width is not
    // cut.
    do {
        digits[count++] = static_cast<wchar_t>(L'0' + value % 10);
        value /= 10;
    } while (value > 0 && count < 16);
    for (int pad = count; pad < width; ++pad) {
        out += L'0';
    }
    while (count > 0) {
        out += digits[--count];
    }
}

std::wstring withSeparator(const std::wstring& folder) {
    if (!folder.empty() && folder.back() == pathSeparator()) {
        return folder;
    }
    return folder + pathSeparator();
}

bool hasExtensionIgnoringCase(std::wstring_view name, std::wstring_view extension) {
    const std::size_t dot = name.rfind(L'.');
    if (dot == std::wstring_view::npos) {
        return false;
    }
    const std::wstring_view actual = name.substr(dot);
    // Equal lengths turn the prefix test into a whole comparison; without that check .mp4x would
    // pass as .mp4.
    return actual.size() == extension.size() && startsWithIgnoringCase(actual, extension);
}

// Unit i of a text as UTF-16 (for the ordinal tie-break of equal times): a
// code point above U+FFFF becomes its high surrogate, then its low one.
void utf16Units(std::wstring_view text, std::vector<char16_t>& out) {
    out.clear();
    for (wchar_t c : text) {
        const auto u = static_cast<std::uint32_t>(c);
        if (u >= 0x10000 && u <= 0x10FFFF) {
            // For example U+1F600 leaves 0xF600 after the subtraction: the upper bits 0x3D give
            // 0xD83D, the lower ten bits 0x200 give 0xDE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((u - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((u - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(u));
        }
    }
}

}  // namespace

std::wstring orderNumberOf(std::wstring_view path) {
    const std::wstring_view name = fileNameOf(path);
    const std::size_t marker = name.find(kOrderMarker);
    const std::size_t dot = name.rfind(L'.');
    if (marker == std::wstring_view::npos || dot == std::wstring_view::npos) {
        return {};
    }
    const std::size_t start = marker + std::wstring_view(kOrderMarker).size();
    // The last dot may lie before the marker or directly after it. The first case would make dot -
    // start wrap around, the second leaves no number.
    if (start >= dot) {
        return {};
    }
    return std::wstring(name.substr(start, dot - start));
}

std::wstring joinPath(std::wstring_view dir, std::wstring_view name) {
    std::wstring path;
    path.reserve(dir.size() + 1 + name.size());
    path += dir;
    if (path.empty() || path.back() != pathSeparator()) {
        path += pathSeparator();
    }
    path += name;
    return path;
}

bool isDayFolderName(std::wstring_view name) {
    if (name.size() != 10) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        const bool dash = i == 4 || i == 7;
        if (dash ? name[i] != L'-' : !isDigit(name[i])) {
            return false;
        }
    }
    return true;
}

std::wstring recentSizeText(std::uint64_t bytes) {
    const double megabytes = static_cast<double>(bytes) / 1048576.0;
    if (megabytes >= 1024.0) {
        return oneDecimal(megabytes / 1024.0) + L" ГБ";
    }
    return oneDecimal(megabytes) + L" МБ";
}

std::wstring recentLabel(std::wstring_view fileName, const LocalTime& written,
                         const LocalTime& today) {
    std::wstring label;
    // Only the part before the order marker is searched, so order text that happens to contain the
    // backup marker does not turn the label into a backup. Without an order marker, find gives
    // npos and substr keeps the whole name.
    const std::wstring_view beforeOrder = fileName.substr(0, fileName.find(kOrderMarker));
    if (beforeOrder.find(kBackupMarker) != std::wstring_view::npos) {
        label = L"Резерв";
    } else if (written.year == today.year && written.month == today.month &&
               written.day == today.day) {
        label = L"Сегодня";
    } else {
        appendDigits(label, written.day, 2);
        label += L'.';
        appendDigits(label, written.month, 2);
        label += L'.';
        appendDigits(label, written.year, 4);
    }
    label += L"   ";
    appendDigits(label, written.hour, 2);
    label += L':';
    appendDigits(label, written.minute, 2);
    label += L':';
    appendDigits(label, written.second, 2);
    return label;
}

int compareUtf16(std::wstring_view a, std::wstring_view b) {
    if constexpr (sizeof(wchar_t) == 2) {
        return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    }
    // With a wider wchar_t a direct comparison would order by code point: U+1F600 is above U+FF01,
    // but its first UTF-16 unit 0xD83D is below 0xFF01.
    std::vector<char16_t> left;
    std::vector<char16_t> right;
    utf16Units(a, left);
    utf16Units(b, right);
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end())
               ? -1
               : (left == right ? 0 : 1);
}

bool comesBefore(const RecentRecording& a, const RecentRecording& b) {
    if (a.modified != b.modified) {
        return a.modified > b.modified;
    }
    // Strictly greater, so an entry never comes before itself; the binary search in the folder
    // scan needs such an order.
    return compareUtf16(a.path, b.path) > 0;
}

void scanFolderForRecent(CatalogueDisk& disk, const std::wstring& folder,
                         const RecentFilter& filter, std::vector<RecentRecording>& recent) {
    const std::wstring base = withSeparator(folder);
    const LocalTime today = disk.now();
    disk.list(base, kRecordingPrefix, true, [&](const DirectoryEntry& entry) {
        // The platform's pattern may also match short (8.3) names: the name
        // itself is checked again.
        if (!startsWithIgnoringCase(entry.name, kRecordingPrefix) || entry.isDirectory ||
            entry.isReparsePoint || entry.size <= kRecentMinimumBytes ||
            endsWith(entry.name, kPartialMp4Suffix) || endsWith(entry.name, kExportSuffix)) {
            return;
        }
        // Either time is enough: a file created before the recording started but written since is
        // left out too.
        if (filter.busy && (entry.creationTime >= filter.recordingStartTime ||
                            entry.lastWriteTime >= filter.recordingStartTime)) {
            return;
        }
        if (!hasExtensionIgnoringCase(entry.name, L".mp4") &&
            !hasExtensionIgnoringCase(entry.name, L".avi")) {
            return;
        }
        // A full list rejects an older file before its texts are made: most
        // files of a large library end here.
        RecentRecording item;
        item.modified = entry.lastWriteTime;
        // The list is sorted, so its last entry is the one to beat. An older file ends here, and
        // only an equal time needs the path built to decide.
        if (recent.size() >= kRecentLimit && recent.back().modified >= item.modified) {
            if (recent.back().modified > item.modified) {
                return;
            }
            item.path = base + entry.name;
            if (!comesBefore(item, recent.back())) {
                return;
            }
        }
        LocalTime written;
        if (!disk.toLocalTime(entry.lastWriteTime, written)) {
            return;
        }
        item.path = base + entry.name;
        item.label = recentLabel(entry.name, written, today);
        item.sizeText = recentSizeText(entry.size);
        item.orderNumber = orderNumberOf(entry.name);
        // Finds the first entry the new one must precede. With times 90, 70, 50, 30 and a new 60,
        // it goes in before 50 and the 30 is then dropped.
        const auto at = std::partition_point(
            recent.begin(), recent.end(),
            [&](const RecentRecording& existing) { return comesBefore(existing, item); });
        recent.insert(at, std::move(item));
        if (recent.size() > kRecentLimit) {
            recent.pop_back();
        }
    });
}

std::vector<RecentRecording> refreshRecentRecordings(CatalogueDisk& disk,
                                                     const std::wstring& folder,
                                                     const RecentFilter& filter) {
    std::vector<RecentRecording> recent;
    if (folder.empty()) {
        return recent;
    }
    // One place more than the limit, because an entry is inserted before the surplus one is
    // removed.
    recent.reserve(kRecentLimit + 1);
    scanFolderForRecent(disk, folder, filter, recent);
    std::vector<std::wstring> dayFolders;
    disk.list(folder, L"", false, [&](const DirectoryEntry& entry) {
        if (entry.isDirectory && !entry.isReparsePoint && isDayFolderName(entry.name)) {
            // The path is copied out because the disk may reuse the entry for the next name. The
            // day folders are scanned only after this listing has ended.
            dayFolders.push_back(joinPath(folder, entry.name));
        }
    });
    for (const std::wstring& day : dayFolders) {
        scanFolderForRecent(disk, day, filter, recent);
    }
    return recent;
}

// Unlike the recent scan, case counts here: a name ending in .MP4 can be in the recent list but is
// not a gallery name.
bool isGalleryRecordingName(std::wstring_view name) {
    return name.starts_with(kRecordingPrefix) && !name.ends_with(kPartialMp4Suffix) &&
           !name.ends_with(kExportSuffix) && (name.ends_with(L".mp4") || name.ends_with(L".avi"));
}

void collectGalleryPaths(CatalogueDisk& disk, const std::wstring& folder, bool descend,
                         std::vector<std::wstring>& out) {
    std::vector<std::wstring> dayFolders;
    disk.list(folder, L"", false, [&](const DirectoryEntry& entry) {
        // Links are dropped before the folder test, so a linked day folder is not entered and a
        // linked file is not listed.
        if (entry.isReparsePoint) {
            return;
        }
        if (entry.isDirectory) {
            if (descend && isDayFolderName(entry.name)) {
                dayFolders.push_back(joinPath(folder, entry.name));
            }
            return;
        }
        if (isGalleryRecordingName(entry.name)) {
            out.push_back(joinPath(folder, entry.name));
        }
    });
    for (const std::wstring& day : dayFolders) {
        // Passing false stops the recursion at one level. The paths are appended in listing order,
        // the folder's own files first, with no sorting here.
        collectGalleryPaths(disk, day, false, out);
    }
}

}  // namespace zelk
