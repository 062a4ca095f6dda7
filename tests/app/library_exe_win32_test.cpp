#include <windows.h>

#include <shellapi.h>

#include "export/export_job.h"
#include "library/gallery_filter.h"
#include "library/library_resources.h"
#include "library/library_ui_win32.h"
#include "library/order_number.h"
#include "tests/app/zelk_exe_fixture_win32.h"

namespace zelk {
namespace {

using test::clipboardFile;
using test::emptyClipboard;

// The recordings library inside the running program: the automatic copy, the
// gallery, the order number and the compressed copy.
class LibraryExe : public ZelkExe {
protected:
    static HWND waitForDialog(DWORD processId, const wchar_t* caption) {
        HWND dialog = nullptr;
        test::waitUntil(
            [&] { return (dialog = test::findMessageBox(processId, caption)) != nullptr; }, kLimit);
        return dialog;
    }

    static bool exists(const std::wstring& path) {
        return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
};

TEST_F(LibraryExe, ARecordingIsCopiedListedNumberedAndExported) {
    RegistryStore(kRegistryKey).writeDword(L"AutoCopy", 1);
    emptyClipboard();
    ZelkProcess zelk;
    HWND window = waitForWindow();
    ASSERT_TRUE(window);

    test::pressEnter(window);
    ASSERT_TRUE(waitForTitle(window, twoSeconds)) << toUtf8(test::windowText(window));
    PostMessageW(window, WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(waitForTitle(window, [](const std::wstring& t) { return t == kAppTitle; }));
    const std::vector<std::wstring> files = dayFolderFiles();
    ASSERT_EQ(files.size(), 1u);
    const std::wstring recording = files[0];
    EXPECT_TRUE(test::waitUntil([&] { return clipboardFile() == recording; }, kLimit))
        << "AutoCopy puts the saved file on the clipboard: " << toUtf8(clipboardFile());

    // The gallery lists the recording; its "№ заказа" opens dialog 201.
    test::clickButton(window, PanelButton::Gallery);
    HWND gallery = waitForDialog(zelk.id(), kGalleryCaption);
    ASSERT_TRUE(gallery);
    EXPECT_EQ(SendDlgItemMessageW(gallery, IDC_GALLERY_LIST, LB_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(test::windowText(GetDlgItem(gallery, IDC_GALLERY_STATUS)), galleryStatus(1));
    RedrawWindow(gallery, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    test::keepPicture(gallery, L"e2e-gallery");
    test::clickButton(gallery, IDC_GALLERY_ORDER);
    HWND order = waitForDialog(zelk.id(), kOrderDialogCaption);
    ASSERT_TRUE(order);
    SetWindowTextW(GetDlgItem(order, IDC_ORDER_NUMBER_EDIT), L"77");
    test::clickButton(order, IDOK);
    const std::wstring numbered = composeOrderedName(recording, L"77");
    ASSERT_TRUE(test::waitUntil([&] { return exists(numbered) && !exists(recording); }, kLimit));
    // The clipboard still held the program's copy, so the copy follows the
    // new name.
    EXPECT_TRUE(test::waitUntil([&] { return clipboardFile() == numbered; }, kLimit))
        << toUtf8(clipboardFile());

    // «Сжать и обрезать» of the first second: the copy beside it, or the
    // failure box where no encoder can write H.264 (Wine without ffmpeg).
    ASSERT_TRUE(test::waitUntil([&] { return !test::findMessageBox(zelk.id()); }, kLimit));
    test::clickButton(window, PanelButton::Gallery);
    gallery = waitForDialog(zelk.id(), kGalleryCaption);
    ASSERT_TRUE(gallery);
    SetWindowTextW(GetDlgItem(gallery, IDC_GALLERY_START), L"0");
    SetWindowTextW(GetDlgItem(gallery, IDC_GALLERY_END), L"1");
    test::clickButton(gallery, IDC_GALLERY_EXPORT);
    const std::wstring copy =
        numbered.substr(0, numbered.find(L" — Заказ ")) + L" — Telegram — Заказ 77.mp4";
    HWND box = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            box = test::findMessageBox(zelk.id(), kMainCaption);
            return box || exists(copy);
        },
        kLimit));
    if (box) {
        EXPECT_EQ(test::messageBoxText(box), kMessageExportFailed);
        test::keepPicture(box, L"e2e-export-failed");
        SendMessageW(box, WM_COMMAND, IDOK, 0);
        EXPECT_FALSE(exists(copy));
    }
    for (const std::wstring& file : dayFolderFiles()) {
        EXPECT_FALSE(endsWith(file, L".export.mp4")) << toUtf8(file);
    }
    EXPECT_TRUE(exists(numbered)) << "the source stays";

    // With the export collected, the exit command ends the program at once.
    test::clickButton(window, PanelButton::Exit);
    EXPECT_EQ(zelk.waitExit(10'000), 0);
}

}  // namespace
}  // namespace zelk
