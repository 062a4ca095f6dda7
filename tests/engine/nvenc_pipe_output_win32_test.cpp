/*
 * Runs the NVENC pipe output end to end, with this same executable started again in place of
 * ffmpeg. The fixture prepares environment variables that the child inherits, openMp4Output
 * launches the child, record() feeds it one second of picture and sound, and the child's findings
 * come back in a report file. The tests then compare that report and the files left on disk for a
 * normal run, for a reader that exits with 1, and for a program that cannot be started.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <memory>
#include <string>

#include "base/failure.h"
#include "base/text.h"
#include "base/unique_handle_win32.h"
#include "engine/outputs/nvenc_pipe_output.h"
#include "engine/outputs/recording_files.h"
#include "engine/session/session_platform.h"
#include "tests/support/avi_reader.h"
#include "tests/support/mp4_output_fakes.h"
#include "tests/support/pipe_reader_win32.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

// Started by a test below as its ffmpeg, this program reads the stream and
// ends before any test runs.
const bool kReaderDone = [] {
    int exitCode = 0;
    // False means this process is not the child, so the initializer falls through and GoogleTest
    // runs as usual.
    if (test::runAsPipeReader(exitCode)) {
        ExitProcess(static_cast<UINT>(exitCode));
    }
    return false;
}();

// Time is counted in units of 100 ns, so this is one second.
constexpr std::int64_t kSecond = 10'000'000;

// The NVENC output through the real launcher: CreateProcessW with the handle
// list and the anonymous pipe, this test program standing in for ffmpeg.
class NvencPipeUnderWindows : public ::testing::Test {
protected:
    void SetUp() override {
        apartment = defaultSessionPlatform().initializeApartment();
        settings.saveFolder = folder.path();
        settings.fps = 15;
        settings.hardware = true;
        settings.ffmpegPath = test::thisProgram();
        session.path = makeRecordingPath(settings.saveFolder, false);
        // Kept separately because a successful close changes session.path to the .mp4 name.
        partial = session.path;
        report = folder.file(L"report.txt");
        // The child copies the environment when it is created, so the variables must be set before
        // openMp4Output.
        SetEnvironmentVariableW(test::kPipeReaderReport, report.c_str());
        // An inheritable event the child must not get: the handle list
        // limits inheritance to its standard handles.
        SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
        event.reset(CreateEventW(&inheritable, TRUE, FALSE, nullptr));
        wchar_t value[32];
        // An inherited handle has the same value in the child, so passing the number as hex text
        // is enough for the child to probe it.
        std::swprintf(
            value, 32, L"%llx",
            static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(event.get())));
        SetEnvironmentVariableW(test::kPipeReaderProbe, value);
    }

    void TearDown() override {
        // The output goes first, while the apartment it was opened in still exists.
        output.reset();
        for (const wchar_t* name :
             {test::kPipeReaderExit, test::kPipeReaderReport, test::kPipeReaderProbe}) {
            // A null value deletes the variable, so an exit code set by one test does not reach
            // the next test's child.
            SetEnvironmentVariableW(name, nullptr);
        }
        // Only a successful initialization, a non-negative HRESULT, may be balanced by an
        // uninitialize.
        if (apartment >= 0) {
            defaultSessionPlatform().uninitializeApartment();
        }
    }

    // Multiplying before dividing keeps rounding from adding up: slot 1 is 666,666 and slot 15 is
    // exactly 10,000,000.
    std::int64_t slotTime(std::int64_t n) const { return n * kSecond / settings.fps; }

    // One second of pictures and a tone.
    void record() {
        FrameStorage storage(64, 48);
        std::int64_t mixed = 0;
        // Sixteen passes give fifteen frames. The last pass only mixes the sound from slot 14 to
        // the full second, then breaks before painting.
        for (std::int64_t n = 0; n <= 15; ++n) {
            const std::int64_t position = slotTime(n) * mixRate / kSecond;
            test::mixTone(output->mix(), mixed, position);
            mixed = position;
            if (n == 15) {
                break;
            }
            test::paintFrame(storage.view(), static_cast<int>(n));
            output->emitFrame(storage.view(), n, slotTime(n), slotTime(n + 1), 1, slotTime(n));
        }
        output->finishOutput(slotTime(15), 15);
    }

    std::wstring backupPath() const {
        return backupPartsFor(partial).backupBase + kBackupMarker + L".avi";
    }

    HResult apartment = -1;
    test::TempFolder folder;
    Session session;
    Settings settings;
    std::wstring partial;
    std::wstring report;
    UniqueHandle event;
    std::unique_ptr<RecordingOutput> output;
};

TEST_F(NvencPipeUnderWindows, TheReaderGetsAWellFormedStreamAndNothingElse) {
    output = openMp4Output(session, settings, 64, 48, true);
    ASSERT_EQ(output->kind(), OutputKind::NvencPipe);
    record();
    output->closeOutput();

    // Read after closeOutput, because the test needs the child's finished report.
    const std::string found = test::readFile(report);
    EXPECT_EQ(test::reportValue(found, "error"), "") << found;
    EXPECT_EQ(test::reportValue(found, "width"), "64");
    EXPECT_EQ(test::reportValue(found, "fps"), "15");
    EXPECT_EQ(test::reportValue(found, "audio"), "1");
    EXPECT_EQ(test::reportValue(found, "video"), "15");
    EXPECT_EQ(test::reportValue(found, "audioFrames"), "48000");
    EXPECT_EQ(test::reportValue(found, "inherited"), "0") << "only the standard handles";
    // A zero timeout only polls; WAIT_TIMEOUT shows that the event is still unsignalled.
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));

    EXPECT_EQ(session.path, backupPartsFor(partial).backupBase + L".mp4");
    EXPECT_TRUE(test::fileExists(session.path));
    EXPECT_FALSE(test::fileExists(partial));
    EXPECT_FALSE(test::fileExists(backupPath()));
}

TEST_F(NvencPipeUnderWindows, AReaderThatExitsWithOneLeavesTheBackups) {
    SetEnvironmentVariableW(test::kPipeReaderExit, L"1");
    std::wstring message;
    // The failure may surface while opening or while recording, so both are inside the try. If
    // nothing is thrown, message stays empty and the comparison below fails.
    try {
        output = openMp4Output(session, settings, 64, 48, true);
        ASSERT_EQ(output->kind(), OutputKind::NvencPipe);
        record();
    } catch (const Failure& failure) {
        message = failure.message;
    }
    EXPECT_EQ(message, kMessageNvencFailed);
    output.reset();
    EXPECT_EQ(test::reportValue(test::readFile(report), "error"), "") << "it read everything";
    EXPECT_TRUE(test::fileExists(partial));
    const test::AviContents backup = test::readAviContents(test::readFile(backupPath()));
    ASSERT_TRUE(backup.valid);
    EXPECT_EQ(backup.flags, 0x110u);
    EXPECT_EQ(backup.rate, 2u);
    // At two pictures per second, the one-second recording leaves 2 backup frames out of the 15
    // emitted, while the sound is complete.
    EXPECT_EQ(backup.frames.size(), 2u);
    EXPECT_EQ(backup.audioFrames, 48'000u) << "all of the sound";
}

TEST_F(NvencPipeUnderWindows, AnFfmpegThatCannotStartMeansTheMediaFramework) {
    // Nothing creates this file in the temporary folder, so the launch fails and opening must
    // choose another output instead of throwing.
    settings.ffmpegPath = folder.file(L"missing-ffmpeg.exe");
    output = openMp4Output(session, settings, 64, 48, false);
    EXPECT_EQ(output->kind(), OutputKind::PlatformMp4);
    output->closeOutput();
}

}  // namespace
}  // namespace zelk
