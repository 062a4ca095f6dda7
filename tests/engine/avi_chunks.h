#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelk::test {

inline std::uint32_t le32At(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// What an AVI file of the recorder holds, read back chunk by chunk from the
// movie list (so a checkpointed file without index reads the same).
struct AviContents {
    bool valid = false;
    std::uint32_t riffSize = 0;
    std::uint32_t flags = 0;
    std::uint32_t totalFrames = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t rate = 0;
    std::uint32_t videoLength = 0;
    std::uint32_t audioLength = 0;
    std::vector<std::string> frames;  // the JPEG images of the "00dc" chunks
    std::uint64_t audioFrames = 0;    // stereo 16-bit sample frames of the "01wb" chunks
    std::string audio;                // their PCM
    std::uint32_t indexEntries = 0;
    std::uint32_t chunks = 0;  // in the movie list
    // Audio sample frames written before each video chunk.
    std::vector<std::uint64_t> audioBeforeFrame;
};

inline AviContents readAviContents(const std::string& bytes) {
    AviContents avi;
    if (bytes.size() < 224 || bytes.compare(0, 4, "RIFF") != 0 ||
        bytes.compare(8, 4, "AVI ") != 0) {
        return avi;
    }
    avi.riffSize = le32At(bytes, 4);
    avi.flags = le32At(bytes, 44);
    avi.totalFrames = le32At(bytes, 48);
    avi.width = le32At(bytes, 64);
    avi.height = le32At(bytes, 68);
    avi.rate = le32At(bytes, 132);
    avi.videoLength = le32At(bytes, 140);
    const bool audio = le32At(bytes, 56) == 2;
    if (audio) {
        avi.audioLength = le32At(bytes, 264);
    }
    const std::size_t movi = audio ? 320 : 220;
    if (bytes.compare(movi, 4, "movi") != 0) {
        return avi;
    }
    const std::uint32_t moviSize = le32At(bytes, movi - 4);
    const std::size_t end = moviSize == 0 ? bytes.size() : std::min(bytes.size(), movi + moviSize);
    std::size_t at = movi + 4;
    while (at + 8 <= end) {
        const std::string id = bytes.substr(at, 4);
        const std::uint32_t length = le32At(bytes, at + 4);
        if (at + 8 + length > bytes.size()) {
            break;
        }
        if (id == "00dc") {
            avi.frames.push_back(bytes.substr(at + 8, length));
            avi.audioBeforeFrame.push_back(avi.audioFrames);
        } else if (id == "01wb") {
            avi.audioFrames += length / 4;
            avi.audio += bytes.substr(at + 8, length);
        } else {
            break;
        }
        ++avi.chunks;
        at += 8 + length + (length & 1);
    }
    if (at + 8 <= bytes.size() && bytes.compare(at, 4, "idx1") == 0) {
        avi.indexEntries = le32At(bytes, at + 4) / 16;
    }
    avi.valid = true;
    return avi;
}

}  // namespace zelk::test
