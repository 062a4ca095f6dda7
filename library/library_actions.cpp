/*
 * Copies and exports recordings and brings the rest of the program up to date after an export or a
 * new order number. copyVideo either puts the file on the clipboard or hands it to startExport;
 * when the job has ended, onExportFinished collects the result. One export is held at a time, and
 * exportRequestSequence ties its end to the state of the clipboard at its start.
 */
#include "library/library_actions.h"

#include "library/catalogue.h"

namespace zelk {

bool mayOpenOrderDialog(Library& library) {
    return !library.modalOpen && !library.host.exiting() && library.host.idle();
}

bool mayOpenGallery(Library& library) {
    return mayOpenOrderDialog(library) && !library.host.waitingForGame();
}

void copyVideo(Library& library, const std::wstring& path) {
    library.host.hideNotice();
    // With autoCompress on, a path without the marker is exported first, 0 and 0 standing for the
    // whole video, and onExportFinished does the copying. A path with the marker is copied as it
    // is.
    if (library.host.settings().autoCompress && path.find(kTelegramMarker) == std::wstring::npos) {
        startExport(library, path, 0, 0, true);
        return;
    }
    if (!copyFileToClipboard(library.clipboard, library.memory, path)) {
        library.host.showMessage(false, kMessageCopyFailed, kShortCaption, MessageIcon::Warning,
                                 true);
        return;
    }
    library.host.showNotice(L"Видео скопировано", L"Вставьте файл в Telegram через Ctrl + V", L"");
}

void startExport(Library& library, const std::wstring& path, std::int32_t startSeconds,
                 std::int32_t endSeconds, bool forClipboard) {
    // held stays true after the job has ended until its result is collected, so a new export is
    // refused in that gap as well.
    if (library.exports.held()) {
        library.host.showMessage(true, kMessageExportBusy, kMainCaption, MessageIcon::Information,
                                 false);
        return;
    }
    if (path.empty() || !library.files.exists(path)) {
        return;
    }
    // Compared in onExportFinished: an equal number means the clipboard has not changed since the
    // request.
    library.exportRequestSequence = library.clipboard.sequenceNumber();
    library.host.showNotice(L"Подготовка MP4", L"Дождитесь сообщения о завершении.", L"");
    const LibrarySettings settings = library.host.settings();
    const ExportRequest request{path,         settings.hardware, settings.ffmpegPath,
                                startSeconds, endSeconds,        forClipboard};
    if (!library.exports.start(request)) {
        library.host.showMessage(true, kMessageExportNotStarted, kMainCaption, MessageIcon::Error,
                                 false);
    }
    library.host.refreshUi();
}

void onExportFinished(Library& library, bool copyRequested, bool nvencUsed) {
    // collect is allowed only when held, so an end message without a job is ignored.
    if (!library.exports.held()) {
        return;
    }
    const std::wstring result = library.exports.collect();
    // The copy is tried last in the condition below, so newer clipboard content is not
    // overwritten. If the clipboard changed or the copy fails, the last branch only announces the
    // file.
    if (result.empty()) {
        library.host.showMessage(true, kMessageExportFailed, kMainCaption, MessageIcon::Warning,
                                 false);
    } else if (copyRequested &&
               library.clipboard.sequenceNumber() == library.exportRequestSequence &&
               copyFileToClipboard(library.clipboard, library.memory, result)) {
        if (library.host.idle()) {
            library.host.lastSavedPath() = result;
        }
        library.host.showNotice(L"MP4 скопирован", L"Вставьте файл в Telegram через Ctrl + V",
                                result);
        library.host.playSaveCue();
    } else {
        if (library.host.idle()) {
            library.host.lastSavedPath() = result;
        }
        library.host.showNotice(
            L"Копия MP4 готова",
            nvencUsed ? L"Кодировщик NVIDIA NVENC" : L"Копия лежит рядом с оригиналом", result);
    }
    library.host.refreshUi();
}

void afterOrderNumberSaved(Library& library, const std::wstring& oldPath,
                           const std::wstring& newPath) {
    if (library.host.lastSavedPath() == oldPath) {
        library.host.lastSavedPath() = newPath;
    }
    // The clipboard still names the file by its old path, so it is given the new one; anything
    // else put there since is left alone.
    if (oldPath != newPath && clipboardStillHolds(library.clipboard, library.memory, oldPath)) {
        copyFileToClipboard(library.clipboard, library.memory, newPath);
    }
    library.host.refreshUi();
    library.host.refreshQuickPanel();
    const std::wstring number = orderNumberOf(newPath);
    library.host.showNotice(
        number.empty() ? std::wstring(L"Видео без номера") : L"Заказ № " + number,
        std::wstring(fileNameOf(newPath)), newPath);
}

}  // namespace zelk
