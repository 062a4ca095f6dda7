/*
 * Shows the real gallery and order number dialogs and operates them as a user would. A dialog call
 * blocks the test's thread until the dialog closes, so a second thread, the driver, is started
 * first; it finds the dialog by its caption, works the controls and closes it. What the driver
 * sees goes into locals that are checked after join, when it can't write any more. The driver has
 * to close what it opens, or the blocked call would not return. The picture tests also move the
 * real mouse pointer and so need a desktop that nobody else is using.
 */
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h.
#include <objidl.h>
#include <gdiplus.h>

#include <thread>

#include "base/frame_buffer.h"
#include "base/theme_colours.h"
#include "encoders/avi_writer.h"
#include "encoders/jpeg_encoder.h"
#include "library/gallery_dialog_win32.h"
#include "library/library_resources.h"
#include "library/library_ui_win32.h"
#include "library/order_number.h"
#include "tests/library/catalogue_tree.h"
#include "tests/library/dialog_driver_win32.h"
#include "tests/support/library_fakes.h"
#include "tests/support/wait_until.h"
#include "tests/support/window_picture_win32.h"

namespace zelk {
namespace {

using test::press;
using test::setText;
using test::windowText;

// COM and GDI+ for the thread that shows the dialogs, as the application has them.
class DialogEnvironment {
public:
    DialogEnvironment() {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&token_, &input, nullptr);
    }
    // The reverse of the order in the constructor: GDI+ goes first, while COM is still up.
    ~DialogEnvironment() {
        Gdiplus::GdiplusShutdown(token_);
        CoUninitialize();
    }

private:
    ULONG_PTR token_ = 0;
};

// The order of the members matters. COM and GDI+ start before everything else and stop last, after
// the dialogs' state is gone, and the library is built from the fakes declared above it.
struct Fixture {
    DialogEnvironment environment;
    test::FakeHost host;
    test::FakeClipboard clipboard;
    test::FakeExportRunner exports;
    Library library{host, clipboard, exports, platformFileSystem()};
    LibraryUi ui{library, nullptr, GetModuleHandleW(nullptr), LibraryTheme{}};
};

// Answers the message box with this caption and returns its text.
std::wstring answerMessageBox(const wchar_t* caption, const std::wstring& screenshot = L"") {
    HWND box = test::waitForDialog(caption);
    if (!box) {
        // A text that no real message has, so a missing box fails the comparison and doesn't hang
        // the driver.
        return L"<no message box>";
    }
    const std::wstring text = test::messageBoxText(box);
    if (!screenshot.empty()) {
        test::saveScreenshot(box, screenshot);
    }
    // Posted, not sent, so the driver doesn't wait inside the box's handler. The wait after it
    // makes sure that the next search for the same caption can't find this box again.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    test::waitUntilGone(box);
    return text;
}

TEST(OrderNumberDialog, ShowsTheNumberRefusesBadInputAndRenames) {
    Fixture f;
    test::CatalogueTree tree;
    const std::wstring path = tree.file(L"Зелк 2025-01-31 14-05-09 — Заказ 12.mp4");
    // Takes the name that number 5 would give, which makes the later rename fail.
    tree.file(L"Зелк 2025-01-31 14-05-09 — Заказ 5.mp4");
    f.host.saved = path;

    std::wstring shown;
    DWORD selection = 0;
    LRESULT limit = 0;
    std::wstring refusedCharacters;
    std::wstring refusedRename;
    bool stayedOpen = false;
    // Started before the dialog opens, because the opening call below doesn't return until the
    // dialog closes.
    std::thread driver([&] {
        HWND dialog = test::waitForDialog(kOrderDialogCaption);
        if (!dialog) {
            return;
        }
        HWND edit = GetDlgItem(dialog, IDC_ORDER_NUMBER_EDIT);
        shown = windowText(edit);
        // EM_GETSEL packs the start of the selection in the low word and its end in the high word.
        selection = static_cast<DWORD>(SendMessageW(edit, EM_GETSEL, 0, 0));
        limit = SendMessageW(edit, EM_GETLIMITTEXT, 0, 0);
        test::saveScreenshot(dialog, L"order-number-dialog");
        setText(dialog, IDC_ORDER_NUMBER_EDIT, L"a/b");
        // Has to be posted. The refusal opens a modal box inside the handler, and a sent message
        // would keep the driver waiting there, although the driver is the one that must answer the
        // box.
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        refusedCharacters = answerMessageBox(kOrderCaption, L"order-number-refused");
        setText(dialog, IDC_ORDER_NUMBER_EDIT, L"5");
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        refusedRename = answerMessageBox(kOrderCaption);
        stayedOpen = IsWindow(dialog) && IsWindowVisible(dialog);
        // The dialog is still the same one: both refusals have to leave it usable. The spaces are
        // cut off before the rename.
        setText(dialog, IDC_ORDER_NUMBER_EDIT, L"  13  ");
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        // If the last OK didn't close the dialog, closing it here lets the blocked call return,
        // and the expectations below report the failure.
        if (!test::waitUntilGone(dialog)) {
            PostMessageW(dialog, WM_CLOSE, 0, 0);
        }
    });
    openOrderNumberDialog(f.ui, path);
    driver.join();

    EXPECT_EQ(shown, L"12");
    EXPECT_EQ(LOWORD(selection), 0);
    // The whole of "12" is selected, from 0 to 2, so typing replaces it.
    EXPECT_EQ(HIWORD(selection), 2);
    EXPECT_EQ(limit, 64);
    EXPECT_EQ(refusedCharacters, kMessageOrderCharacters);
    EXPECT_EQ(refusedRename, kMessageOrderRenameFailed);
    EXPECT_TRUE(stayedOpen);
    const std::wstring renamed = tree.full(L"Зелк 2025-01-31 14-05-09 — Заказ 13.mp4");
    EXPECT_TRUE(test::fileExists(renamed));
    EXPECT_FALSE(test::fileExists(path));
    EXPECT_EQ(f.host.saved, renamed);
    ASSERT_FALSE(f.host.notices.empty());
    EXPECT_EQ(f.host.notices.back().title, L"Заказ № 13");
    // Cleared again on the way out; while it is set no other dialog would open.
    EXPECT_FALSE(f.library.modalOpen);
    EXPECT_EQ(f.host.panelHides, 1);
}

TEST(OrderNumberDialog, DoesNothingUnlessIdleAndEscapeCancels) {
    Fixture f;
    test::CatalogueTree tree;
    const std::wstring path = tree.file(L"Зелк 2025-01-31 14-05-09.mp4");
    // No driver runs for these two calls: each must return at once. If a dialog did open, the call
    // would block the test.
    f.host.isIdle = false;
    openOrderNumberDialog(f.ui, path);
    f.host.isIdle = true;
    f.library.modalOpen = true;
    openOrderNumberDialog(f.ui, path);
    f.library.modalOpen = false;
    EXPECT_EQ(f.host.hides, 0);

    std::thread driver([&] {
        if (HWND dialog = test::waitForDialog(kOrderDialogCaption)) {
            setText(dialog, IDC_ORDER_NUMBER_EDIT, L"99");
            // A number was typed but not confirmed, so neither a rename nor a notice may follow.
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        }
    });
    openOrderNumberDialog(f.ui, path);
    driver.join();
    EXPECT_TRUE(test::fileExists(path));
    EXPECT_TRUE(f.host.notices.empty());
}

// An AVI whose first frame is a real JPEG of a colour ramp.
void writeThumbnailAvi(const std::wstring& path) {
    FrameStorage storage(160, 90);
    const FrameBuffer frame = storage.view();
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            std::uint8_t* pixel = frame.row(y) + 3 * x;
            // Scales the position to a byte: column 0 gives 0 and column 159 gives 159 * 255 / 160
            // = 253. The rows do the same in the second channel, so the picture varies in both
            // directions.
            pixel[0] = static_cast<std::uint8_t>(x * 255 / frame.width);
            pixel[1] = static_cast<std::uint8_t>(y * 255 / frame.height);
            pixel[2] = 200;
        }
    }
    const std::vector<std::uint8_t> jpeg = encodeJpeg(frame, 80);
    AviWriter writer;
    writer.open(path, frame.width, frame.height, 15, true);
    // "00dc" is the AVI chunk id for a compressed video frame of stream 0.
    writer.writeChunk("00dc", jpeg.data(), static_cast<std::uint32_t>(jpeg.size()));
    // The frame is counted here because the chunk was written directly; it has to happen before
    // finish, which completes the file.
    ++writer.videoFrames;
    writer.finish();
}

// Four recordings for the gallery. Newest first they are plain, xab, ab1 and backup, so row 0 is
// plain and row 2 is ab1, although backup is written last. Only xab has a real picture in it.
struct GalleryTree {
    test::CatalogueTree tree;
    std::wstring ab1;
    std::wstring xab;
    std::wstring plain;
    std::wstring backup;

    GalleryTree() {
        ab1 = tree.file(L"2025-01-31/Зелк 2025-01-31 14-05-09 — Заказ AB-1.mp4");
        xab = tree.full(L"2025-01-31/Зелк 2025-01-31 15-00-00 — Заказ xab.avi");
        writeThumbnailAvi(xab);
        plain = tree.file(L"2025-02-01/Зелк 2025-02-01 10-00-00.mp4");
        backup = tree.file(L"Зелк 2024-12-31 09-00-00 — резерв.avi");
    }
};

struct GalleryView {
    // -1 can't be a count, so a driver that never found the dialog doesn't pass for an empty list.
    LRESULT rows = -1;
    std::wstring status;
    bool exportEnabled = false;
};

// Reads the row count, the status line and the state of the export button together. The messages
// are sent, so this shows the dialog after the preceding change was handled.
GalleryView look(HWND dialog) {
    return {SendDlgItemMessageW(dialog, IDC_GALLERY_LIST, LB_GETCOUNT, 0, 0),
            windowText(GetDlgItem(dialog, IDC_GALLERY_STATUS)),
            IsWindowEnabled(GetDlgItem(dialog, IDC_GALLERY_EXPORT)) != FALSE};
}

TEST(GalleryDialog, FiltersTrimFieldsAndTheExportRequest) {
    Fixture f;
    GalleryTree g;
    std::vector<std::pair<std::wstring, GalleryView>> seen;
    std::wstring clearedStart;
    std::vector<std::wstring> trimMessages;
    LRESULT rowHeight = 0;
    std::thread driver([&] {
        HWND dialog = test::waitForDialog(kGalleryCaption);
        if (!dialog) {
            return;
        }
        rowHeight = SendDlgItemMessageW(dialog, IDC_GALLERY_LIST, LB_GETITEMHEIGHT, 0, 0);
        seen.emplace_back(L"", look(dialog));
        test::saveScreenshot(dialog, L"gallery-light");
        // Setting a filter's text makes the edit notify the dialog before the call returns, so the
        // list can be read without waiting. The last, empty filter must bring back all four rows
        // before the dates are tried.
        for (const wchar_t* filter : {L"ab", L"AB-", L"zzz", L""}) {
            setText(dialog, IDC_GALLERY_ORDER_FILTER, filter);
            seen.emplace_back(std::wstring(L"order ") + filter, look(dialog));
        }
        for (const wchar_t* filter : {L"01.2025", L"2025-01", L"31.1.2025", L""}) {
            setText(dialog, IDC_GALLERY_DATE_FILTER, filter);
            seen.emplace_back(std::wstring(L"date ") + filter, look(dialog));
        }
        // A trim time belongs to the selected video; choosing another row has to clear it.
        setText(dialog, IDC_GALLERY_START, L"7");
        SendDlgItemMessageW(dialog, IDC_GALLERY_LIST, LB_SETCURSEL, 1, 0);
        // LB_SETCURSEL doesn't notify the dialog the way a click does, so the notification is sent
        // by hand.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_GALLERY_LIST, LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_GALLERY_LIST)));
        clearedStart = windowText(GetDlgItem(dialog, IDC_GALLERY_START));
        for (const auto& [start, end] : std::vector<std::pair<std::wstring, std::wstring>>{
                 {L"20", L"10"}, {L"10", L"10"}, {L"4294967295", L""}}) {
            // Wipes the last message, so that each of the three presses has to write its own.
            setText(dialog, IDC_GALLERY_STATUS, L"");
            setText(dialog, IDC_GALLERY_START, start);
            setText(dialog, IDC_GALLERY_END, end);
            press(dialog, IDC_GALLERY_EXPORT);
            trimMessages.push_back(windowText(GetDlgItem(dialog, IDC_GALLERY_STATUS)));
        }
        test::saveScreenshot(dialog, L"gallery-trim-message");
        // A valid start without an end. This press is accepted and closes the dialog with row 1
        // still selected.
        setText(dialog, IDC_GALLERY_START, L"10");
        setText(dialog, IDC_GALLERY_END, L"");
        press(dialog, IDC_GALLERY_EXPORT);
        if (!test::waitUntilGone(dialog)) {
            PostMessageW(dialog, WM_CLOSE, 0, 0);
        }
    });
    openGallery(f.ui, g.tree.root());
    driver.join();

    EXPECT_EQ(rowHeight, 70);
    // "ab" matches AB-1 and xab whatever the case, but "AB-" just AB-1. Both are from January
    // 2025, which gives the 2 for either way of writing the month. "31.1.2025" lacks the zero and
    // matches nothing.
    const std::vector<std::pair<std::wstring, LRESULT>> expected = {
        {L"", 4},       {L"order ab", 2},     {L"order AB-", 1},    {L"order zzz", 0},
        {L"order ", 4}, {L"date 01.2025", 2}, {L"date 2025-01", 2}, {L"date 31.1.2025", 0},
        {L"date ", 4},
    };
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].first, expected[i].first);
        EXPECT_EQ(seen[i].second.rows, expected[i].second) << i;
        if (expected[i].second == 0) {
            EXPECT_EQ(seen[i].second.status, L"Нет записей по этому запросу");
            EXPECT_FALSE(seen[i].second.exportEnabled);
        } else {
            EXPECT_EQ(seen[i].second.status,
                      L"Найдено видео  ·  " + std::to_wstring(expected[i].second));
            EXPECT_TRUE(seen[i].second.exportEnabled);
        }
    }
    EXPECT_EQ(clearedStart, L"");
    // The too large start is refused with the same words as the two wrong ranges.
    EXPECT_EQ(trimMessages, std::vector<std::wstring>(3, L"Конец должен быть позже начала."));
    ASSERT_EQ(f.exports.started.size(), 1u);
    // Row 1 of the newest-first list.
    EXPECT_EQ(f.exports.started[0].sourcePath, g.xab);
    EXPECT_EQ(f.exports.started[0].startSeconds, 10);
    // 0 is what an empty end field turns into.
    EXPECT_EQ(f.exports.started[0].endSeconds, 0);
    EXPECT_FALSE(f.exports.started[0].forClipboard);
    EXPECT_FALSE(f.library.modalOpen);
}

TEST(GalleryDialog, DarkThemeCopyChoiceAndThumbnailsReadOnce) {
    Fixture f;
    f.ui.theme = LibraryTheme{RGB(0x1E, 0x24, 0x2C),
                              RGB(0xE8, 0xEC, 0xF1),
                              RGB(0x9A, 0xA5, 0xB1),
                              true,
                              1.0,
                              L"Segoe UI"};
    GalleryTree g;
    std::thread driver([&] {
        HWND dialog = test::waitForDialog(kGalleryCaption);
        if (!dialog) {
            return;
        }
        HWND list = GetDlgItem(dialog, IDC_GALLERY_LIST);
        // Paints the visible rows again and again, which would decode their pictures anew if the
        // results weren't kept.
        for (int i = 0; i < 5; ++i) {
            RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        }
        test::saveScreenshot(dialog, L"gallery-dark");
        // Nothing tells the dialog about this selection, so the copy command has to read the row
        // from the list itself.
        SendDlgItemMessageW(dialog, IDC_GALLERY_LIST, LB_SETCURSEL, 2, 0);
        press(dialog, IDC_GALLERY_COPY);
        if (!test::waitUntilGone(dialog)) {
            PostMessageW(dialog, WM_CLOSE, 0, 0);
        }
    });
    // The session is run directly instead of through openGallery, so that the chosen action, the
    // path and the decode count can be checked after the dialog has closed.
    GallerySession session{f.ui, g.tree.root()};
    EXPECT_EQ(runGalleryDialog(session), IDOK);
    driver.join();
    EXPECT_EQ(session.action, GallerySession::Action::Copy);
    EXPECT_EQ(session.actionPath, g.ab1);
    // Five repaints of four rows: each file decoded once.
    EXPECT_GE(session.thumbnailDecodes, 1u);
    // One decode per file at most; without the kept results five repaints of four rows could take
    // up to 20.
    EXPECT_LE(session.thumbnailDecodes, 4u);
    // The lists are emptied when the dialog ends, while the action and its path stay for the
    // caller.
    EXPECT_TRUE(session.paths.empty());
    EXPECT_TRUE(session.view.empty());
}

TEST(GalleryDialog, AviThumbnailDecodesWithGdiPlus) {
    // Declared first and so destroyed last: the image is released while GDI+ is still running.
    DialogEnvironment environment;
    test::CatalogueTree tree;
    const std::wstring path = tree.full(L"Зелк 2025-01-31 15-00-00.avi");
    writeThumbnailAvi(path);
    const std::shared_ptr<GalleryImage> image = aviThumbnail(path);
    EXPECT_NE(image, nullptr);
    // A file with the right extension but no AVI inside gives null and no exception, so one
    // damaged recording doesn't stop the gallery.
    EXPECT_EQ(aviThumbnail(tree.file(L"Зелк broken.avi", 5000)), nullptr);
}

}  // namespace
}  // namespace zelk

namespace zelk {
namespace {

TEST(OpenFile, ARefusalOfTheShellIsShown) {
    test::CatalogueTree tree;
    const std::wstring missing = tree.full(L"Зелк missing.mp4");
    std::wstring text;
    // The refusal is shown in a modal box, which blocks openFile until the driver answers it.
    std::thread driver([&] { text = answerMessageBox(kMainCaption); });
    openFile(nullptr, missing);
    driver.join();
    EXPECT_EQ(text, L"Не удалось открыть:\n" + missing);
}

}  // namespace
}  // namespace zelk

namespace zelk {
namespace {

TEST(OrderNumberDialog, TheSixtyFifthCharacterCannotBeTypedOrPasted) {
    Fixture f;
    test::CatalogueTree tree;
    const std::wstring path = tree.file(L"Зелк 2025-01-31 14-05-09.mp4");
    std::size_t typed = 0;
    std::size_t pasted = 0;
    std::thread driver([&] {
        HWND dialog = test::waitForDialog(kOrderDialogCaption);
        if (!dialog) {
            return;
        }
        HWND edit = GetDlgItem(dialog, IDC_ORDER_NUMBER_EDIT);
        // WM_CHAR goes through the edit's own typing code, where the limit of 64 applies.
        // WM_SETTEXT would get round the limit, so setText is no use here. The last 6 of the 70
        // characters are dropped.
        for (int i = 0; i < 70; ++i) {
            SendMessageW(edit, WM_CHAR, L'7', 0);
        }
        typed = windowText(edit).size();
        // Selects the whole text so that the insertion replaces it; in a full field there would be
        // no room for anything. Of the 100 characters 64 fit.
        SendMessageW(edit, EM_SETSEL, 0, -1);
        const std::wstring long_(100, L'x');
        SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(long_.c_str()));
        pasted = windowText(edit).size();
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    openOrderNumberDialog(f.ui, path);
    driver.join();
    EXPECT_EQ(typed, 64u);
    EXPECT_EQ(pasted, 64u);
}

TEST(GalleryDialog, AnEmptyLibraryOffersNoAction) {
    Fixture f;
    test::CatalogueTree tree;
    GalleryView view;
    bool stillOpen = false;
    std::thread driver([&] {
        HWND dialog = test::waitForDialog(kGalleryCaption);
        if (!dialog) {
            return;
        }
        view = look(dialog);
        // Walks the ids from the open button to the export button, so a button with an id outside
        // this range isn't pressed. The commands reach the dialog even when a button is disabled,
        // so its handlers must cope with no selection themselves.
        for (int id = IDC_GALLERY_OPEN; id <= IDC_GALLERY_EXPORT; ++id) {
            press(dialog, id);
        }
        // Read before the cancel below: none of the commands may have closed the dialog.
        stillOpen = IsWindowVisible(dialog) != FALSE;
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    GallerySession session{f.ui, tree.root()};
    runGalleryDialog(session);
    driver.join();
    EXPECT_EQ(view.rows, 0);
    EXPECT_EQ(view.status, L"Нет записей по этому запросу");
    EXPECT_FALSE(view.exportEnabled);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(session.action, GallerySession::Action::None);
    EXPECT_TRUE(f.exports.started.empty());
}

}  // namespace
}  // namespace zelk

namespace zelk {
namespace {

// A COLORREF keeps red in its lowest byte, the reverse of the palette's order: 0x1E242C becomes
// 0x002C241E.
COLORREF colorRefOf(std::uint32_t rgb) {
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// Takes the colours from the same palette that the picture checks count, so both sides agree on
// what the card and the accent are.
LibraryTheme themeOf(bool dark, double scale) {
    const Palette& p = palette(dark);
    return LibraryTheme{colorRefOf(p.card), colorRefOf(p.text), colorRefOf(p.subtext), dark, scale,
                        L"Segoe UI"};
}

// A picture of the dialog once it has painted: mostly the theme's card
// colour, more than a background, and the same in two captures in a row
// (the controls paint one after another).
test::WindowPicture paintedPicture(HWND dialog, bool dark, const std::wstring& name) {
    const std::uint32_t card = palette(dark).card;
    test::WindowPicture picture;
    test::WindowPicture previous;
    // The outcome of the wait isn't checked here. After a timeout the last picture is still saved
    // and returned, so there is something to look at when the caller's expectations fail.
    test::waitUntil(
        [&] {
            // Keeps the last capture before the new one replaces it. Both start empty, so the
            // first round has no earlier picture to match.
            previous = std::move(picture);
            picture = test::captureWindow(dialog);
            return !picture.blank() && picture.count(card) > picture.pixels.size() / 3 &&
                   test::differingPixels(previous, picture) == 0;
        },
        10000);
    test::savePicture(picture, name);
    return picture;
}

// The pixels of one control inside a picture of its dialog.
std::size_t changedInside(HWND dialog, HWND control, const test::WindowPicture& a,
                          const test::WindowPicture& b) {
    RECT window{};
    RECT part{};
    // Both rectangles are in screen coordinates, while the pictures start at the dialog's corner.
    // With the dialog at x = 100 and the control at 130, the control begins at column 30 of the
    // picture.
    GetWindowRect(dialog, &window);
    GetWindowRect(control, &part);
    std::size_t changed = 0;
    for (LONG y = part.top; y < part.bottom; ++y) {
        for (LONG x = part.left; x < part.right; ++x) {
            const int px = static_cast<int>(x - window.left);
            const int py = static_cast<int>(y - window.top);
            // Skips points outside either picture, for a control partly beyond the dialog or
            // captures of different sizes.
            if (px >= 0 && py >= 0 && px < a.width && py < a.height && px < b.width &&
                py < b.height && a.at(px, py) != b.at(px, py)) {
                ++changed;
            }
        }
    }
    return changed;
}

// Puts the pointer in the middle of a control.
void pointAt(HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    // Moves the real pointer, in screen coordinates, so the control gets its hover messages from
    // the system itself.
    SetCursorPos((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
}

// The gallery in both themes and at scale 1.5: painted in the card colour,
// a button under the pointer changes its pixels, an empty list says whether
// there is nothing yet or nothing matches, and Enter still presses the
// default button.
TEST(GalleryDialog, ThemedStatesInPictures) {
    const struct {
        bool dark;
        double scale;
        const wchar_t* suffix;
    } looks[] = {{false, 1.0, L"light"}, {true, 1.0, L"dark"}, {true, 1.5, L"dark-150"}};
    for (const auto& l : looks) {
        SCOPED_TRACE(l.suffix);
        // A new fixture and a new tree for each look, so the count of started exports begins at
        // zero every time.
        Fixture f;
        f.ui.theme = themeOf(l.dark, l.scale);
        GalleryTree g;
        test::WindowPicture plain;
        test::WindowPicture hovered;
        test::WindowPicture noMatch;
        std::size_t hoverChange = 0;
        std::size_t accentInNoMatch = 0;
        std::thread driver([&] {
            HWND dialog = test::waitForDialog(kGalleryCaption);
            if (!dialog) {
                return;
            }
            HWND open = GetDlgItem(dialog, IDC_GALLERY_OPEN);
            // Parks the pointer in the corner of the screen; left over a button it would put the
            // hover state into the plain picture.
            SetCursorPos(0, 0);
            plain = paintedPicture(dialog, l.dark, std::wstring(L"gallery-themed-") + l.suffix);
            pointAt(open);
            // The hover state appears some time after the pointer moves, so captures are repeated
            // until the button differs from the plain picture.
            test::waitUntil(
                [&] {
                    hovered = test::captureWindow(dialog);
                    hoverChange = changedInside(dialog, open, plain, hovered);
                    return hoverChange > 0;
                },
                10000);
            test::savePicture(hovered, std::wstring(L"gallery-hover-") + l.suffix);
            // Away from the button again, so its hover state doesn't get into the next picture.
            SetCursorPos(0, 0);
            setText(dialog, IDC_GALLERY_ORDER_FILTER, L"zzz");
            noMatch = paintedPicture(dialog, l.dark, std::wstring(L"gallery-no-match-") + l.suffix);
            accentInNoMatch = noMatch.count(palette(l.dark).accent);
            // Brings the rows back: with an empty list Enter would have nothing to export.
            setText(dialog, IDC_GALLERY_ORDER_FILTER, L"");
            // Enter in a filter presses the default "Сжать и обрезать".
            HWND filter = GetDlgItem(dialog, IDC_GALLERY_ORDER_FILTER);
            // Posted to the edit itself. The dialog's message loop turns Enter into the default
            // button only for messages taken from the queue; a sent one would bypass it.
            PostMessageW(filter, WM_KEYDOWN, VK_RETURN, 0);
            if (!test::waitUntilGone(dialog)) {
                PostMessageW(dialog, WM_CLOSE, 0, 0);
            }
        });
        openGallery(f.ui, g.tree.root());
        driver.join();
        EXPECT_FALSE(plain.blank());
        // More than a few stray pixels have to change. The same margin is used for the accent
        // below.
        EXPECT_GT(hoverChange, 20u);
        EXPECT_FALSE(noMatch.blank());
        // The empty state's folder is drawn in the accent.
        EXPECT_GT(accentInNoMatch, 20u);
        ASSERT_EQ(f.exports.started.size(), 1u);
        // No row was chosen by hand, so the export takes the first one, the newest recording.
        EXPECT_EQ(f.exports.started[0].sourcePath, g.plain);
    }
}

TEST(GalleryDialog, AnEmptyLibrarySaysThereIsNothingYet) {
    for (bool dark : {false, true}) {
        Fixture f;
        f.ui.theme = themeOf(dark, 1.0);
        // Has no recordings at all, so the list is empty without any filter.
        test::CatalogueTree tree;
        test::WindowPicture picture;
        std::thread driver([&] {
            HWND dialog = test::waitForDialog(kGalleryCaption);
            if (!dialog) {
                return;
            }
            SetCursorPos(0, 0);
            picture =
                paintedPicture(dialog, dark, dark ? L"gallery-empty-dark" : L"gallery-empty-light");
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        openGallery(f.ui, tree.root());
        driver.join();
        EXPECT_FALSE(picture.blank());
        // The accent has to show up in this empty state too, in either theme. The picture is saved
        // under a name of its own for each theme.
        EXPECT_GT(picture.count(palette(dark).accent), 20u);
    }
}

TEST(OrderNumberDialog, ThemedInBothThemesWithAHoverState) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        Fixture f;
        f.ui.theme = themeOf(dark, 1.0);
        test::CatalogueTree tree;
        const std::wstring path = tree.file(L"Зелк 2025-01-31 14-05-09 — Заказ 12.mp4");
        test::WindowPicture plain;
        std::size_t hoverChange = 0;
        std::thread driver([&] {
            HWND dialog = test::waitForDialog(kOrderDialogCaption);
            if (!dialog) {
                return;
            }
            SetCursorPos(0, 0);
            plain =
                paintedPicture(dialog, dark, dark ? L"order-number-dark" : L"order-number-light");
            // The cancel button serves for the hover check; the pointer only rests on it and
            // doesn't click.
            HWND cancel = GetDlgItem(dialog, IDCANCEL);
            pointAt(cancel);
            test::WindowPicture hovered;
            test::waitUntil(
                [&] {
                    // Each round compares a fresh capture with the plain picture, and just inside
                    // the button, so a blinking caret in the edit can't pass for a hover.
                    hovered = test::captureWindow(dialog);
                    hoverChange = changedInside(dialog, cancel, plain, hovered);
                    return hoverChange > 0;
                },
                10000);
            test::savePicture(hovered,
                              dark ? L"order-number-dark-hover" : L"order-number-light-hover");
            SetCursorPos(0, 0);
            // Ends the blocked call below without renaming the file.
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        openOrderNumberDialog(f.ui, path);
        driver.join();
        EXPECT_FALSE(plain.blank());
        EXPECT_GT(hoverChange, 20u);
    }
}

}  // namespace
}  // namespace zelk
