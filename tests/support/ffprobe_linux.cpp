/*
 * Examines media files by running the ffprobe and ffmpeg command-line tools and turning what they
 * print into plain values. Each command is a shell string, so file paths go through toUtf8 and
 * shellQuote before they are added. Text results come through runCapturing, which mixes error
 * messages into the output; decodeAudio opens its own pipe because its output is raw samples. A
 * tool that fails shows up as a nonzero exit code, false, −1 or an empty string, not as an
 * exception.
 */
#include "tests/support/ffprobe_linux.h"

#include <stdio.h>
#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "base/text.h"

namespace zelk::test {

namespace {

// The path as one single-quoted shell word, whatever it contains.
std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            // Nothing can be escaped inside single quotes, so this closes the word, adds an
            // escaped quote and opens it again: it's becomes 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// Runs a shell command with standard error folded into standard output.
int runCapturing(const std::string& command, std::string& output) {
    output.clear();
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    char buffer[4096];
    std::size_t got;
    // Read to the end before pclose; a tool still writing when the pipe closes would be killed by
    // SIGPIPE instead of finishing.
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, got);
    }
    const int status = pclose(pipe);
    // A child ended by a signal has no exit code and yields −1, like a failed popen. A tool that
    // is not installed still exits normally, with the shell's 127.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Fields ffprobe did not print arrive here as empty strings, so absent and "N/A" both become −1.
// Other text without leading digits becomes 0.
std::int64_t toInteger(const std::string& value) {
    if (value.empty() || value == "N/A") {
        return -1;
    }
    return std::strtoll(value.c_str(), nullptr, 10);
}

double toSeconds(const std::string& value) {
    if (value.empty() || value == "N/A") {
        return -1;
    }
    return std::strtod(value.c_str(), nullptr);
}

std::string unquote(std::string value) {
    // The size check keeps a lone quote, which is both front and back, from being cut. Only the
    // outer pair goes; escapes inside the value stay as printed.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

}  // namespace

// The pointer refers into streams, so it is valid only while that vector lives and is not changed.
const ProbedStream* ProbeResult::first(const std::string& codecType) const {
    for (const ProbedStream& stream : streams) {
        if (stream.codecType == codecType) {
            return &stream;
        }
    }
    return nullptr;
}

bool ffmpegToolsAvailable() {
    std::string ignored;
    return runCapturing("ffprobe -version", ignored) == 0 &&
           runCapturing("ffmpeg -version", ignored) == 0;
}

ProbeResult probeFile(const std::wstring& path, bool countFrames) {
    ProbeResult result;
    std::string command = "ffprobe -v error -of flat ";
    if (countFrames) {
        command += "-count_frames -count_packets ";
    }
    command +=
        "-show_entries "
        "format=format_name,duration:stream=codec_type,codec_name,width,height,sample_rate,"
        "channels,r_frame_rate,nb_frames,nb_read_frames,nb_read_packets,duration,start_time " +
        shellQuote(toUtf8(path));
    // Parsing goes on even when ffprobe fails, so a result with ok false may still carry the
    // values printed before the error.
    result.ok = runCapturing(command, result.output) == 0;

    // Lines look like: streams.stream.0.codec_name="mjpeg", format.duration="4.000000"
    std::map<int, std::map<std::string, std::string>> streams;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        const auto equals = line.find('=');
        // Error messages share this output; those without an equals sign are dropped here.
        if (equals == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, equals);
        const std::string value = unquote(line.substr(equals + 1));
        if (key == "format.format_name") {
            result.formatName = value;
        } else if (key == "format.duration") {
            result.duration = toSeconds(value);
        } else if (key.rfind("streams.stream.", 0) == 0) {
            // 15 is the length of "streams.stream.". From streams.stream.0.codec_name the rest is
            // 0.codec_name, which is stored under stream 0 as codec_name.
            const std::string rest = key.substr(15);
            const auto dot = rest.find('.');
            if (dot != std::string::npos) {
                streams[std::atoi(rest.substr(0, dot).c_str())][rest.substr(dot + 1)] = value;
            }
        }
    }
    // The integer keys put stream 2 before stream 10, so first() finds the lowest index of a type.
    // Looking up a missing field inserts an empty string, which the converters turn into −1.
    for (auto& [index, fields] : streams) {
        ProbedStream stream;
        stream.codecType = fields["codec_type"];
        stream.codecName = fields["codec_name"];
        stream.width = toInteger(fields["width"]);
        stream.height = toInteger(fields["height"]);
        stream.sampleRate = toInteger(fields["sample_rate"]);
        stream.channels = toInteger(fields["channels"]);
        stream.frameRate = fields["r_frame_rate"];
        stream.headerFrames = toInteger(fields["nb_frames"]);
        stream.readFrames = toInteger(fields["nb_read_frames"]);
        stream.readPackets = toInteger(fields["nb_read_packets"]);
        stream.duration = toSeconds(fields["duration"]);
        stream.startTime = toSeconds(fields["start_time"]);
        result.streams.push_back(stream);
    }
    return result;
}

std::string packetTimings(const std::wstring& path, const std::string& stream) {
    std::string output;
    const int exitCode =
        runCapturing("ffprobe -v error -select_streams " + shellQuote(stream) +
                         " -show_entries packet=pts_time,dts_time,duration_time -of csv=p=0 " +
                         shellQuote(toUtf8(path)),
                     output);
    // On failure the output holds error text, which must not be taken for packet lines.
    return exitCode == 0 ? output : std::string();
}

DecodeResult decodeFile(const std::wstring& path) {
    DecodeResult result;
    // The null muxer writes no media and -v error silences the rest, so whatever is captured is a
    // complaint. -nostdin keeps ffmpeg from reading the test's own input.
    result.exitCode = runCapturing(
        "ffmpeg -nostdin -v error -i " + shellQuote(toUtf8(path)) + " -f null -", result.errors);
    return result;
}

bool decodeAudio(const std::wstring& path, std::string& pcm) {
    pcm.clear();
    // Error text is discarded here because merging it, as runCapturing does, would put stray bytes
    // among the samples. The command fails when there is no audio stream to map.
    const std::string command = "ffmpeg -nostdin -v error -i " + shellQuote(toUtf8(path)) +
                                " -map 0:a:0 -ac 2 -ar 48000 -f s16le - 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return false;
    }
    char buffer[65536];
    std::size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        pcm.append(buffer, got);
    }
    const int status = pclose(pipe);
    // When this is false, pcm may still hold the part decoded before the failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::int64_t decodedAudioFrames(const std::wstring& path) {
    std::string pcm;
    if (!decodeAudio(path, pcm)) {
        return -1;
    }
    // One frame is 2 channels of 2 bytes, so 192000 bytes are 48000 frames, one second of sound.
    return static_cast<std::int64_t>(pcm.size() / 4);
}

}  // namespace zelk::test
