#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/text.h"
#include "tests/support/gdiplus_session_win32.h"
#include "ui/draw_win32.h"

namespace zelk {
namespace {

// The drawing primitives on real GDI+, read back from a bitmap.
class DrawPrimitives : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gdiplus_.started());
        useUiFontFamily(detectUiFontFamily());
    }
    // The fonts go before GDI+ does.
    void TearDown() override {
        useUiFontFamily(L"Segoe UI");
        releaseDrawingCache();
    }

    // How many pixels of the bitmap are not the white it started with.
    static int inkedPixels(Gdiplus::Bitmap& bitmap) {
        int inked = 0;
        for (UINT y = 0; y < bitmap.GetHeight(); ++y) {
            for (UINT x = 0; x < bitmap.GetWidth(); ++x) {
                Gdiplus::Color colour;
                bitmap.GetPixel(x, y, &colour);
                inked += (colour.GetValue() & 0xFFFFFF) != 0xFFFFFF ? 1 : 0;
            }
        }
        return inked;
    }

    test::GdiplusSession gdiplus_;
};

// A text longer than its box ends with "…"; a path keeps its beginning and
// its last name and loses the middle; both fit the box they are drawn in.
TEST_F(DrawPrimitives, LongTextsEndInAnEllipsisAndPathsKeepBothEnds) {
    Gdiplus::Bitmap bitmap(240, 30, PixelFormat32bppARGB);
    Gdiplus::Graphics g(&bitmap);
    const Gdiplus::Font& font = uiFont(14, false);
    const float box = 200;
    const std::wstring text = L"Подготовка MP4 для Telegram займёт ещё немного времени";
    const std::wstring cut = fitText(g, text, font, box, false);
    EXPECT_TRUE(endsWith(cut, L"…")) << toUtf8(cut);
    EXPECT_EQ(text.compare(0, cut.size() - 1, cut, 0, cut.size() - 1), 0) << toUtf8(cut);
    EXPECT_TRUE(fitsAt(g, cut, box, 14, false));

    const std::wstring folder = L"D:\\Очень длинное имя папки с записями\\Записи экрана Зелк";
    const std::wstring path = fitText(g, folder, font, box, true);
    EXPECT_EQ(path.rfind(L"D:\\Оч", 0), 0u) << toUtf8(path);
    EXPECT_TRUE(endsWith(path, L"…\\Записи экрана Зелк")) << toUtf8(path);
    EXPECT_TRUE(fitsAt(g, path, box, 14, false));
    EXPECT_EQ(fitText(g, L"C:\\Зелк", font, box, true), L"C:\\Зелк");
}

// On a system without the interface family, texts still appear, in "Arial".
TEST_F(DrawPrimitives, WithoutTheInterfaceFamilyTextsStillAppear) {
    useUiFontFamily(L"Zelk No Such Family");
    const Gdiplus::Font& font = uiFont(16, true);
    ASSERT_EQ(font.GetLastStatus(), Gdiplus::Ok);
    Gdiplus::FontFamily family;
    ASSERT_EQ(font.GetFamily(&family), Gdiplus::Ok);
    WCHAR name[LF_FACESIZE] = {};
    family.GetFamilyName(name);
    EXPECT_NE(std::wstring(name), L"Zelk No Such Family");
    Gdiplus::Bitmap bitmap(200, 40, PixelFormat32bppARGB);
    Gdiplus::Graphics g(&bitmap);
    g.Clear(Gdiplus::Color(255, 255, 255, 255));
    drawText(g, L"Запись сохранена", 4, 4, 192, 32, 16, 0x000000, true, TextAlign::Near, false);
    EXPECT_GT(inkedPixels(bitmap), 40);
}

// Each icon draws in its own translated grid and hands the transform back.
TEST_F(DrawPrimitives, IconsLeaveTheCallersTransformAsItWas) {
    Gdiplus::Bitmap bitmap(100, 100, PixelFormat32bppARGB);
    Gdiplus::Graphics g(&bitmap);
    g.Clear(Gdiplus::Color(255, 255, 255, 255));
    g.ScaleTransform(1.5f, 1.5f);
    g.TranslateTransform(3, 4);
    Gdiplus::Matrix before;
    g.GetTransform(&before);
    Gdiplus::REAL expected[6];
    before.GetElements(expected);
    for (const int kind : {1, 2, 3, 4, 5, 6, 7, 13, 0, 99}) {
        drawIcon(g, kind, 20, 10, 0x0071E3);
        Gdiplus::Matrix after;
        g.GetTransform(&after);
        Gdiplus::REAL elements[6];
        after.GetElements(elements);
        for (int i = 0; i < 6; ++i) {
            EXPECT_FLOAT_EQ(elements[i], expected[i]) << "kind " << kind << ", element " << i;
        }
    }
    EXPECT_GT(inkedPixels(bitmap), 100);
}

}  // namespace
}  // namespace zelk
