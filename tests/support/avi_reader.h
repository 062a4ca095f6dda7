#pragma once

// Reads back the AVI files the recorder writes, independently of the writer's
// own code, so that the tests check the structure a player walks. One chunk
// walker, two views: readAvi checks the structure strictly, as the RIFF sizes
// describe it; readAviContents takes what a checkpointed or torn file holds.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zelk::test {

// The bytes of a file, whichever container a test holds them in.
struct AviBytes {
    AviBytes(const std::string& text)
        : data(reinterpret_cast<const std::uint8_t*>(text.data())), size(text.size()) {}
    AviBytes(const std::vector<std::uint8_t>& bytes) : data(bytes.data()), size(bytes.size()) {}

    // A little-endian 32-bit value; 0xDEADBEEF past the end.
    std::uint32_t u32(std::size_t at) const {
        if (at + 4 > size) {
            return 0xDEADBEEF;
        }
        return static_cast<std::uint32_t>(data[at]) |
               static_cast<std::uint32_t>(data[at + 1]) << 8 |
               static_cast<std::uint32_t>(data[at + 2]) << 16 |
               static_cast<std::uint32_t>(data[at + 3]) << 24;
    }
    // A four-character code; "????" past the end.
    std::string code(std::size_t at) const {
        if (at + 4 > size) {
            return "????";
        }
        return std::string(reinterpret_cast<const char*>(data + at), 4);
    }

    const std::uint8_t* data;
    std::size_t size;
};

inline std::uint32_t readU32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return AviBytes(bytes).u32(at);
}

inline std::uint32_t le32At(const std::string& bytes, std::size_t at) {
    return AviBytes(bytes).u32(at);
}

inline std::string readCode(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return AviBytes(bytes).code(at);
}

inline std::vector<std::uint8_t> toBytes(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

struct ReadChunk {
    std::string id;
    std::uint32_t fileOffset = 0;  // of the chunk's id
    std::uint32_t length = 0;
};

// Walks the chunks from at while a whole chunk header fits before end, giving
// each to visit with the offset of the chunk after it (padded to an even
// length); visit returns false to stop. Returns where the walk stopped.
template <typename Visit>
std::size_t walkChunks(AviBytes bytes, std::size_t at, std::size_t end, Visit&& visit) {
    while (at + 8 <= end) {
        const ReadChunk chunk{bytes.code(at), static_cast<std::uint32_t>(at), bytes.u32(at + 4)};
        const std::size_t next = at + 8 + chunk.length + (chunk.length & 1u);
        if (!visit(chunk, next)) {
            break;
        }
        at = next;
    }
    return at;
}

struct ReadIndexEntry {
    std::string id;
    std::uint32_t flags = 0;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

struct ReadAvi {
    std::string error;  // empty when the structure is sound
    std::uint32_t riffSize = 0;
    std::uint32_t headerListSize = 0;
    std::uint32_t flags = 0;
    std::uint32_t totalFrames = 0;
    std::uint32_t streams = 0;
    std::uint32_t videoLength = 0;
    std::uint32_t audioLength = 0;
    std::uint32_t moviPos = 0;
    std::uint32_t moviSize = 0;
    std::vector<ReadChunk> chunks;  // inside the movie list
    bool hasIndex = false;
    std::vector<ReadIndexEntry> index;

    std::size_t count(const std::string& id) const {
        std::size_t n = 0;
        for (const ReadChunk& chunk : chunks) {
            n += chunk.id == id;
        }
        return n;
    }
};

// The strict view: bytes past the RIFF size (a torn tail after a crash) are
// not part of the file, and every list must end where its size says.
inline ReadAvi readAvi(const std::vector<std::uint8_t>& file) {
    const AviBytes bytes(file);
    ReadAvi avi;
    if (bytes.size < 224 || bytes.code(0) != "RIFF" || bytes.code(8) != "AVI ") {
        avi.error = "no RIFF AVI header";
        return avi;
    }
    avi.riffSize = bytes.u32(4);
    if (static_cast<std::uint64_t>(avi.riffSize) + 8 > bytes.size) {
        avi.error = "RIFF size beyond the end of the file";
        return avi;
    }
    const std::size_t riffEnd = avi.riffSize + 8;
    if (bytes.code(12) != "LIST" || bytes.code(20) != "hdrl") {
        avi.error = "no header list";
        return avi;
    }
    avi.headerListSize = bytes.u32(16);
    avi.flags = bytes.u32(44);
    avi.totalFrames = bytes.u32(48);
    avi.streams = bytes.u32(56);
    avi.videoLength = bytes.u32(140);
    if (avi.streams == 2) {
        avi.audioLength = bytes.u32(264);
    }
    const std::size_t moviList = 20 + avi.headerListSize;
    if (bytes.code(moviList) != "LIST" || bytes.code(moviList + 8) != "movi") {
        avi.error = "no movie list after the header list";
        return avi;
    }
    avi.moviSize = bytes.u32(moviList + 4);
    avi.moviPos = static_cast<std::uint32_t>(moviList + 8);
    const std::size_t moviEnd = avi.moviPos + static_cast<std::size_t>(avi.moviSize);
    if (moviEnd > riffEnd) {
        avi.error = "movie list beyond the RIFF size";
        return avi;
    }
    bool overrun = false;
    const std::size_t walked =
        walkChunks(bytes, avi.moviPos + 4, moviEnd, [&](const ReadChunk& chunk, std::size_t next) {
            if (next > moviEnd) {
                overrun = true;
                return false;
            }
            avi.chunks.push_back(chunk);
            return true;
        });
    if (overrun || walked < moviEnd) {
        avi.error = "chunk beyond the movie list";
        return avi;
    }
    if (moviEnd < riffEnd) {
        if (bytes.code(moviEnd) != "idx1") {
            avi.error = "something other than idx1 after the movie list";
            return avi;
        }
        avi.hasIndex = true;
        const std::uint32_t size = bytes.u32(moviEnd + 4);
        if (moviEnd + 8 + size != riffEnd || size % 16 != 0) {
            avi.error = "index size does not end the file";
            return avi;
        }
        for (std::size_t e = moviEnd + 8; e < riffEnd; e += 16) {
            avi.index.push_back(
                {bytes.code(e), bytes.u32(e + 4), bytes.u32(e + 8), bytes.u32(e + 12)});
        }
    }
    return avi;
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

// The lenient view: a movie list of size 0 (never closed) runs to the end of
// the file, and the walk stops quietly at a torn chunk or an unknown one.
inline AviContents readAviContents(const std::string& file) {
    const AviBytes bytes(file);
    AviContents avi;
    if (bytes.size < 224 || bytes.code(0) != "RIFF" || bytes.code(8) != "AVI ") {
        return avi;
    }
    avi.riffSize = bytes.u32(4);
    avi.flags = bytes.u32(44);
    avi.totalFrames = bytes.u32(48);
    avi.width = bytes.u32(64);
    avi.height = bytes.u32(68);
    avi.rate = bytes.u32(132);
    avi.videoLength = bytes.u32(140);
    const bool audio = bytes.u32(56) == 2;
    if (audio) {
        avi.audioLength = bytes.u32(264);
    }
    const std::size_t movi = audio ? 320 : 220;
    if (bytes.code(movi) != "movi") {
        return avi;
    }
    const std::uint32_t moviSize = bytes.u32(movi - 4);
    const std::size_t end = moviSize == 0 ? bytes.size : std::min(bytes.size, movi + moviSize);
    const std::size_t walked =
        walkChunks(bytes, movi + 4, end, [&](const ReadChunk& chunk, std::size_t) {
            const std::size_t body = chunk.fileOffset + 8;
            if (body + chunk.length > bytes.size) {
                return false;
            }
            if (chunk.id == "00dc") {
                avi.frames.push_back(file.substr(body, chunk.length));
                avi.audioBeforeFrame.push_back(avi.audioFrames);
            } else if (chunk.id == "01wb") {
                avi.audioFrames += chunk.length / 4;
                avi.audio += file.substr(body, chunk.length);
            } else {
                return false;
            }
            ++avi.chunks;
            return true;
        });
    if (walked + 8 <= bytes.size && bytes.code(walked) == "idx1") {
        avi.indexEntries = bytes.u32(walked + 4) / 16;
    }
    avi.valid = true;
    return avi;
}

}  // namespace zelk::test
