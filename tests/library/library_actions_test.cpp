/*
 * Tests the copy, export and rename actions with fakes for the host, the clipboard, the export
 * runner and the file system. An action gets the shared Library and leaves its traces in the
 * fakes: notices, messages, clipboard writes and started exports. The flow under test is copy,
 * then an optional export, then the finish message, then a rename. The clipboard sequence number
 * links these steps: it is remembered at the start and compared later, so that something the user
 * copied meanwhile is not overwritten.
 */
#include <gtest/gtest.h>

#include "base/file_system.h"
#include "library/library_actions.h"
#include "tests/support/fake_file_system.h"
#include "tests/support/library_fakes.h"

namespace zelk {
namespace {

// The fakes come before the library, which is built from them, so they also outlive it.
struct Fixture {
    test::FakeHost host;
    test::FakeClipboard clipboard;
    test::FakeExportRunner exports;
    test::FakeFileSystem files;
    Library library{host, clipboard, exports, files};

    Fixture() {
        // Two existing files with the same default entry; just their names tell the original from
        // the prepared copy.
        files.entries[L"rec.mp4"] = {};
        files.entries[L"rec — Telegram.mp4"] = {};
    }
};

TEST(ClipboardPayload, IsTheDropFilesBlock) {
    const std::vector<std::uint8_t> block = dropFilesPayload(L"C:\\Зк.mp4");
    // The path has 9 units, so 18 bytes, with a 20-byte header before them and two 2-byte
    // terminators after: 42 in all. The second terminator ends the list of files.
    ASSERT_EQ(block.size(), 2u * 9 + 24);
    // The 20 in the first field is the offset of the path from the start of the block, and the 1
    // at byte 16 says that the path is in wide characters.
    const std::vector<std::uint8_t> header = {20, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                              0,  0, 0, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(block.begin(), block.begin() + 20), header);
    EXPECT_EQ(block[20], 'C');
    EXPECT_EQ(block[21], 0);
    // "З" is unit 3 of the path: 20 + 2 * 3 = 26.
    EXPECT_EQ(block[26], 0x17);  // "З" U+0417, little-endian
    EXPECT_EQ(block[27], 0x04);
    for (std::size_t i = block.size() - 4; i < block.size(); ++i) {
        EXPECT_EQ(block[i], 0) << i;
    }
    // A character above U+FFFF takes a surrogate pair.
    const std::wstring emoji = sizeof(wchar_t) == 2
                                   ? std::wstring(L"\xD83D\xDE00")
                                   : std::wstring(1, static_cast<wchar_t>(0x1F600));
    const auto pair = dropFilesPayload(emoji);
    // One character but two units: 20 + 4 + 4 = 28 bytes.
    ASSERT_EQ(pair.size(), 2u * 2 + 24);
    EXPECT_EQ(pair[20], 0x3D);
    EXPECT_EQ(pair[21], 0xD8);
    EXPECT_EQ(pair[22], 0x00);
    EXPECT_EQ(pair[23], 0xDE);
}

TEST(CopyVideo, CopiesTheFileWhenCompressionIsOff) {
    Fixture f;
    copyVideo(f.library, L"rec.mp4");
    EXPECT_EQ(f.host.hides, 1);
    EXPECT_EQ(f.clipboard.file, L"rec.mp4");
    EXPECT_EQ(f.library.memory.lastCopiedPath, L"rec.mp4");
    // The number stored is the one after the copy, since the copy itself changes it. A number
    // taken before would make our own copy look like somebody else's.
    EXPECT_EQ(f.library.memory.lastCopySequence, f.clipboard.sequence);
    ASSERT_EQ(f.host.notices.size(), 1u);
    EXPECT_EQ(f.host.notices[0].title, L"Видео скопировано");
    EXPECT_EQ(f.host.notices[0].text, L"Вставьте файл в Telegram через Ctrl + V");
    EXPECT_EQ(f.host.notices[0].video, L"");
}

TEST(CopyVideo, AFailedCopySaysSoAndKeepsTheMemory) {
    Fixture f;
    // An earlier copy, which must remain remembered when the new one fails.
    f.library.memory = {L"old.mp4", 7};
    f.clipboard.refuse = true;
    copyVideo(f.library, L"gone.mp4");
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_FALSE(f.host.messages[0].owned);
    EXPECT_TRUE(f.host.messages[0].topmost);
    EXPECT_EQ(f.host.messages[0].text, kMessageCopyFailed);
    EXPECT_EQ(f.host.messages[0].caption, L"Зелк");
    EXPECT_EQ(f.host.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(f.library.memory.lastCopiedPath, L"old.mp4");
    EXPECT_EQ(f.library.memory.lastCopySequence, 7u);
    EXPECT_TRUE(f.host.notices.empty());
}

TEST(CopyVideo, CompressionOnAsksForAPreparedCopyUnlessItIsOne) {
    Fixture f;
    // Compression and hardware encoding are both on; the path is handed on to the request
    // unchanged.
    f.host.current = {true, true, L"C:\\ff\\ffmpeg.exe"};
    copyVideo(f.library, L"rec.mp4");
    ASSERT_EQ(f.exports.started.size(), 1u);
    const ExportRequest& request = f.exports.started[0];
    EXPECT_EQ(request.sourcePath, L"rec.mp4");
    EXPECT_TRUE(request.hardware);
    EXPECT_EQ(request.ffmpegPath, L"C:\\ff\\ffmpeg.exe");
    EXPECT_EQ(request.startSeconds, 0);
    EXPECT_EQ(request.endSeconds, 0);
    EXPECT_TRUE(request.forClipboard);
    ASSERT_EQ(f.host.notices.size(), 1u);
    EXPECT_EQ(f.host.notices[0].title, L"Подготовка MP4");
    EXPECT_EQ(f.host.notices[0].text, L"Дождитесь сообщения о завершении.");
    // Nothing reaches the clipboard yet. The sequence number noted at the request is what the
    // finish is later compared with.
    EXPECT_EQ(f.clipboard.puts, 0);
    EXPECT_EQ(f.library.exportRequestSequence, f.clipboard.sequence);

    // The fake runner keeps running until told otherwise, and a running export would refuse
    // another.
    f.exports.running = false;
    // The prepared copy is put on the clipboard directly, even with compression on; otherwise it
    // would be encoded a second time.
    copyVideo(f.library, L"rec — Telegram.mp4");
    EXPECT_EQ(f.exports.started.size(), 1u);
    EXPECT_EQ(f.clipboard.file, L"rec — Telegram.mp4");
}

TEST(StartExport, OneAtATimeAndOnlyForExistingFiles) {
    Fixture f;
    startExport(f.library, L"rec.mp4", 10, 0, false);
    ASSERT_EQ(f.exports.started.size(), 1u);
    EXPECT_EQ(f.exports.started[0].startSeconds, 10);
    EXPECT_FALSE(f.exports.started[0].forClipboard);
    EXPECT_EQ(f.host.uiRefreshes, 1);

    // The first export is still running, so this one ends in a message and is not queued.
    startExport(f.library, L"rec.mp4", 0, 5, false);
    EXPECT_EQ(f.exports.started.size(), 1u);
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0].text, kMessageExportBusy);
    EXPECT_EQ(f.host.messages[0].caption, kMainCaption);
    EXPECT_EQ(f.host.messages[0].icon, MessageIcon::Information);
    EXPECT_TRUE(f.host.messages[0].owned);

    f.exports.running = false;
    const std::size_t notices = f.host.notices.size();
    // A missing file and an empty path are dropped before the runner is asked and before any
    // notice, although both requests are for the clipboard.
    startExport(f.library, L"missing.mp4", 0, 0, true);
    startExport(f.library, L"", 0, 0, true);
    EXPECT_EQ(f.exports.started.size(), 1u);
    EXPECT_EQ(f.host.notices.size(), notices);

    // The file exists and nothing is running, so the only refusal left is that of the runner.
    f.exports.refuseStart = true;
    startExport(f.library, L"rec.mp4", 0, 0, false);
    EXPECT_EQ(f.host.messages.back().text, kMessageExportNotStarted);
    EXPECT_EQ(f.host.messages.back().icon, MessageIcon::Error);
}

TEST(OnExportFinished, CopiesTheResultOnlyWhileTheClipboardIsUnchanged) {
    Fixture f;
    f.host.current.autoCompress = true;
    // With compression on this starts an export and notes the clipboard's sequence number.
    copyVideo(f.library, L"rec.mp4");
    f.exports.result = L"rec — Telegram.mp4";
    // The first flag marks a result meant for the clipboard; the second, when true, makes the
    // notice name the hardware encoder.
    onExportFinished(f.library, true, false);
    EXPECT_EQ(f.exports.collects, 1);
    EXPECT_EQ(f.clipboard.file, L"rec — Telegram.mp4");
    EXPECT_EQ(f.host.saved, L"rec — Telegram.mp4");
    EXPECT_EQ(f.host.notices.back().title, L"MP4 скопирован");
    EXPECT_EQ(f.host.notices.back().video, L"rec — Telegram.mp4");
    EXPECT_EQ(f.host.cues, 1);

    // Collected once: a second end message does nothing.
    onExportFinished(f.library, true, false);
    EXPECT_EQ(f.exports.collects, 1);

    // The user copied something else meanwhile: the clipboard keeps it.
    copyVideo(f.library, L"rec.mp4");
    // Moves the sequence number past the one noted at the request, so the finished file must not
    // be copied.
    f.clipboard.takenByOthers();
    f.exports.result = L"rec — Telegram (2).mp4";
    f.host.isIdle = false;
    f.host.saved = L"recording.mp4";
    onExportFinished(f.library, true, true);
    EXPECT_EQ(f.clipboard.file, L"");
    EXPECT_EQ(f.host.saved, L"recording.mp4");  // not while recording
    EXPECT_EQ(f.host.notices.back().title, L"Копия MP4 готова");
    EXPECT_EQ(f.host.notices.back().text, L"Кодировщик NVIDIA NVENC");
    // Still the one from the first result: this finish, outside the idle state, adds no cue.
    EXPECT_EQ(f.host.cues, 1);
}

TEST(OnExportFinished, ReportsFailuresAndPlainCopies) {
    Fixture f;
    startExport(f.library, L"rec.mp4", 0, 0, false);
    // No result was set in the fake, which is how a failed export looks here.
    onExportFinished(f.library, false, false);
    EXPECT_EQ(f.host.messages.back().text, kMessageExportFailed);
    EXPECT_EQ(f.host.messages.back().icon, MessageIcon::Warning);

    startExport(f.library, L"rec.mp4", 0, 0, false);
    f.exports.result = L"rec — Telegram.mp4";
    onExportFinished(f.library, false, false);
    EXPECT_EQ(f.host.notices.back().title, L"Копия MP4 готова");
    EXPECT_EQ(f.host.notices.back().text, L"Копия лежит рядом с оригиналом");
    EXPECT_EQ(f.host.saved, L"rec — Telegram.mp4");
    // The clipboard hasn't changed since the start, but a plain export never asked for a copy.
    EXPECT_EQ(f.clipboard.puts, 0);
}

TEST(AfterOrderNumberSaved, RecopiesAPendingCopyUnderItsNewName) {
    Fixture f;
    copyVideo(f.library, L"rec.mp4");
    // The saved recording must follow the rename, or it would name a file that is gone.
    f.host.saved = L"rec.mp4";
    afterOrderNumberSaved(f.library, L"rec.mp4", L"rec — Заказ 5.mp4");
    EXPECT_EQ(f.clipboard.file, L"rec — Заказ 5.mp4");
    EXPECT_EQ(f.library.memory.lastCopiedPath, L"rec — Заказ 5.mp4");
    EXPECT_EQ(f.host.saved, L"rec — Заказ 5.mp4");
    EXPECT_EQ(f.host.notices.back().title, L"Заказ № 5");
    EXPECT_EQ(f.host.notices.back().text, L"rec — Заказ 5.mp4");
    EXPECT_EQ(f.host.notices.back().video, L"rec — Заказ 5.mp4");
    EXPECT_EQ(f.host.panelRefreshes, 1);

    // Something else was copied since: the clipboard is left alone.
    f.clipboard.takenByOthers();
    // Counts writes instead of comparing the file, so that writing the same path again would show
    // as well.
    const int puts = f.clipboard.puts;
    afterOrderNumberSaved(f.library, L"rec — Заказ 5.mp4", L"rec.mp4");
    EXPECT_EQ(f.clipboard.puts, puts);
    EXPECT_EQ(f.host.notices.back().title, L"Видео без номера");
    // The saved path follows the rename even when the clipboard is left alone; the two decisions
    // are independent.
    EXPECT_EQ(f.host.saved, L"rec.mp4");

    // Our copy of another file: not touched either.
    copyVideo(f.library, L"other.mp4");
    afterOrderNumberSaved(f.library, L"rec.mp4", L"rec — Заказ 6.mp4");
    EXPECT_EQ(f.clipboard.file, L"other.mp4");
    EXPECT_EQ(f.host.saved, L"rec — Заказ 6.mp4");
}

}  // namespace
}  // namespace zelk
