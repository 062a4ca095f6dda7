/*
 * Checks on real GDI+ how a picture file becomes the panel's 320 × 480 background and how the
 * user's choice is kept in the store's "Wallpaper" value. The tests draw their own PNG files into
 * a temporary folder, then decode them directly or through a BackgroundPicture. The bitmaps and
 * the cache are locals of the test bodies, so they are gone before TearDown shuts GDI+ down.
 */
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"
#include "ui/background_picture_win32.h"
#include "ui/png_file_win32.h"

namespace zelk {
namespace {

class BackgroundPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &input, nullptr), Gdiplus::Ok);
    }
    void TearDown() override { Gdiplus::GdiplusShutdown(token_); }

    // A picture whose left half is red and right half blue.
    std::wstring writePicture(const std::wstring& name, int width, int height) {
        Gdiplus::Bitmap bitmap(width, height, PixelFormat32bppARGB);
        Gdiplus::Graphics g(&bitmap);
        Gdiplus::SolidBrush red(Gdiplus::Color(255, 255, 0, 0));
        Gdiplus::SolidBrush blue(Gdiplus::Color(255, 0, 0, 255));
        g.FillRectangle(&red, 0, 0, width / 2, height);
        // The blue half takes the odd column: a width of 5 gives 2 red columns and 3 blue ones,
        // with no unpainted gap.
        g.FillRectangle(&blue, width / 2, 0, width - width / 2, height);
        const std::wstring path = folder.file(name);
        EXPECT_TRUE(savePng(bitmap, path));
        return path;
    }

    test::TempFolder folder;
    ULONG_PTR token_ = 0;
};

TEST_F(BackgroundPictureTest, CoversThePanelPictureFromTheCentre) {
    // 1280 × 480: s = min(4, 1) = 1, the middle 320 columns are kept.
    auto cover = decodeCoverPicture(writePicture(L"wide.png", 1280, 480));
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->GetWidth(), 320u);
    EXPECT_EQ(cover->GetHeight(), 480u);
    Gdiplus::Color left;
    Gdiplus::Color right;
    // Columns 10 and 310 of the cover are columns 490 and 790 of the source, on either side of the
    // colour seam at 640. A cut taken from the left edge would be red at both.
    cover->GetPixel(10, 240, &left);
    cover->GetPixel(310, 240, &right);
    EXPECT_GT(left.GetR(), 200);
    EXPECT_GT(right.GetB(), 200);
}

TEST_F(BackgroundPictureTest, MissingOrBrokenFilesLeaveTheGradient) {
    EXPECT_FALSE(decodeCoverPicture(folder.file(L"нет.png")));
    ASSERT_TRUE(test::writeFile(folder.file(L"broken.png"), "not a picture"));
    EXPECT_FALSE(decodeCoverPicture(folder.file(L"broken.png")));
    EXPECT_FALSE(decodeCoverPicture(L""));
}

TEST_F(BackgroundPictureTest, ChoosingStoresTheValueAndRemovingHidesTheDefault) {
    MemoryStore store;
    BackgroundPicture cached;
    // The default picture beside the program.
    writePicture(L"Zelk-background.png", 640, 960);
    const std::wstring program = folder.file(L"Zelk.exe");
    EXPECT_TRUE(cached.get(store, program));
    cached.release();

    const std::wstring chosen = writePicture(L"фото.png", 400, 600);
    EXPECT_TRUE(chooseBackgroundPicture(nullptr, cached, store, chosen));
    EXPECT_EQ(store.readString(L"Wallpaper", 260), chosen);
    EXPECT_TRUE(cached.get(store, program));

    removeBackgroundPicture(cached, store);
    EXPECT_EQ(store.readString(L"Wallpaper", 260), L"");
    // A store without the value gave the default picture above, while the value emptied by the
    // removal gives none.
    EXPECT_FALSE(cached.get(store, program));
    cached.release();
    EXPECT_FALSE(cached.get(store, program)) << "the empty value keeps the default file hidden";
}

}  // namespace
}  // namespace zelk
