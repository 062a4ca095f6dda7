/*
 * Checks which tooltips the main panel, the quick panel and the notice offer, and how the native
 * tooltip control keeps them. The first two tests pass a GDI+ Graphics to the tip functions,
 * because whether a text needs a tip depends on whether it fits its place. The last test uses a
 * real window and asks the control itself for its colour and tool count.
 */
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/theme_colours.h"
#include "overlays/notice_paint_win32.h"
#include "tests/support/test_window_win32.h"
#include "tests/ui/gdiplus_test_win32.h"
#include "ui/controller_texts.h"
#include "ui/draw_win32.h"
#include "ui/panel_paint_win32.h"
#include "ui/quick_panel_paint_win32.h"
#include "ui/tooltip_win32.h"

namespace zelk {
namespace {

// Gives each test a Graphics to measure text with. Nothing here looks at the pixels, so a tiny
// bitmap is enough.
class Tips : public test::GdiplusTest {
protected:
    void SetUp() override {
        // The base set-up comes first because GDI+ has to be running before a Bitmap or Graphics
        // is made.
        test::GdiplusTest::SetUp();
        bitmap_ = std::make_unique<Gdiplus::Bitmap>(8, 8, PixelFormat32bppARGB);
        graphics_ = std::make_unique<Gdiplus::Graphics>(bitmap_.get());
        // Grid fitting affects text widths, so this hint has a part in deciding which labels count
        // as too long.
        graphics_->SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
    }
    void TearDown() override {
        // Torn down in reverse: the Graphics draws on the bitmap and must go before it, and both
        // must go before GDI+ shuts down.
        graphics_.reset();
        bitmap_.reset();
        test::GdiplusTest::TearDown();
    }
    Gdiplus::Graphics& g() { return *graphics_; }

private:
    std::unique_ptr<Gdiplus::Bitmap> bitmap_;
    std::unique_ptr<Gdiplus::Graphics> graphics_;
};

const std::wstring kLongFolder =
    L"C:\\Users\\Анна Владимировна\\Videos\\Записи для заказчиков\\2026\\Декабрь\\Зелк";

TEST_F(Tips, PanelButtonsGiveTheWholeShortenedTextOrWhatTheIconDoes) {
    PanelView v;
    v.recordingsFolder = L"C:\\Зелк";
    v.monitorLabel = L"Основной  ·  1920 × 1080";
    v.startKeyName = L"\\";
    // An empty tip means the button shows none. The folder button has one only for the long path,
    // while the gallery button has none even then, since the folder is not its text.
    const struct {
        PanelButton id;
        std::wstring folder;
        std::wstring monitor;
        std::wstring key;
        std::wstring tip;
    } cases[] = {
        {PanelButton::OpenVideo, L"C:\\Зелк", v.monitorLabel, L"\\", L"Открыть видео"},
        {PanelButton::OpenFolder, L"C:\\Зелк", v.monitorLabel, L"\\", L""},
        {PanelButton::OpenFolder, kLongFolder, v.monitorLabel, L"\\", kLongFolder},
        {PanelButton::Monitor, L"C:\\Зелк", v.monitorLabel, L"\\", L""},
        {PanelButton::Monitor, L"C:\\Зелк",
         L"Экран 2  ·  Основной  ·  3840 × 2160  ·  DELL U2723QE (DisplayPort)", L"\\",
         L"Экран 2  ·  Основной  ·  3840 × 2160  ·  DELL U2723QE (DisplayPort)"},
        {PanelButton::StartKey, L"C:\\Зелк", v.monitorLabel,
         L"Ctrl + Alt + Shift + Контекстное меню", L"Ctrl + Alt + Shift + Контекстное меню"},
        {PanelButton::StartKey, L"C:\\Зелк", v.monitorLabel, L"F9", L""},
        {PanelButton::Gallery, kLongFolder, v.monitorLabel, L"\\", L""},
    };
    for (const auto& c : cases) {
        PanelView view = v;
        view.recordingsFolder = c.folder;
        view.monitorLabel = c.monitor;
        view.startKeyName = c.key;
        // The result is dereferenced unchecked, so each id in the table must be in panelButtons().
        // The two calls must also yield the same container for begin and end to match.
        const ButtonPlace place = *std::find_if(panelButtons().begin(), panelButtons().end(),
                                                [&](const ButtonPlace& p) { return p.id == c.id; });
        EXPECT_EQ(panelButtonTip(g(), view, c.id, place.width, place.height), c.tip)
            << controlId(c.id);
    }
}

TEST_F(Tips, QuickPanelAndNoticeTips) {
    QuickPanelView view;
    RecentRecording shortOne;
    shortOne.label = L"Сегодня   14:05:31";
    RecentRecording longOne;
    longOne.label = L"Резерв · Запись для заказчика из Новосибирска";
    longOne.orderNumber = L"2026-12-ZK-0042-НОВОСИБИРСК";
    view.recent = {shortOne, longOne};
    const std::vector<TipArea> tips = quickPanelTips(g(), view);
    // Returns an empty string when no area has the item's id, so expecting L"" below also accepts
    // a missing area.
    const auto tipOf = [&](int item) {
        for (const TipArea& tip : tips) {
            if (static_cast<int>(tip.id) == item) {
                return tip.text;
            }
        }
        return std::wstring();
    };
    EXPECT_EQ(tipOf(kQuickItemClose), kTipClose);
    EXPECT_EQ(tipOf(quickEntryItem(0, QuickEntryAction::ShowInFolder)), kTipShowInFolder);
    EXPECT_EQ(tipOf(quickEntryItem(1, QuickEntryAction::ShowInFolder)), kTipShowInFolder);
    EXPECT_EQ(tipOf(quickEntryItem(0, QuickEntryAction::Open)), L"");
    // Only the second entry's label is too long for its row, so it is the one repeated in full;
    // the first entry's Open item gave nothing.
    EXPECT_EQ(tipOf(quickEntryItem(1, QuickEntryAction::Open)), longOne.label);
    EXPECT_EQ(tipOf(quickEntryItem(1, QuickEntryAction::OrderNumber)), L"№ " + longOne.orderNumber);

    const NoticeContent plain{L"Запись сохранена", L"00:00:05   ·   a.mp4", true};
    const std::wstring longName =
        L"00:12:34   ·   Зелк 2026-12-18 14-05-31 — Заказ 2026-12-ZK-0042-НОВОСИБИРСК.mp4";
    EXPECT_EQ(noticeTips(g(), plain).size(), 1u);
    const std::vector<TipArea> noticeWithLongName =
        noticeTips(g(), NoticeContent{L"Запись сохранена", longName, true});
    // ASSERT stops the test here if the second tip is absent, before index 1 is read.
    ASSERT_EQ(noticeWithLongName.size(), 2u);
    EXPECT_EQ(noticeWithLongName[1].text, longName);
}

// One tooltip control per window, in the theme's colours; tips are added,
// replaced and removed by id.
TEST_F(Tips, OneControlPerWindowInTheTheme) {
    test::TestWindow owner(L"ZelkTooltipOwner", L"Tooltip owner", RECT{60, 60, 360, 260});
    ASSERT_NE(owner.handle(), nullptr);
    for (bool dark : {false, true}) {
        // A fresh tooltip for each theme, destroyed at the end of its pass and so before the owner
        // window, which outlives the loop.
        Tooltip tip;
        ASSERT_TRUE(tip.create(owner.handle(), dark, 1.0f));
        const ControlColours& colours = controlColours(dark);
        const COLORREF background =
            static_cast<COLORREF>(SendMessageW(tip.handle(), TTM_GETTIPBKCOLOR, 0, 0));
        // A COLORREF keeps red in the low byte while the theme uses 0xRRGGBB, so the channels are
        // taken apart and reassembled: 0x123456 becomes 0x563412.
        EXPECT_EQ(background, RGB((colours.tooltip >> 16) & 0xFF, (colours.tooltip >> 8) & 0xFF,
                                  colours.tooltip & 0xFF));
        tip.setAreaTip(6, RECT{0, 0, 40, 40}, L"Закрыть");
        tip.setAreaTip(7, RECT{40, 0, 80, 40}, L"Показать в папке");
        EXPECT_EQ(SendMessageW(tip.handle(), TTM_GETTOOLCOUNT, 0, 0), 2);
        // Id 6 is already in use, so its rectangle and text are replaced and the count stays at 2.
        // The empty text for id 7 then removes that tool, leaving 1.
        tip.setAreaTip(6, RECT{0, 0, 50, 50}, kLongFolder);
        EXPECT_EQ(SendMessageW(tip.handle(), TTM_GETTOOLCOUNT, 0, 0), 2);
        tip.setAreaTip(7, RECT{}, L"");
        EXPECT_EQ(SendMessageW(tip.handle(), TTM_GETTOOLCOUNT, 0, 0), 1);
        // GetParent gives the owner only for some window styles, so GW_OWNER is accepted as well.
        EXPECT_EQ(GetParent(tip.handle()) == owner.handle() ||
                      GetWindow(tip.handle(), GW_OWNER) == owner.handle(),
                  true);
    }
}

}  // namespace
}  // namespace zelk
