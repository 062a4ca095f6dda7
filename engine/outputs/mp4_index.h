#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/file_system.h"

namespace zelk {

// One box of an ISO base media file: where it starts, its whole size with
// the header, and the header's length (8, or 16 with a 64-bit size).
struct Mp4Box {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t header = 0;
    std::array<char, 4> type{};

    bool is(const char* code) const;
    std::uint64_t end() const { return offset + size; }
    std::uint64_t bodyOffset() const { return offset + header; }
    std::uint64_t bodySize() const { return size - header; }
};

// The top level of a file: its boxes from the start, up to the first one
// that cannot be read or does not fit, and where the whole boxes end. A file
// whose last box was cut short (a recording killed while writing) has
// wholeEnd below the file's size.
struct Mp4TopLevel {
    std::vector<Mp4Box> boxes;
    std::uint64_t wholeEnd = 0;
};

Mp4TopLevel readTopLevel(ByteSource& source, std::uint64_t fileSize);

// How an MP4's samples are indexed.
enum class Mp4Layout {
    Progressive,  // one "moov" with the full sample tables
    Fragmented,   // a "moov" with "mvex", the samples in "moof" fragments
};

// One sample as both layouts describe it: where its bytes lie, how long it
// lasts in its track's time scale, whether it is a sync sample, and its
// composition offset.
struct Mp4Sample {
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
    std::uint32_t duration = 0;
    std::int32_t compositionOffset = 0;
    bool sync = true;
};

struct Mp4Track {
    std::uint32_t id = 0;
    std::uint32_t timescale = 0;
    std::array<char, 4> handler{};
    // trex defaults, for the fragments.
    std::uint32_t defaultDuration = 0;
    std::uint32_t defaultSize = 0;
    std::uint32_t defaultFlags = 0;
    // The decode time of the first sample, from the first fragment.
    std::uint64_t startTime = 0;
    std::vector<Mp4Sample> samples;
    // Samples that follow each other in the file form a chunk: the index of
    // its first sample, for each one.
    std::vector<std::uint32_t> chunkStarts;
};

// What the index of a file says, read without touching the media data.
struct Mp4Index {
    Mp4Layout layout = Mp4Layout::Progressive;
    Mp4Box moov;
    std::uint32_t movieTimescale = 0;
    std::vector<Mp4Track> tracks;
    // Fragmented: the fragments' boxes in file order.
    std::vector<Mp4Box> fragments;
};

// Reads the index: the first "moov" (at most kMaxMp4IndexBytes), and for a
// fragmented file every "moof" among boxes. Empty when the index is not
// sound: no "mvhd", no track with samples, a track whose tables disagree, a
// sample or chunk that lies outside the file, a fragment that names no
// track of the "moov".
std::optional<Mp4Index> readMp4Index(ByteSource& source, std::uint64_t fileSize,
                                     const std::vector<Mp4Box>& boxes);

// The end-of-recording test of an MP4's structure (verifySaved and the
// strict check of the command line use it): whole boxes up to the end of the
// file, and the index above is sound.
bool hasSoundMp4Index(ByteSource& source, std::uint64_t fileSize);

// A "moov" larger than this is not ours: an hour of a recording's tables
// takes about 1.5 MB.
constexpr std::uint64_t kMaxMp4IndexBytes = 64ull * 1024 * 1024;

// Big-endian helpers shared by the index code.
std::uint32_t readBe32(const std::uint8_t* bytes);
std::uint64_t readBe64(const std::uint8_t* bytes);

}  // namespace zelk
