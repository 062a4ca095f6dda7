#pragma once

#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

#include "base/text.h"
#include "tests/support/mp4_output_fakes.h"
#include "tests/support/pipe_stream.h"

namespace zelk::test {

// A test program started as the NVENC output's ffmpeg reads the stream
// instead of running its tests (Wine cannot feed a Linux ffmpeg through a
// pipe). The parent steers it through its environment, which the child gets:
constexpr const wchar_t* kPipeReaderExit = L"ZELK_PIPE_READER_EXIT";      // "1": exit with 1
constexpr const wchar_t* kPipeReaderReport = L"ZELK_PIPE_READER_REPORT";  // where the report goes
constexpr const wchar_t* kPipeReaderProbe = L"ZELK_PIPE_READER_PROBE";    // a handle value, hex

inline std::wstring environmentValue(const wchar_t* name) {
    wchar_t buffer[1024];
    const DWORD length = GetEnvironmentVariableW(name, buffer, 1024);
    return length > 0 && length < 1024 ? std::wstring(buffer, length) : std::wstring();
}

inline std::string readStandardInput() {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    std::string bytes;
    std::vector<char> buffer(1 << 20);
    DWORD got = 0;
    while (ReadFile(input, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) &&
           got > 0) {
        bytes.append(buffer.data(), got);
    }
    return bytes;
}

// True (with the exit code) when this process was started as the recording
// encoder: the launcher's fixed options first, the stream on standard input.
// The report names what the reader found, one "key=value" per line.
inline bool runAsPipeReader(int& exitCode) {
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words) {
        return false;
    }
    const std::vector<std::wstring> all(words, words + count);
    LocalFree(words);
    bool fromPipe = false;
    for (const std::wstring& word : all) {
        fromPipe = fromPipe || word == L"pipe:0";
    }
    if (all.size() < 5 || all[1] != L"-nostdin" || all[2] != L"-loglevel" || all[3] != L"error" ||
        !fromPipe) {
        return false;
    }

    const std::string bytes = readStandardInput();
    std::string report;
    PipeStream stream;
    if (bytes.size() < 224) {
        stream.error = "no header";
    } else {
        // The header says what it describes; the parser checks every byte of it.
        const std::uint32_t width = pipeLe32(bytes, 64);
        const std::uint32_t height = pipeLe32(bytes, 68);
        const bool audio = pipeLe32(bytes, 56) == 2;
        const std::uint32_t fps = pipeLe32(bytes, 132);
        stream = parsePipeStream(bytes, width, height, fps, audio);
        report += "width=" + std::to_string(width) + "\nheight=" + std::to_string(height) +
                  "\nfps=" + std::to_string(fps) + "\naudio=" + (audio ? "1" : "0") + "\n";
    }
    report += "error=" + stream.error + "\nvideo=" + std::to_string(stream.videoChunks) +
              "\naudioFrames=" + std::to_string(stream.audioFrames) + "\n";

    const std::wstring probe = environmentValue(kPipeReaderProbe);
    if (!probe.empty()) {
        const auto value = static_cast<std::uintptr_t>(std::wcstoull(probe.c_str(), nullptr, 16));
        // Only an inherited copy of the parent's event could be set here.
        report += std::string("inherited=") +
                  (SetEvent(reinterpret_cast<HANDLE>(value)) ? "1" : "0") + "\n";
    }
    const std::wstring reportPath = environmentValue(kPipeReaderReport);
    if (!reportPath.empty()) {
        writeFile(reportPath, report);
    }
    exitCode = environmentValue(kPipeReaderExit) == L"1" || !stream.error.empty() ? 1 : 0;
    if (exitCode == 0) {
        writeFile(all.back(), minimalMp4());
    }
    return true;
}

// The value of one "key=value" line of a report.
inline std::string reportValue(const std::string& report, const std::string& key) {
    const std::string prefix = key + "=";
    std::size_t at = report.rfind("\n" + prefix);
    at =
        report.compare(0, prefix.size(), prefix) == 0 ? 0 : (at == std::string::npos ? at : at + 1);
    if (at == std::string::npos) {
        return "(missing)";
    }
    const std::size_t start = at + prefix.size();
    return report.substr(start, report.find('\n', start) - start);
}

// The running test program: the stand-in ffmpeg.
inline std::wstring thisProgram() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::wstring(path, length);
}

}  // namespace zelk::test
