#include "encoders/ffmpeg_process.h"

#include "base/text.h"
#include "encoders/mp4_media_types.h"

namespace zelk {

std::vector<std::wstring> ffmpegCommonArguments() {
    return {L"-nostdin", L"-loglevel", L"error"};
}

std::vector<std::wstring> nvencTestArguments() {
    return {L"-f",        L"lavfi",      L"-i",       L"color=black:s=640x360:r=15",
            L"-frames:v", L"1",          L"-pix_fmt", L"nv12",
            L"-c:v",      L"h264_nvenc", L"-preset",  L"p3",
            L"-tune",     L"ll",         L"-f",       L"null",
            L"-"};
}

std::vector<std::wstring> nvencArguments(const std::wstring& output, std::int64_t bitRate,
                                         bool hasAudio, PipeVideoEncoder encoder) {
    // probesize 32 and analyzeduration 0: the AVI header says everything, and
    // ffmpeg must start encoding at once instead of buffering the stream.
    std::vector<std::wstring> arguments = {
        L"-y", L"-f", L"avi",    L"-probesize", L"32",   L"-analyzeduration",
        L"0",  L"-i", L"pipe:0", L"-map",       L"0:v:0"};
    if (hasAudio) {
        arguments.insert(arguments.end(), {L"-map", L"0:a:0", L"-c:a", L"aac", L"-b:a", L"128k"});
    } else {
        arguments.push_back(L"-an");
    }
    if (encoder == PipeVideoEncoder::Nvenc) {
        arguments.insert(arguments.end(),
                         {L"-c:v", L"h264_nvenc", L"-preset", L"p3", L"-tune", L"ll"});
    } else {
        arguments.insert(arguments.end(),
                         {L"-c:v", L"libx264", L"-preset", L"ultrafast", L"-tune", L"zerolatency"});
    }
    // Fragments of at most a second, each written as it is complete: a
    // recording whose ffmpeg is killed plays up to its last second; the
    // recorder gives the file its full index once ffmpeg has finished.
    arguments.insert(arguments.end(),
                     {L"-bf", L"0", L"-b:v", std::to_wstring(bitRate), L"-flush_packets", L"1",
                      L"-movflags", fromUtf8(kMp4FragmentFlags), L"-frag_duration",
                      fromUtf8(kMp4FragmentMicroseconds), L"-f", L"mp4", output});
    return arguments;
}

std::wstring buildCommandLine(const std::wstring& exe, const std::vector<std::wstring>& arguments) {
    std::vector<std::wstring> all = ffmpegCommonArguments();
    all.insert(all.end(), arguments.begin(), arguments.end());
    return commandLine(exe, all);
}

bool FfmpegProcess::startNvencEncode(const std::wstring& ffmpeg, const std::wstring& output,
                                     std::int64_t bitRate, bool hasAudio) {
    return launch(ffmpeg, nvencArguments(output, bitRate, hasAudio, nvencTestEncoder()));
}

bool runNvencTest(FfmpegProcess& process, const std::wstring& ffmpeg, int timeoutMilliseconds) {
    if (!process.launch(ffmpeg, nvencTestArguments())) {
        // A failed launch may leave the pipe's write end open.
        process.stop(0);
        return false;
    }
    // The test reads nothing: stop closes the input at once, waits and ends a
    // hung ffmpeg.
    return process.stop(timeoutMilliseconds);
}

}  // namespace zelk
