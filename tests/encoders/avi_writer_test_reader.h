/*
 * Parses an in-memory AVI into plain values that tests can compare. readAvi goes from the RIFF
 * header through the header list and the movie list to the optional idx1 index, and each step
 * takes its position from sizes read earlier, so the checks must stay in this order. It stops at
 * the first mismatch and returns what it has gathered so far with a text in error, which callers
 * should check before trusting the other fields. The two small readers under it answer
 * out-of-range positions with marker values instead of throwing.
 */
#pragma once

// Reads back the AVI files the writer produces, independently of the writer's
// own code, so that the tests check the structure a player walks.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zelk::test {

// Little-endian: the bytes 10 01 00 00 give 0x110. The last position accepted is size - 4.
inline std::uint32_t readU32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    if (at + 4 > bytes.size()) {
        return 0xDEADBEEF;
    }
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

inline std::string readCode(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    if (at + 4 > bytes.size()) {
        return "????";
    }
    return std::string(reinterpret_cast<const char*>(bytes.data() + at), 4);
}

struct ReadChunk {
    std::string id;
    std::uint32_t fileOffset = 0;  // of the chunk's id
    std::uint32_t length = 0;
};

struct ReadIndexEntry {
    std::string id;
    std::uint32_t flags = 0;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

// Numbers are kept as stored in the file; moviPos and the chunk offsets are counted from the start
// of the file.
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

// Walks the file as the RIFF sizes describe it: bytes past the RIFF size (a
// torn tail after a crash) are not part of the file.
inline ReadAvi readAvi(const std::vector<std::uint8_t>& bytes) {
    ReadAvi avi;
    if (bytes.size() < 224 || readCode(bytes, 0) != "RIFF" || readCode(bytes, 8) != "AVI ") {
        avi.error = "no RIFF AVI header";
        return avi;
    }
    avi.riffSize = readU32(bytes, 4);
    // Added in 64 bits so that a size near 0xFFFFFFFF can't wrap round and pass the check.
    if (static_cast<std::uint64_t>(avi.riffSize) + 8 > bytes.size()) {
        avi.error = "RIFF size beyond the end of the file";
        return avi;
    }
    const std::size_t riffEnd = avi.riffSize + 8;
    if (readCode(bytes, 12) != "LIST" || readCode(bytes, 20) != "hdrl") {
        avi.error = "no header list";
        return avi;
    }
    avi.headerListSize = readU32(bytes, 16);
    avi.flags = readU32(bytes, 44);
    avi.totalFrames = readU32(bytes, 48);
    avi.streams = readU32(bytes, 56);
    avi.videoLength = readU32(bytes, 140);
    if (avi.streams == 2) {
        avi.audioLength = readU32(bytes, 264);
    }
    // The list size counts from the hdrl code at 20, so a size of 292 puts the movie list at 312,
    // moviPos at 320 and the first chunk at 324.
    const std::size_t moviList = 20 + avi.headerListSize;
    if (readCode(bytes, moviList) != "LIST" || readCode(bytes, moviList + 8) != "movi") {
        avi.error = "no movie list after the header list";
        return avi;
    }
    avi.moviSize = readU32(bytes, moviList + 4);
    avi.moviPos = static_cast<std::uint32_t>(moviList + 8);
    const std::size_t moviEnd = avi.moviPos + static_cast<std::size_t>(avi.moviSize);
    if (moviEnd > riffEnd) {
        avi.error = "movie list beyond the RIFF size";
        return avi;
    }
    std::size_t at = avi.moviPos + 4;
    while (at < moviEnd) {
        ReadChunk chunk{readCode(bytes, at), static_cast<std::uint32_t>(at),
                        readU32(bytes, at + 4)};
        // Chunks start on even offsets: a length of 777 takes 8 + 777 + 1 = 786 bytes, while the
        // stored length stays 777.
        const std::size_t next = at + 8 + chunk.length + (chunk.length & 1u);
        if (next > moviEnd) {
            avi.error = "chunk beyond the movie list";
            return avi;
        }
        avi.chunks.push_back(chunk);
        at = next;
    }
    // A movie list that ends exactly at the RIFF end is valid and simply leaves hasIndex false.
    if (moviEnd < riffEnd) {
        if (readCode(bytes, moviEnd) != "idx1") {
            avi.error = "something other than idx1 after the movie list";
            return avi;
        }
        avi.hasIndex = true;
        const std::uint32_t size = readU32(bytes, moviEnd + 4);
        // Entries are 16 bytes each, so 13 of them need a size of 208, and nothing may follow
        // them.
        if (moviEnd + 8 + size != riffEnd || size % 16 != 0) {
            avi.error = "index size does not end the file";
            return avi;
        }
        for (std::size_t e = moviEnd + 8; e < riffEnd; e += 16) {
            avi.index.push_back({readCode(bytes, e), readU32(bytes, e + 4), readU32(bytes, e + 8),
                                 readU32(bytes, e + 12)});
        }
    }
    return avi;
}

inline std::vector<std::uint8_t> toBytes(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace zelk::test
