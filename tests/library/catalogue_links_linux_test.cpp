#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/text.h"
#include "library/catalogue.h"
#include "tests/library/catalogue_tree.h"

namespace zelk {
namespace {

// Symbolic links stand for Windows reparse points: neither list follows them.
TEST(CatalogueOnLinux, SymbolicLinksAreLeftOut) {
    test::CatalogueTree tree;
    const std::wstring real = tree.file(L"2025-01-31/Зелк 2025-01-31 14-05-09.mp4");
    const std::wstring elsewhere = tree.file(L"elsewhere/Зелк 2025-01-30 10-00-00.mp4");
    ASSERT_EQ(::symlink(toUtf8(real).c_str(),
                        toUtf8(tree.full(L"2025-01-31/Зелк 2025-01-31 15-00-00.mp4")).c_str()),
              0);
    ASSERT_EQ(::symlink(toUtf8(tree.full(L"elsewhere")).c_str(),
                        toUtf8(tree.full(L"2025-01-30")).c_str()),
              0);
    std::vector<std::wstring> gallery;
    collectGalleryPaths(platformCatalogueDisk(), tree.root(), true, gallery);
    EXPECT_EQ(gallery, std::vector<std::wstring>{real});
    const auto recent = refreshRecentRecordings(platformCatalogueDisk(), tree.root(), {});
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(recent[0].path, real);
    (void)elsewhere;
}

// A name that is not UTF-8 (written by another system) is given back byte for
// byte, so that the path printed or opened is the file's own.
TEST(CatalogueOnLinux, NamesThatAreNotUtf8KeepTheirBytes) {
    test::CatalogueTree tree;
    tree.folder(L"2025-01-31");
    const std::string bytes =
        toUtf8(tree.full(L"2025-01-31")) + "/Зелк 2025-01-31 14-05-09 \xE9.mp4";
    FILE* file = std::fopen(bytes.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(std::string(2000, 'x').data(), 1, 2000, file), 2000u);
    std::fclose(file);
    std::vector<std::wstring> gallery;
    collectGalleryPaths(platformCatalogueDisk(), tree.root(), true, gallery);
    ASSERT_EQ(gallery.size(), 1u);
    EXPECT_EQ(toUtf8(gallery[0]), bytes);
    const auto recent = refreshRecentRecordings(platformCatalogueDisk(), tree.root(), {});
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(toUtf8(recent[0].path), bytes);
}

}  // namespace
}  // namespace zelk
