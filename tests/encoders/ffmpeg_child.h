#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "encoders/ffmpeg_process.h"
#include "tests/support/temp_folder.h"

namespace zelk::test {

// What the encoder-process scenarios need of this platform.

// Programs that FfmpegProcess::launch must refuse here: a missing file, a
// folder and what else this platform cannot start (made in folder).
std::vector<std::wstring> unrunnablePrograms(const TempFolder& folder);

// The least time that a stall limit of 300 ms is seen to take on this
// platform's clock.
std::chrono::milliseconds shortestStall();

// A folder below folder whose name needs care on this platform.
std::wstring awkwardFolder(const TempFolder& folder);

// The test pattern the stand-in's verify mode checks.
inline std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    }
    return bytes;
}

// The rest of each line of text that starts with prefix.
inline std::vector<std::string> linesStartingWith(const std::string& text,
                                                  const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (line.rfind(prefix, 0) == 0) {
            lines.push_back(line.substr(prefix.size()));
        }
    }
    return lines;
}

// Writes bytes in pieces the size of video frames, as the recording does.
inline bool writeInPieces(FfmpegProcess& process, const std::string& bytes, std::size_t piece) {
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        if (!process.write(bytes.data() + at, std::min(piece, bytes.size() - at))) {
            return false;
        }
    }
    return true;
}

}  // namespace zelk::test
