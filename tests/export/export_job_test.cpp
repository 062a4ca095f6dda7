/*
 * Runs exportCopy and runExport against an in-memory file system and scripted encoders, so no
 * ffmpeg, video or disk is involved. The fixture seeds one source entry and a job that allows
 * hardware and names an ffmpeg. A test then scripts how NVENC, the platform transcoder and x264
 * behave, runs the job, and compares three things: the returned outcome, the recorded order of
 * encoder calls, and the entries left in the file system. The last matters as much as the first
 * two, since a job must leave either the finished copy or nothing beside the source.
 */
#include "export/export_job.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/file_system.h"
#include "export/export_names.h"
#include "tests/support/export_fakes.h"

namespace zelk {
namespace {

using test::FakeEncoder;
using test::FakeExportPlatform;
using test::FakeFileSystem;
using Calls = std::vector<std::string>;

// Builds the path with the platform's own separator, so the same expectations hold everywhere:
// with '/', x.mp4 becomes /rec/x.mp4.
std::wstring inFolder(const std::wstring& name) {
    const std::wstring s(1, pathSeparator());
    return s + L"rec" + s + name;
}

// The final names put the Telegram marker, and from the second copy on its count, in front of the
// order part, which stays last.
const std::wstring kSource = inFolder(L"Зелк 2026-03-07 12-00-00 — Заказ 123.mp4");
const std::wstring kFinal = inFolder(L"Зелк 2026-03-07 12-00-00 — Telegram — Заказ 123.mp4");
const std::wstring kSecond = inFolder(L"Зелк 2026-03-07 12-00-00 — Telegram (2) — Заказ 123.mp4");
// The numbers must equal the pid and tick that the fake platform reports. The order part is absent
// here, as the temporary name is built from the stem alone.
const std::wstring kTemporary =
    inFolder(L"Зелк 2026-03-07 12-00-00 — Telegram.4321.987654.export.mp4");

class ExportJobTest : public ::testing::Test {
protected:
    // With hardware on and an ffmpeg path set, the whole chain is open: NVENC, then the
    // transcoder, then x264. Tests that need a shorter chain switch one or both off.
    void SetUp() override {
        platform.fileSystem.entries[kSource] = {FakeFileSystem::Kind::File, "source"};
        job.sourcePath = kSource;
        job.ffmpegPath = inFolder(L"ffmpeg.exe");
        job.hardware = true;
        job.startSeconds = 3;
        job.endSeconds = 9;
    }

    ExportOutcome run() { return exportCopy(job, platform, control); }

    // Only the source and what the test expects remain.
    void expectFiles(std::vector<std::wstring> expected) {
        // The source is added for the caller, so expectFiles({}) means that nothing but the source
        // is left.
        expected.push_back(kSource);
        std::vector<std::wstring> present;
        for (const auto& [path, entry] : platform.fileSystem.entries) {
            present.push_back(path);
        }
        // Only the expected list is sorted. The present one is compared as it was iterated, which
        // relies on the entries being kept in key order.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(present, expected);
        // Indexing comes after the listing was taken, because operator[] would create a missing
        // source entry and hide its loss.
        EXPECT_EQ(platform.fileSystem.entries[kSource].bytes, "source");
    }

    // googletest builds a new fixture for each test, so a cancel request set on control in one
    // test does not reach the next.
    FakeExportPlatform platform;
    ExportControl control;
    ExportJob job;
};

// The first encoder that delivers ends the chain, so "nvenc" is the only call. It is given the
// temporary name as output, and its bytes turning up under the final name show that the file was
// moved there afterwards. The range 3 to 9 reaches the encoder unchanged.
TEST_F(ExportJobTest, NvencFirstWhenHardwareAndFfmpeg) {
    platform.nvenc = FakeEncoder::Writes;
    const ExportOutcome outcome = run();
    EXPECT_EQ(platform.calls, Calls({"nvenc"}));
    EXPECT_EQ(outcome.path, kFinal);
    EXPECT_TRUE(outcome.nvencUsed);
    ASSERT_EQ(platform.requests.size(), 1u);
    EXPECT_EQ(platform.requests[0].source, kSource);
    EXPECT_EQ(platform.requests[0].output, kTemporary);
    EXPECT_EQ(platform.requests[0].startSeconds, 3);
    EXPECT_EQ(platform.requests[0].endSeconds, 9);
    expectFiles({kFinal});
    EXPECT_EQ(platform.fileSystem.entries[kFinal].bytes, test::minimalMp4());
}

// Each row scripts the three encoders and lists the exact calls that must follow. In the second
// row NVENC and the transcoder fail and x264 writes, which gives three calls and a copy. The call
// text also tells whether the transcoder was asked for hardware. No row lets NVENC deliver, so
// nvencUsed is false throughout, even where NVENC was tried first.
TEST_F(ExportJobTest, FailedEncodersLeaveNothingAndTheNextOneIsTried) {
    struct Case {
        bool hardware;
        bool ffmpeg;
        FakeEncoder nvenc, mediaFoundation, x264;
        Calls calls;
        bool succeeds;
        bool nvencUsed;
    };
    const Case cases[] = {
        {true,
         true,
         FakeEncoder::Fails,
         FakeEncoder::Writes,
         FakeEncoder::Writes,
         {"nvenc", "transcode hardware"},
         true,
         false},
        {true,
         true,
         FakeEncoder::Fails,
         FakeEncoder::Fails,
         FakeEncoder::Writes,
         {"nvenc", "transcode hardware", "x264"},
         true,
         false},
        {true,
         true,
         FakeEncoder::Fails,
         FakeEncoder::Fails,
         FakeEncoder::Fails,
         {"nvenc", "transcode hardware", "x264"},
         false,
         false},
        // Hardware without ffmpeg: the platform transcoder only.
        {true,
         false,
         FakeEncoder::Writes,
         FakeEncoder::Fails,
         FakeEncoder::Writes,
         {"transcode hardware"},
         false,
         false},
        // No hardware: NVENC is never tried.
        {false,
         true,
         FakeEncoder::Writes,
         FakeEncoder::Fails,
         FakeEncoder::Writes,
         {"transcode", "x264"},
         true,
         false},
        // Exit code 0 without a usable file is a failed encoder.
        {true,
         true,
         FakeEncoder::WritesEmpty,
         FakeEncoder::WritesNothing,
         FakeEncoder::Writes,
         {"nvenc", "transcode hardware", "x264"},
         true,
         false},
        {true,
         true,
         FakeEncoder::WritesJunk,
         FakeEncoder::Writes,
         FakeEncoder::Fails,
         {"nvenc", "transcode hardware"},
         true,
         false},
        {false,
         true,
         FakeEncoder::Fails,
         FakeEncoder::Fails,
         FakeEncoder::WritesEmpty,
         {"transcode", "x264"},
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "calls " << c.calls.size() << " hardware " << c.hardware
                                        << " ffmpeg " << c.ffmpeg);
        // A new platform for each row keeps calls and entries from adding up across rows. The job
        // and the control are shared, so the fields that vary are set again below.
        FakeExportPlatform fresh;
        fresh.fileSystem.entries[kSource] = {FakeFileSystem::Kind::File, "source"};
        fresh.nvenc = c.nvenc;
        fresh.mediaFoundation = c.mediaFoundation;
        fresh.x264 = c.x264;
        job.hardware = c.hardware;
        // An empty path stands for no ffmpeg. It rules out both NVENC and x264, which is why the
        // fourth row ends after one call although both of those would have written a file.
        job.ffmpegPath = c.ffmpeg ? inFolder(L"ffmpeg") : L"";
        const ExportOutcome outcome = exportCopy(job, fresh, control);
        EXPECT_EQ(fresh.calls, c.calls);
        EXPECT_EQ(outcome.path, c.succeeds ? kFinal : L"");
        EXPECT_EQ(outcome.nvencUsed, c.nvencUsed);
        // Every encoder starts without a leftover of the one before.
        for (bool existed : fresh.outputExistedAtStart) {
            EXPECT_FALSE(existed);
        }
        EXPECT_FALSE(fresh.fileSystem.exists(kTemporary));
        // Two entries are the source and the copy, one is the source alone. The count also catches
        // a stray file under a name the test does not know.
        EXPECT_EQ(fresh.fileSystem.entries.size(), c.succeeds ? 2u : 1u);
    }
}

// Names one and two are taken, so the copy has to land on the third and the older files must keep
// their bytes. Without hardware and ffmpeg only the transcoder runs, which keeps the test about
// naming.
TEST_F(ExportJobTest, TakenNamesAreNeverReplaced) {
    platform.mediaFoundation = FakeEncoder::Writes;
    platform.fileSystem.entries[kFinal] = {FakeFileSystem::Kind::File, "first copy"};
    const std::wstring third = inFolder(L"Зелк 2026-03-07 12-00-00 — Telegram (3) — Заказ 123.mp4");
    platform.fileSystem.entries[kSecond] = {FakeFileSystem::Kind::File, "second copy"};
    job.hardware = false;
    job.ffmpegPath.clear();
    EXPECT_EQ(run().path, third);
    EXPECT_EQ(platform.fileSystem.entries[kFinal].bytes, "first copy");
    EXPECT_EQ(platform.fileSystem.entries[kSecond].bytes, "second copy");
    expectFiles({kFinal, kSecond, third});
}

TEST_F(ExportJobTest, AThousandTakenNamesOrAFailedRenameGiveNoResult) {
    platform.mediaFoundation = FakeEncoder::Writes;
    job.hardware = false;
    const auto names = exportNames(kSource, platform.pid, platform.tick);
    // Names count from 1, so the loop takes every name the job may try, including the last one.
    for (int k = 1; k <= kExportMaxNames; ++k) {
        platform.fileSystem.entries[exportFinalName(*names, k)] = {FakeFileSystem::Kind::File,
                                                                   "taken"};
    }
    EXPECT_EQ(run().path, L"");
    EXPECT_FALSE(platform.fileSystem.exists(kTemporary));
    // 1000 taken names and the source. The encoder succeeded here, so its temporary file has to be
    // deleted when no name is left for it.
    EXPECT_EQ(platform.fileSystem.entries.size(), 1001u);

    FakeExportPlatform other;
    other.fileSystem.entries[kSource] = {FakeFileSystem::Kind::File, "source"};
    other.mediaFoundation = FakeEncoder::Writes;
    other.fileSystem.failMove = true;  // a failure other than "name taken"
    // A move that fails for another reason must not be answered with the next name, and here too
    // the encoded temporary file goes away, leaving one entry.
    EXPECT_EQ(exportCopy(job, other, control).path, L"");
    EXPECT_EQ(other.fileSystem.entries.size(), 1u);
}

// The clean-up may only delete what the job itself created. A file already at the temporary name
// is therefore found before any encoder starts, and it keeps its bytes.
TEST_F(ExportJobTest, ATemporaryNameThatExistsIsLeftAloneAndTheJobFails) {
    platform.nvenc = FakeEncoder::Writes;
    platform.fileSystem.entries[kTemporary] = {FakeFileSystem::Kind::File, "someone's"};
    EXPECT_EQ(run().path, L"");
    EXPECT_TRUE(platform.calls.empty());
    EXPECT_EQ(platform.fileSystem.entries[kTemporary].bytes, "someone's");
}

TEST_F(ExportJobTest, TooLongTemporaryOrNoNameFailsBeforeAnyEncoder) {
    platform.nvenc = FakeEncoder::Writes;
    // 260 UTF-16 units or more for the temporary name.
    job.sourcePath = inFolder(std::wstring(230, L'ы') + L".mp4");
    // 230 letters, 5 units of folder, 11 for the marker, 12 for pid and tick with their dots and
    // 11 for the ending make 269 units, over the limit.
    EXPECT_EQ(run().path, L"");
    // Neither an extension nor an order marker, so no names can be derived from it.
    job.sourcePath = inFolder(L"без точки");
    EXPECT_EQ(run().path, L"");
    EXPECT_TRUE(platform.calls.empty());

    // Just short enough.
    const auto names = exportNames(inFolder(L"x.mp4"), platform.pid, platform.tick);
    // The temporary name for x.mp4 takes 40 units. Replacing the x by 1 + spare letters brings it
    // to exactly one unit below the limit.
    const std::size_t spare = kExportMaxTemporaryUnits - 1 - names->temporary.size();
    job.sourcePath = inFolder(std::wstring(1 + spare, L'y') + L".mp4");
    EXPECT_NE(run().path, L"");
}

// The report must come once however the job ends, and the result must be ready by then, which is
// why it is taken inside the callback. In the last row the encoder throws: that ends the whole
// job, so the transcoder gives no copy although it would have written one.
TEST_F(ExportJobTest, ReportsExactlyOnceAlsoAfterAFailure) {
    struct Case {
        FakeEncoder nvenc;
        FakeEncoder mediaFoundation;
        bool forClipboard;
        bool success;
        bool nvencUsed;
    };
    const Case cases[] = {
        {FakeEncoder::Writes, FakeEncoder::Fails, true, true, true},
        {FakeEncoder::Fails, FakeEncoder::Writes, false, true, false},
        {FakeEncoder::Fails, FakeEncoder::Fails, true, false, false},
        {FakeEncoder::Throws, FakeEncoder::Writes, false, false, false},
    };
    // The result is not tied to a job or platform, so one left by an earlier run is dropped before
    // the first case.
    takeExportResult();
    for (const Case& c : cases) {
        FakeExportPlatform fresh;
        fresh.fileSystem.entries[kSource] = {FakeFileSystem::Kind::File, "source"};
        fresh.nvenc = c.nvenc;
        fresh.mediaFoundation = c.mediaFoundation;
        job.forClipboard = c.forClipboard;
        int reports = 0;
        // A starting value that no export gives, to tell a callback that never ran from an empty
        // result.
        std::wstring resultAtReport = L"unset";
        runExport(job, fresh, control, [&](bool forClipboard, bool nvencUsed) {
            ++reports;
            EXPECT_EQ(forClipboard, c.forClipboard);
            EXPECT_EQ(nvencUsed, c.nvencUsed);
            resultAtReport = takeExportResult();
        });
        EXPECT_EQ(reports, 1);
        EXPECT_EQ(resultAtReport, c.success ? kFinal : L"");
        EXPECT_EQ(takeExportResult(), L"");  // taken once
        EXPECT_FALSE(fresh.fileSystem.exists(kTemporary));
    }
}

// The request arrives while NVENC is running. NVENC then fails, and the transcoder, which would
// have written a file, must not be called any more.
TEST_F(ExportJobTest, CancelStopsBeforeTheNextEncoderAndLeavesNothing) {
    platform.nvenc = FakeEncoder::Fails;
    platform.mediaFoundation = FakeEncoder::Writes;
    platform.duringEncoder = [&] { control.cancelRequested = true; };
    EXPECT_EQ(run().path, L"");
    EXPECT_EQ(platform.calls, Calls({"nvenc"}));
    expectFiles({});
}

}  // namespace
}  // namespace zelk
