/*
 * Runs the recent list against folders held in memory, for cases that are hard to set up on a real
 * disk: exact creation and write times, a time that cannot be converted, a folder that cannot be
 * read. Each test fills FakeCatalogueDisk's map, refreshes the list and looks at what is left.
 * Times are small plain numbers, so order and limits can be read straight from the test data.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "library/catalogue.h"
#include "library/name_order.h"

namespace zelk {
namespace {

// Folders in memory, with a clock and a time conversion that can fail.
class FakeCatalogueDisk final : public CatalogueDisk {
public:
    // Keyed by the exact path string that list() is asked for, separator included; a path without
    // an entry acts as an unreadable folder.
    std::map<std::wstring, std::vector<DirectoryEntry>> folders;
    // The one time that fails to convert. The default is the largest 64-bit value, which none of
    // these tests uses as a file time.
    std::uint64_t unconvertible = ~0ull;
    int lists = 0;

    bool list(const std::wstring& folder, std::wstring_view prefix, bool,
              const std::function<void(const DirectoryEntry&)>& visit) override {
        // Counted before the lookup, so failed listings count too.
        ++lists;
        auto found = folders.find(folder);
        if (found == folders.end()) {
            return false;
        }
        for (const DirectoryEntry& entry : found->second) {
            if (startsWithIgnoringCase(entry.name, prefix)) {
                visit(entry);
            }
        }
        return true;
    }
    bool toLocalTime(std::uint64_t fileTime, LocalTime& local) override {
        if (fileTime == unconvertible) {
            return false;
        }
        // Reads the time as seconds within one fixed day: 3725 becomes 01:02:05 on 31 January
        // 2025, the same date that now() gives.
        local = {2025,
                 1,
                 31,
                 static_cast<unsigned>(fileTime / 3600 % 24),
                 static_cast<unsigned>(fileTime / 60 % 60),
                 static_cast<unsigned>(fileTime % 60)};
        return true;
    }
    LocalTime now() override { return {2025, 1, 31, 23, 0, 0}; }
};

DirectoryEntry file(const std::wstring& name, std::uint64_t created, std::uint64_t written) {
    DirectoryEntry entry;
    entry.name = name;
    // Well above the 1024 bytes that the recent list demands, so size never decides a case here.
    entry.size = 5000;
    entry.creationTime = created;
    entry.lastWriteTime = written;
    return entry;
}

std::wstring root() {
    return joinPath(L"root", L"");
}

TEST(CatalogueRecent, EmptyFolderTouchesNothing) {
    FakeCatalogueDisk disk;
    EXPECT_TRUE(refreshRecentRecordings(disk, L"", {}).empty());
    // An empty root must return before the disk is asked at all.
    EXPECT_EQ(disk.lists, 0);
}

TEST(CatalogueRecent, WhileRecordingFilesTouchedSinceTheStartAreHidden) {
    FakeCatalogueDisk disk;
    disk.folders[root()] = {
        file(L"Зелк a.avi", 100, 200),  // the running recording
        file(L"Зелк b.mp4", 10, 150),   // an old one written since the start
        file(L"Зелк c.mp4", 10, 99),    // untouched
        file(L"Зелк d.mp4", 100, 90),   // created exactly at the start
    };
    auto names = [&](const RecentFilter& filter) {
        std::vector<std::wstring> out;
        for (const auto& item : refreshRecentRecordings(disk, root(), filter)) {
            out.push_back(std::wstring(fileNameOf(item.path)));
        }
        return out;
    };
    // With the flag set, a time of 100 or later in either field hides a file: a by both, b by its
    // write time 150, d by its creation at exactly 100. Only c, with 10 and 99, stays. With the
    // flag off, the 100 has no effect.
    EXPECT_EQ(names({true, 100}), std::vector<std::wstring>{L"Зелк c.mp4"});
    EXPECT_EQ(names({false, 100}), (std::vector<std::wstring>{L"Зелк a.avi", L"Зелк b.mp4",
                                                              L"Зелк c.mp4", L"Зелк d.mp4"}));
}

// Three entries that must yield nothing: a file whose write time 77 does not convert, a day folder
// without an entry in the map, and a reparse point in the form of a day folder. None of them may
// stop the refresh.
TEST(CatalogueRecent, UnconvertibleTimesAndUnreadableDayFoldersAreSkipped) {
    FakeCatalogueDisk disk;
    disk.unconvertible = 77;
    DirectoryEntry day;
    day.name = L"2025-01-31";
    day.isDirectory = true;
    DirectoryEntry junction = day;
    junction.name = L"2025-01-30";
    junction.isReparsePoint = true;
    disk.folders[root()] = {file(L"Зелк a.mp4", 1, 77), day, junction};
    disk.folders[joinPath(root(), L"2025-01-30") + L""] = {file(L"Зелк j.mp4", 1, 5)};
    const auto recent = refreshRecentRecordings(disk, root(), {});
    EXPECT_TRUE(recent.empty());
}

TEST(CatalogueRecent, ManyFilesKeepFourAndTheNewest) {
    FakeCatalogueDisk disk;
    std::vector<DirectoryEntry> entries;
    for (int i = 0; i < 1000; ++i) {
        // 7919 shares no factor with 1000, so the write times are the numbers 0 to 999 in
        // scrambled order, each used once: 0, 919, 838 and so on. The four newest are therefore
        // exactly 999 down to 996.
        entries.push_back(file(L"Зелк " + std::to_wstring(i) + L".mp4", 1, (i * 7919) % 1000));
    }
    disk.folders[root()] = entries;
    const auto recent = refreshRecentRecordings(disk, root(), {});
    ASSERT_EQ(recent.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(recent[i].modified, 999u - i);
    }
}

}  // namespace
}  // namespace zelk
