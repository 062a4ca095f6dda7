/*
 * Parses the box tree of an MP4 held in a string and collects the timing fields of its movie and
 * tracks. readMovieTimes splits the file into top-level boxes, then works down through "moov",
 * "trak", "mdia", "minf" and "stbl", calling boxes on each body and find on the resulting lists.
 * It returns no value when one of the headers it depends on is absent, while a missing edit list
 * or "stts" just leaves the defaults in place. Durations come back in raw units, so a caller must
 * divide by the movie's or the track's timescale.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/mp4_fragments_fixture.h"

namespace zelk::test {

// The times a finished MP4's index states, read straight from its last
// "moov": what every player and editor goes by.
struct TrackTimes {
    std::string handler;
    std::uint64_t duration = 0;  // tkhd, movie time
    std::uint32_t timescale = 0;
    std::uint64_t mediaDuration = 0;  // mdhd, track time
    std::vector<Mp4Edit> edits;
    std::uint32_t firstSampleDuration = 0;  // stts, track time
};

struct MovieTimes {
    std::uint32_t timescale = 0;
    std::uint64_t duration = 0;  // mvhd
    std::vector<TrackTimes> tracks;

    // Gives the first track with this handler, or null. The pointer leads into tracks, so it holds
    // only while that vector is alive and unchanged.
    const TrackTimes* track(const std::string& handler) const {
        for (const TrackTimes& times : tracks) {
            if (times.handler == handler) {
                return &times;
            }
        }
        return nullptr;
    }
};

namespace mp4_times_detail {

inline std::uint32_t u32(const std::string& b, std::size_t at) {
    // Each char goes through uint8_t first: where char is signed, a byte of 0x80 or more would
    // otherwise sign-extend into the higher bits.
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 2])) << 8 |
           static_cast<std::uint8_t>(b[at + 3]);
}

inline std::uint64_t u64(const std::string& b, std::size_t at) {
    return static_cast<std::uint64_t>(u32(b, at)) << 32 | u32(b, at + 4);
}

struct Box {
    std::string type;
    std::size_t body = 0;
    std::size_t end = 0;
};

// The boxes of [begin, end); stops at one that does not fit.
inline std::vector<Box> boxes(const std::string& b, std::size_t begin, std::size_t end) {
    std::vector<Box> out;
    while (begin + 8 <= end) {
        std::uint64_t size = u32(b, begin);
        std::size_t header = 8;
        // A size of 1 means that a 64-bit size follows the type, and 0 that the box runs to the
        // end of its parent.
        if (size == 1 && begin + 16 <= end) {
            size = u64(b, begin + 8);
            header = 16;
        } else if (size == 0) {
            size = end - begin;
        }
        // Past this check size is at least the header's, so begin advances on each pass and the
        // loop ends. Comparing with end - begin, instead of adding to begin, keeps a huge 64-bit
        // size from wrapping.
        if (size < header || size > end - begin) {
            break;
        }
        out.push_back({b.substr(begin + 4, 4), begin + header, begin + size});
        begin += size;
    }
    return out;
}

inline const Box* find(const std::vector<Box>& list, const char* type) {
    for (const Box& box : list) {
        if (box.type == type) {
            return &box;
        }
    }
    return nullptr;
}

}  // namespace mp4_times_detail

inline std::optional<MovieTimes> readMovieTimes(const std::string& file) {
    using namespace mp4_times_detail;
    const std::vector<Box> top = boxes(file, 0, file.size());
    const Box* moov = nullptr;
    for (const Box& box : top) {
        if (box.type == "moov") {
            moov = &box;
        }
    }
    if (!moov) {
        return std::nullopt;
    }
    MovieTimes movie;
    const std::vector<Box> parts = boxes(file, moov->body, moov->end);
    const Box* mvhd = find(parts, "mvhd");
    if (!mvhd) {
        return std::nullopt;
    }
    // Version 1 has 64-bit creation and modification times, which moves the timescale from byte 12
    // to 20 and the duration from 16 to 24.
    const bool wideMovie = file[mvhd->body] == 1;
    movie.timescale = u32(file, mvhd->body + (wideMovie ? 20 : 12));
    movie.duration = wideMovie ? u64(file, mvhd->body + 24) : u32(file, mvhd->body + 16);
    for (const Box& trak : parts) {
        if (trak.type != "trak") {
            continue;
        }
        TrackTimes times;
        const std::vector<Box> inTrak = boxes(file, trak.body, trak.end);
        const Box* tkhd = find(inTrak, "tkhd");
        const Box* mdia = find(inTrak, "mdia");
        if (!tkhd || !mdia) {
            return std::nullopt;
        }
        const bool wideTrack = file[tkhd->body] == 1;
        times.duration = wideTrack ? u64(file, tkhd->body + 28) : u32(file, tkhd->body + 20);
        if (const Box* edts = find(inTrak, "edts")) {
            const std::vector<Box> lists = boxes(file, edts->body, edts->end);
            if (const Box* elst = find(lists, "elst")) {
                const bool wide = file[elst->body] == 1;
                const std::uint32_t count = u32(file, elst->body + 4);
                std::size_t at = elst->body + 8;
                // The second condition stops at the box's end when the count claims more entries
                // than the box holds.
                for (std::uint32_t i = 0; i < count && at + (wide ? 20 : 12) <= elst->end; ++i) {
                    Mp4Edit edit;
                    edit.duration = wide ? u64(file, at) : u32(file, at);
                    // A 32-bit media time is widened through int32_t, so 0xFFFFFFFF arrives as −1
                    // and not as 4,294,967,295.
                    edit.mediaTime = wide ? static_cast<std::int64_t>(u64(file, at + 8))
                                          : static_cast<std::int32_t>(u32(file, at + 4));
                    times.edits.push_back(edit);
                    at += wide ? 20 : 12;
                }
            }
        }
        const std::vector<Box> inMedia = boxes(file, mdia->body, mdia->end);
        const Box* mdhd = find(inMedia, "mdhd");
        const Box* hdlr = find(inMedia, "hdlr");
        const Box* minf = find(inMedia, "minf");
        if (!mdhd || !hdlr || !minf) {
            return std::nullopt;
        }
        const bool wideMedia = file[mdhd->body] == 1;
        times.timescale = u32(file, mdhd->body + (wideMedia ? 20 : 12));
        times.mediaDuration = wideMedia ? u64(file, mdhd->body + 24) : u32(file, mdhd->body + 16);
        times.handler = file.substr(hdlr->body + 8, 4);
        const std::vector<Box> inInformation = boxes(file, minf->body, minf->end);
        if (const Box* stbl = find(inInformation, "stbl")) {
            const std::vector<Box> tables = boxes(file, stbl->body, stbl->end);
            const Box* stts = find(tables, "stts");
            // The first entry has its sample count at byte 8 and the duration at byte 12. Without
            // entries, as in the "moov" of fragmentedHead, the duration stays 0.
            if (stts && u32(file, stts->body + 4) > 0) {
                times.firstSampleDuration = u32(file, stts->body + 12);
            }
        }
        movie.tracks.push_back(times);
    }
    return movie;
}

}  // namespace zelk::test
