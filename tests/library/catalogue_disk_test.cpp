/*
 * Checks the recent list and the gallery against real files on disk. A test lays out a
 * CatalogueTree in a temporary folder, keeps the full paths it returns, reads the folder through
 * platformCatalogueDisk() and compares paths. Write times order the recent list and file names
 * order the gallery, so the order tests set ages that disagree with the names.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "library/catalogue.h"
#include "tests/library/catalogue_tree.h"

namespace zelk {
namespace {

using test::CatalogueTree;

std::vector<std::wstring> recentPaths(const std::wstring& root) {
    std::vector<std::wstring> paths;
    for (const RecentRecording& item :
         refreshRecentRecordings(platformCatalogueDisk(), root, RecentFilter{})) {
        paths.push_back(item.path);
    }
    return paths;
}

// Collecting and sorting are two calls, so the order the tests see comes from sortGalleryPaths,
// not from how the folders were read.
std::vector<std::wstring> galleryPaths(const std::wstring& root) {
    std::vector<std::wstring> paths;
    collectGalleryPaths(platformCatalogueDisk(), root, true, paths);
    sortGalleryPaths(paths);
    return paths;
}

bool contains(const std::vector<std::wstring>& paths, const std::wstring& path) {
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// Each case is one file alone in a fresh tree, tried in the root and in a
// day folder.
TEST(CatalogueOnDisk, WhichFilesEachListTakes) {
    // The first two rows fix the size limit: 1024 bytes is too small for the recent list and 1025
    // is enough, while the gallery takes both. The rows with .MP4, .Avi and зелк show the recent
    // list ignoring case where the gallery does not. Neither list needs a date: "Зелк .mp4" is in
    // both.
    const struct {
        std::wstring name;
        std::uint64_t bytes;
        bool recent;
        bool gallery;
    } cases[] = {
        {L"Зелк 2025-01-31 14-05-09.mp4", 1025, true, true},
        {L"Зелк 2025-01-31 14-05-09.mp4", 1024, false, true},
        {L"Зелк 2025-01-31 14-05-09.avi", 1025, true, true},
        {L"Зелк 2025-01-31 14-05-09.partial.mp4", 5000, false, false},
        // Left out of both: an export still being written is no recording.
        {L"Зелк 2025-01-31 14-05-09 — Telegram.4242.99.export.mp4", 5000, false, false},
        {L"Зелк 2025-01-31 14-05-09.MP4", 5000, true, false},
        {L"Зелк 2025-01-31 14-05-09.Avi", 5000, true, false},
        {L"зелк 2025-01-31 14-05-09.mp4", 5000, true, false},
        {L"ЗЕЛК 2025-01-31 14-05-09.mp4", 5000, true, false},
        {L"Зелк 2025-01-31 14-05-09 — резерв.avi", 5000, true, true},
        {L"Зелк 2025-01-31 14-05-09 — резерв — Заказ 12.avi", 5000, true, true},
        {L"Зелк 2025-01-31 14-05-09 — Заказ 7.mp4", 5000, true, true},
        {L"Зелк 2025-01-31 14-05-09.mkv", 5000, false, false},
        {L"Зелк 2025-01-31 14-05-09", 5000, false, false},
        {L"Зелкx 2025-01-31 14-05-09.mp4", 5000, false, false},
        {L"Видео 2025-01-31 14-05-09.mp4", 5000, false, false},
        {L"Зелк .mp4", 5000, true, true},
    };
    for (const bool inDayFolder : {false, true}) {
        for (const auto& c : cases) {
            // A new tree for each case, so that the size checks below can demand exactly one path
            // or none; files left from an earlier case would be counted too.
            CatalogueTree tree;
            const std::wstring relative = inDayFolder ? L"2025-01-31/" + c.name : c.name;
            const std::wstring path = tree.file(relative, c.bytes);
            const std::vector<std::wstring> recent = recentPaths(tree.root());
            const std::vector<std::wstring> gallery = galleryPaths(tree.root());
            // c has to stay a reference into the array: the case number in the message is the
            // distance of its address from the start.
            EXPECT_EQ(contains(recent, path), c.recent)
                << "recent, day folder " << inDayFolder << ", case " << (&c - cases);
            EXPECT_EQ(recent.size(), c.recent ? 1u : 0u);
            EXPECT_EQ(contains(gallery, path), c.gallery)
                << "gallery, day folder " << inDayFolder << ", case " << (&c - cases);
            EXPECT_EQ(gallery.size(), c.gallery ? 1u : 0u);
        }
    }
}

TEST(CatalogueOnDisk, OnlyDirectDayFoldersAreSearched) {
    CatalogueTree tree;
    // The one path both lists must give. The files here have the default 2000 bytes, above the
    // recent list's limit, so size is not what keeps the others out.
    const std::wstring taken = tree.file(L"2025-01-31/Зелк 2025-01-31 10-00-00.mp4");
    tree.file(L"2025-1-31/Зелк 2025-01-31 10-00-01.mp4");
    tree.file(L"2025_01_31/Зелк 2025-01-31 10-00-02.mp4");
    tree.file(L"2025-01-31/2025-01-31/Зелк 2025-01-31 10-00-03.mp4");
    tree.file(L"Зелк/2025-01-31/Зелк 2025-01-31 10-00-04.mp4");
    // Folders named like recordings: a matching name is not enough, the entry has to be a file.
    tree.folder(L"Зелк 2025-01-31 10-00-05.mp4");
    tree.folder(L"2025-01-31/Зелк 2025-01-31 10-00-06.mp4");
    EXPECT_EQ(recentPaths(tree.root()), std::vector<std::wstring>{taken});
    EXPECT_EQ(galleryPaths(tree.root()), std::vector<std::wstring>{taken});
}

TEST(CatalogueOnDisk, RecentKeepsTheFourNewestAcrossFolders) {
    CatalogueTree tree;
    const std::wstring a = tree.file(L"2025-01-01/Зелк 2025-01-01 10-00-00.mp4");
    const std::wstring b = tree.file(L"2025-01-02/Зелк 2025-01-02 10-00-00.mp4");
    const std::wstring c = tree.file(L"2025-01-03/Зелк 2025-01-03 10-00-00.mp4");
    const std::wstring d = tree.file(L"2025-01-03/Зелк 2025-01-03 11-00-00.avi");
    const std::wstring e = tree.file(L"Зелк 2025-01-04 10-00-00.mp4");
    // Write times independent of the names and the folders.
    tree.age(a, 10);
    tree.age(b, 50);
    tree.age(c, 30);
    tree.age(d, 20);
    tree.age(e, 40);
    // Newest first by age: a 10, d 20, c 30, e 40 minutes. b at 50 is fifth and drops out, though
    // its name is later than a's.
    EXPECT_EQ(recentPaths(tree.root()), (std::vector<std::wstring>{a, d, c, e}));

    // Equal write times: the greater path first.
    tree.sameWriteTime(b, a);
    // b now ties with a at 10 minutes and leads because its folder 2025-01-02 makes the greater
    // path; e, at 40, is now the fifth.
    EXPECT_EQ(recentPaths(tree.root()), (std::vector<std::wstring>{b, a, d, c}));
}

TEST(CatalogueOnDisk, RecentEntriesCarryLabelSizeAndNumber) {
    CatalogueTree tree;
    const std::wstring path =
        tree.file(L"2025-01-31/Зелк 2025-01-31 14-05-09 — Заказ A-17.mp4", 1073741824);
    const std::wstring backup =
        tree.file(L"2025-01-31/Зелк 2025-01-31 14-05-09 — резерв — Заказ 12.avi", 1073741823);
    tree.age(backup, 60 * 24 * 3);
    const std::vector<RecentRecording> recent =
        refreshRecentRecordings(platformCatalogueDisk(), tree.root(), RecentFilter{});
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[0].path, path);
    EXPECT_EQ(recent[0].sizeText, L"1.0 ГБ");
    EXPECT_EQ(recent[0].orderNumber, L"A-17");
    // The write time is the moment of the run, so the clock part is checked only by length:
    // Сегодня is 7 characters, then 3 spaces and 8 for HH:MM:SS, 18 in all.
    EXPECT_EQ(recent[0].label.substr(0, 10), L"Сегодня   ");
    EXPECT_EQ(recent[0].label.size(), 18u);
    EXPECT_EQ(recent[1].sizeText, L"1024.0 МБ");
    EXPECT_EQ(recent[1].orderNumber, L"12");
    EXPECT_EQ(recent[1].label.substr(0, 9), L"Резерв   ");
    EXPECT_GT(recent[0].modified, recent[1].modified);
}

TEST(CatalogueOnDisk, MissingOrEmptyFoldersGiveNothing) {
    CatalogueTree tree;
    EXPECT_TRUE(recentPaths(L"").empty());
    EXPECT_TRUE(recentPaths(tree.full(L"missing")).empty());
    EXPECT_TRUE(galleryPaths(tree.full(L"missing")).empty());
    // Has to run before the file below is made, while the root is still empty.
    EXPECT_TRUE(recentPaths(tree.root()).empty());
    // A root given with its separator reads the same.
    const std::wstring path = tree.file(L"2025-01-31/Зелк 2025-01-31 14-05-09.mp4");
    EXPECT_EQ(recentPaths(tree.root() + pathSeparator()), std::vector<std::wstring>{path});
    EXPECT_EQ(galleryPaths(tree.root() + pathSeparator()), std::vector<std::wstring>{path});
}

TEST(CatalogueOnDisk, GalleryIsNewestFirstByFileNameAcrossFolders) {
    CatalogueTree tree;
    const std::wstring p1 = tree.file(L"Зелк 2025-02-01 09-00-00.mp4");
    const std::wstring p2 = tree.file(L"2025-01-31/Зелк 2025-01-31 14-05-09 (2).mp4");
    const std::wstring p3 = tree.file(L"2025-01-31/Зелк 2025-01-31 14-05-09.mp4");
    const std::wstring p4 = tree.file(L"2025-01-31/Зелк 2025-01-31 14-05-09 — Заказ 7.mp4");
    const std::wstring p5 = tree.file(L"2025-01-31/Зелк 2025-01-31 14-05-09 — резерв.avi");
    const std::wstring p6 = tree.file(L"2024-12-31/Зелк 2024-12-31 23-59-59.avi");
    // Write times say nothing about the gallery's order.
    tree.age(p1, 500);
    // Four names share the time 14-05-09, so their endings decide. This is not a plain descending
    // order of character codes: that would put both names with a dash (U+2014) ahead of the one
    // with "(2)".
    EXPECT_EQ(galleryPaths(tree.root()), (std::vector<std::wstring>{p1, p3, p2, p5, p4, p6}));
}

}  // namespace
}  // namespace zelk
