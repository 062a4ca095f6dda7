#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/mp4_fixture.h"

namespace zelk::test {

// Fragmented MP4 files built by hand, as a fragment writer lays them out:
// "ftyp" and a "moov" without samples (with "mvex"), then a "moof" and its
// "mdat" for each fragment.
inline std::string be64(std::uint64_t value) {
    return be32(static_cast<std::uint32_t>(value >> 32)) + be32(static_cast<std::uint32_t>(value));
}

// One edit of a track's list: a duration in movie time and where in the
// track's media it starts (−1: nothing shown).
struct Mp4Edit {
    std::uint64_t duration = 0;
    std::int64_t mediaTime = 0;
    bool operator==(const Mp4Edit&) const = default;
};

inline void PrintTo(const Mp4Edit& edit, std::ostream* out) {
    *out << "(" << edit.duration << ", " << edit.mediaTime << ")";
}

struct FragmentTrack {
    std::uint32_t id = 1;
    std::string handler = "vide";  // or "soun"
    std::uint32_t timescale = 90'000;
    std::vector<Mp4Edit> edits;  // the first "moov"'s edit list; none when empty
};

inline std::string editList(const std::vector<Mp4Edit>& edits) {
    std::string entries;
    for (const Mp4Edit& edit : edits) {
        entries += be32(static_cast<std::uint32_t>(edit.duration)) +
                   be32(static_cast<std::uint32_t>(edit.mediaTime)) + be32(0x00010000);
    }
    return mp4Box("edts",
                  mp4FullBox("elst", be32(static_cast<std::uint32_t>(edits.size())) + entries));
}

// "ftyp" and the "moov" of a fragmented file, movie time in milliseconds.
inline std::string fragmentedHead(const std::vector<FragmentTrack>& tracks) {
    std::string traks;
    std::string trex;
    for (const FragmentTrack& track : tracks) {
        const bool video = track.handler == "vide";
        const std::string tkhd = mp4FullBox(
            "tkhd", be32(0) + be32(0) + be32(track.id) + be32(0) + be32(0) + std::string(60, '\0'),
            0, 3);
        const std::string mdhd =
            mp4FullBox("mdhd", be32(0) + be32(0) + be32(track.timescale) + be32(0) + be32(0));
        const std::string hdlr =
            mp4FullBox("hdlr", be32(0) + track.handler + std::string(12, '\0') + '\0');
        const std::string header =
            video ? mp4FullBox("vmhd", std::string(8, '\0'), 0, 1) : mp4FullBox("smhd", be32(0));
        const std::string entry =
            video ? mp4Box("avc1", std::string(78, '\0')) : mp4Box("mp4a", std::string(28, '\0'));
        std::string tables = mp4FullBox("stsd", be32(1) + entry);
        tables += mp4FullBox("stts", be32(0)) + mp4FullBox("stsc", be32(0)) +
                  mp4FullBox("stsz", be32(0) + be32(0)) + mp4FullBox("stco", be32(0));
        const std::string minf = mp4Box("minf", header + mp4Box("stbl", tables));
        traks += mp4Box("trak", tkhd + (track.edits.empty() ? "" : editList(track.edits)) +
                                    mp4Box("mdia", mdhd + hdlr + minf));
        trex += mp4FullBox("trex", be32(track.id) + be32(1) + be32(0) + be32(0) + be32(0));
    }
    const std::string mvhd =
        mp4FullBox("mvhd", be32(0) + be32(0) + be32(1000) + be32(0) + std::string(80, '\0'));
    return mp4Box("ftyp", "iso6" + be32(1) + "iso6mp41") +
           mp4Box("moov", mvhd + traks + mp4Box("mvex", trex));
}

struct FragmentSample {
    std::uint32_t duration = 0;  // track time
    std::string bytes;
    bool sync = true;
};

// One fragment of one track: its samples from decodeTime (track time) on,
// addressed from the start of the "moof".
inline std::string fragment(std::uint32_t sequence, std::uint32_t trackId, std::uint64_t decodeTime,
                            const std::vector<FragmentSample>& samples) {
    std::string runs;
    std::string media;
    for (const FragmentSample& sample : samples) {
        runs += be32(sample.duration) + be32(static_cast<std::uint32_t>(sample.bytes.size())) +
                be32(sample.sync ? 0x02000000 : 0x01010000);
        media += sample.bytes;
    }
    const auto traf = [&](std::uint32_t dataOffset) {
        return mp4Box("traf", mp4FullBox("tfhd", be32(trackId), 0, 0x020000) +
                                  mp4FullBox("tfdt", be64(decodeTime), 1) +
                                  mp4FullBox("trun",
                                             be32(static_cast<std::uint32_t>(samples.size())) +
                                                 be32(dataOffset) + runs,
                                             0, 0x000701));
    };
    const std::string mfhd = mp4FullBox("mfhd", be32(sequence));
    // The data offset counts from the "moof" to the first byte of media.
    const std::size_t moofSize = mp4Box("moof", mfhd + traf(0)).size();
    const std::string moof = mp4Box("moof", mfhd + traf(static_cast<std::uint32_t>(moofSize + 8)));
    return moof + mp4Box("mdat", media);
}

}  // namespace zelk::test
