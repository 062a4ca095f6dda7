/*
 * Starts zelk-cli.exe replay as a child process with a piped input, output in files and a
 * temporary folder of its own, and checks the saved AVI, the exit codes and the segment files.
 * ReplayProcess owns the process and the pipe, while environmentWithTemp() directs the child's
 * temporary files to a folder that the tests can watch. Each test waits for named segment files
 * there as the sign that the buffer runs, then saves, kills the process or ends its input, and
 * finally expects the folder to hold no segment file.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/text.h"
#include "base/unique_handle_win32.h"
#include "engine/outputs/recording_files.h"
#include "tests/support/avi_reader.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace zelk {
namespace {

namespace fs = std::filesystem;

// This process's environment with TMP and TEMP pointing at folder, as a block
// for CreateProcessW.
std::wstring environmentWithTemp(const std::wstring& folder) {
    // The block is a row of name=value strings, each ended by a zero, with one more zero after the
    // last.
    std::wstring block;
    wchar_t* strings = GetEnvironmentStringsW();
    // Steps over the text and its zero to the next string; an empty string marks the end of the
    // block.
    for (const wchar_t* entry = strings; entry && *entry; entry += wcslen(entry) + 1) {
        const std::wstring text = entry;
        // Environment names ignore case on Windows. The equals sign belongs to the comparison, so
        // a longer name such as TMPDIR is kept.
        if (_wcsnicmp(entry, L"TMP=", 4) == 0 || _wcsnicmp(entry, L"TEMP=", 5) == 0) {
            continue;
        }
        block += text;
        block.push_back(L'\0');
    }
    FreeEnvironmentStringsW(strings);
    for (const wchar_t* name : {L"TMP=", L"TEMP="}) {
        block += name + folder + L"\\";
        block.push_back(L'\0');
    }
    // Without this second zero CreateProcessW would read on past the end of the block.
    block.push_back(L'\0');
    return block;
}

// zelk-cli.exe replay with a pipe on its standard input and its output in
// files, with a temporary folder of its own.
class ReplayProcess {
public:
    ReplayProcess(const std::vector<std::wstring>& options, const std::wstring& temp) {
        std::vector<std::wstring> arguments = {L"replay"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        std::wstring line = commandLine(test::builtProgram(L"zelk-cli"), arguments);
        // Makes the handles created with it inheritable, which the child needs for its three
        // standard handles.
        SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
        HANDLE read = nullptr;
        HANDLE write = nullptr;
        if (!CreatePipe(&read, &write, &inherit, 0)) {
            return;
        }
        // Closed when the constructor returns, which leaves the child with the read end.
        UniqueHandle readEnd(read);
        input_.reset(write);
        // The write end must not be inherited: a copy in the child would keep the pipe open, and
        // closing input_ would not end its input.
        SetHandleInformation(write, HANDLE_FLAG_INHERIT, 0);
        // Sharing for reading and writing lets the test read the file while the child still has it
        // open for output.
        UniqueHandle out(CreateFileW(folder_.file(L"out").c_str(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
        UniqueHandle err(CreateFileW(folder_.file(L"err").c_str(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = readEnd.get();
        startup.hStdOutput = out.get();
        startup.hStdError = err.get();
        std::wstring environment = environmentWithTemp(temp);
        PROCESS_INFORMATION process{};
        // Handles have to be inherited for the standard handles to work, and the flag for a
        // Unicode environment goes with the block of wide characters. line.data() is passed
        // because CreateProcessW may write into the command line. On failure process_ stays empty
        // and started() is false.
        if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                           CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, environment.data(),
                           nullptr, &startup, &process)) {
            process_.reset(process.hProcess);
            CloseHandle(process.hThread);
        }
    }
    // Waits after the termination so that the child has let go of its output files before folder_
    // is destroyed; as the first member it goes last.
    ~ReplayProcess() {
        closeInput();
        if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
            TerminateProcess(process_.get(), 9);
            WaitForSingleObject(process_.get(), 10'000);
        }
    }

    bool started() const { return static_cast<bool>(process_); }
    void send(const std::string& text) {
        DWORD written = 0;
        if (input_) {
            WriteFile(input_.get(), text.data(), static_cast<DWORD>(text.size()), &written,
                      nullptr);
        }
    }
    void closeInput() { input_.reset(); }
    // 9 becomes the exit code that a later wait() returns.
    void kill() { TerminateProcess(process_.get(), 9); }
    // The exit code, or -1 while it still runs after timeoutMs.
    int wait(DWORD timeoutMs) {
        // The process handle stays open, so this can be asked any number of times, also after the
        // end. A timeout of 0 just looks.
        if (WaitForSingleObject(process_.get(), timeoutMs) != WAIT_OBJECT_0) {
            return -1;
        }
        DWORD code = 0;
        GetExitCodeProcess(process_.get(), &code);
        return static_cast<int>(code);
    }
    // The lines of standard output once there are `count` of them (or the
    // process ended).
    std::vector<std::string> waitForLines(std::size_t count, int timeoutMs) {
        std::vector<std::string> lines;
        for (int waited = 0; waited <= timeoutMs; waited += 20) {
            lines.clear();
            const std::string text = out();
            // Takes only lines finished with CR LF: "a\r\nb" gives "a", and the rest waits for the
            // next round.
            for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
                 start = end + 2) {
                lines.push_back(text.substr(start, end - start));
            }
            // An ended process stops the waiting too, perhaps with fewer lines than asked for.
            if (lines.size() >= count || wait(0) >= 0) {
                break;
            }
            Sleep(20);
        }
        return lines;
    }
    std::string out() const { return test::readFile(folder_.file(L"out")); }
    std::string err() const { return test::readFile(folder_.file(L"err")); }

private:
    test::TempFolder folder_;
    UniqueHandle input_;
    UniqueHandle process_;
};

// Names of the replay's segment files in a folder.
std::vector<std::wstring> segmentFilesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(test::toPath(folder), error)) {
        const std::wstring name = test::fromPath(item.path().filename());
        // A search limited to position 0 tests the beginning of the name. Other files in the
        // folder are passed over.
        if (name.rfind(L"Zelk-", 0) == 0) {
            names.push_back(name);
        }
    }
    return names;
}

// Gives up after 20 seconds, without noticing a process that ended earlier; the tests then show
// its standard error.
bool waitForSegmentFiles(const std::wstring& folder) {
    for (int waited = 0; waited < 20'000; waited += 20) {
        if (!segmentFilesIn(folder).empty()) {
            return true;
        }
        Sleep(20);
    }
    return false;
}

// The command under Wine (GDI capture, no sound server): a "save" line gives
// one AVI. With ZELK_KEEP_REPLAY set to a folder the file stays there, so
// that a Linux test can check it with ffprobe.
TEST(ReplayUnderWine, ASaveLineGivesOneAviAndNothingStaysInTheTemporaryFolder) {
    // One folder for the saved file and a separate one for temporary files, so that neither
    // disturbs the checks on the other.
    test::TempFolder temp;
    test::TempFolder tmp;
    const wchar_t* keep = _wgetenv(L"ZELK_KEEP_REPLAY");
    // An unset or empty variable leaves the file in the test's own folder.
    const std::wstring folder = keep && *keep ? std::wstring(keep) : temp.path();
    ReplayProcess replay({L"--no-sound", L"--gdi", L"--folder", folder}, tmp.path());
    ASSERT_TRUE(replay.started());
    ASSERT_TRUE(waitForSegmentFiles(tmp.path())) << replay.err();
    for (const std::wstring& name : segmentFilesIn(tmp.path())) {
        // "Zelk-" has 5 characters, a GUID in braces 32 digits + 4 hyphens + 2 braces = 38, and
        // ".tmp" 4.
        EXPECT_EQ(name.size(), 5u + 38u + 4u) << "Zelk-{GUID}.tmp";
        EXPECT_TRUE(endsWith(name, L".tmp"));
    }
    // One segment file a second: the fourth is begun with 3 s in the buffer.
    ASSERT_TRUE(test::waitUntil([&] { return segmentFilesIn(tmp.path()).size() >= 4; }, 30'000))
        << replay.err();
    replay.send("save\r\n");
    const std::vector<std::string> lines = replay.waitForLines(1, 30'000);
    ASSERT_EQ(lines.size(), 1u) << replay.err();
    replay.closeInput();
    ASSERT_EQ(replay.wait(30'000), 0) << replay.err();
    EXPECT_EQ(replay.err(), "");
    EXPECT_TRUE(segmentFilesIn(tmp.path()).empty());

    const std::wstring path = fromUtf8(lines[0]);
    EXPECT_EQ(path.rfind(folder, 0), 0u);
    EXPECT_TRUE(verifySaved(path));
    const std::string bytes = test::readFile(path);
    const test::AviContents avi = test::readAviContents(bytes);
    ASSERT_TRUE(avi.valid);
    EXPECT_EQ(avi.flags, 0x110u);
    EXPECT_EQ(avi.rate, 10u);
    // The stream count of an AVI: 12 bytes of RIFF header, 12 of the header list, 8 of the avih
    // chunk header and 24 bytes into its data make 56.
    EXPECT_EQ(test::le32At(bytes, 56), 1u) << "no sound: one stream";
    EXPECT_EQ(avi.audioFrames, 0u);
    // At 10 pictures a second the bounds stand for 2 to 6 seconds, around the 3 s that were in the
    // buffer when the save was asked for.
    EXPECT_GE(avi.frames.size(), 20u);
    EXPECT_LE(avi.frames.size(), 60u);
    // The count written in the header must agree with the frames really found.
    EXPECT_EQ(avi.totalFrames, avi.frames.size());
    for (const std::string& frame : avi.frames) {
        // These two bytes begin a JPEG picture, so every frame has to be a JPEG of its own.
        ASSERT_EQ(frame.substr(0, 2), "\xFF\xD8");
    }
}

TEST(ReplayUnderWine, AKilledBufferLeavesNoSegmentFile) {
    test::TempFolder temp;
    test::TempFolder tmp;
    ReplayProcess replay({L"--no-sound", L"--gdi", L"--folder", temp.path()}, tmp.path());
    ASSERT_TRUE(replay.started());
    ASSERT_TRUE(waitForSegmentFiles(tmp.path())) << replay.err();
    EXPECT_TRUE(test::waitUntil([&] { return segmentFilesIn(tmp.path()).size() >= 2; }, 20'000))
        << "one file per second of buffer";
    // Termination gives the process no chance to delete anything itself.
    replay.kill();
    EXPECT_EQ(replay.wait(10'000), 9);
    // The system deletes delete-on-close files when the handles of a killed
    // process close.
    EXPECT_TRUE(test::waitUntil([&] { return segmentFilesIn(tmp.path()).empty(); }, 5'000));
}

TEST(ReplayUnderWine, AnEndedInputOrAFailureLeavesNoSegmentFile) {
    test::TempFolder temp;
    test::TempFolder tmp;
    // With the computer's sound: where no sound server runs (Wine without
    // PulseAudio) the buffer fails with the source's message and exit code 1.
    ReplayProcess replay({L"--sound", L"--gdi", L"--folder", temp.path()}, tmp.path());
    ASSERT_TRUE(replay.started());
    // Ended input once the buffer runs (or has failed already).
    test::waitUntil([&] { return replay.wait(0) >= 0 || !segmentFilesIn(tmp.path()).empty(); },
                    20'000);
    replay.closeInput();
    const int code = replay.wait(30'000);
    // Both outcomes are accepted, as it depends on the machine whether a sound server answers. In
    // either case nothing was asked for, so the output stays empty and no segment file may be
    // left.
    if (code == 1) {
        EXPECT_EQ(replay.err().rfind("Системный звук недоступен.", 0), 0u) << replay.err();
    } else {
        EXPECT_EQ(code, 0) << replay.err();
        EXPECT_EQ(replay.err(), "");
    }
    EXPECT_EQ(replay.out(), "");
    EXPECT_TRUE(segmentFilesIn(tmp.path()).empty());
}

}  // namespace
}  // namespace zelk
