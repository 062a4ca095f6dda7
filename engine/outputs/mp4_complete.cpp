/*
 * Rebuilds the index of a fragmented MP4 as one progressive "moov" and retires the fragment boxes,
 * without moving any media bytes. completeMp4 drives it: if the last "moov" is not progressive
 * yet, wholeFragments settles where the sound file ends, progressiveMoov builds the new index in a
 * BoxWriter, and hideFragments renames what that index replaces. The old "moov" is held as a byte
 * buffer, and each Part is a range in it that is copied, patched or replaced. The order matters:
 * the new index must be flushed before any box that belongs to the fragments is renamed.
 */
#include "engine/outputs/mp4_complete.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/outputs/mp4_index.h"

namespace zelk {

namespace {

// Above this, chunk offsets and edit lists switch to their 64-bit form, and durations in boxes
// with 32-bit fields are clamped to it.
constexpr std::uint32_t kMaxUint32 = std::numeric_limits<std::uint32_t>::max();

// Builds boxes into a buffer; sizes are patched when a box ends.
class BoxWriter {
public:
    // Writes a zero size and the type, and returns the box's position for end(). That is an offset
    // and not a pointer because later writes can reallocate the buffer. Exactly four bytes of type
    // are read.
    std::size_t begin(const char* type) {
        const std::size_t at = bytes_.size();
        u32(0);
        raw(type, 4);
        return at;
    }
    // A full box has one more word after its type: the version in the top 8 bits, the flags in the
    // lower 24. Version 1 with flags 0 gives 0x01000000.
    std::size_t beginFull(const char* type, std::uint8_t version, std::uint32_t flags) {
        const std::size_t at = begin(type);
        u32(static_cast<std::uint32_t>(version) << 24 | (flags & 0xFFFFFF));
        return at;
    }
    // The size counts from the box's first byte to the current end of the buffer, so inner boxes
    // must be ended before their parent, and nothing may be added to a box after it was ended.
    void end(std::size_t at) { put32(at, static_cast<std::uint32_t>(bytes_.size() - at)); }
    // MP4 numbers are big-endian; taking the bytes out by shifts gives that order on any host.
    void u32(std::uint32_t value) {
        const std::uint8_t b[4] = {
            static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
        raw(b, 4);
    }
    void u64(std::uint64_t value) {
        u32(static_cast<std::uint32_t>(value >> 32));
        u32(static_cast<std::uint32_t>(value));
    }
    // The bytes must come from outside this buffer: a vector may not insert a range of itself.
    void raw(const void* data, std::size_t size) {
        const auto* b = static_cast<const std::uint8_t*>(data);
        bytes_.insert(bytes_.end(), b, b + size);
    }
    // Overwrites four bytes that were written before. There is no bounds check, so the caller must
    // know that at + 3 exists.
    void put32(std::size_t at, std::uint32_t value) {
        bytes_[at] = static_cast<std::uint8_t>(value >> 24);
        bytes_[at + 1] = static_cast<std::uint8_t>(value >> 16);
        bytes_[at + 2] = static_cast<std::uint8_t>(value >> 8);
        bytes_[at + 3] = static_cast<std::uint8_t>(value);
    }
    void put64(std::size_t at, std::uint64_t value) {
        put32(at, static_cast<std::uint32_t>(value >> 32));
        put32(at + 4, static_cast<std::uint32_t>(value));
    }
    std::size_t size() const { return bytes_.size(); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// A box inside the old "moov", as bytes of the buffer.
struct Part {
    // Position of the first header byte. The size includes the header, so offset + size is where
    // the next sibling starts.
    std::size_t offset = 0;
    std::size_t size = 0;
    // 8, or 16 when the box stores its size in 64 bits.
    std::size_t header = 0;
    char type[4] = {};
    bool is(const char* code) const { return std::memcmp(type, code, 4) == 0; }
    std::size_t body() const { return offset + header; }
};

// Splits [begin, end) into sibling boxes without looking inside them. They must fill the range
// exactly: leftover bytes too few for a header, or a box reaching past end, make it fail, and out
// then holds the boxes before that point. An empty range succeeds with no parts.
bool parts(const std::vector<std::uint8_t>& bytes, std::size_t begin, std::size_t end,
           std::vector<Part>& out) {
    out.clear();
    for (std::size_t at = begin; at < end;) {
        if (end - at < 8) {
            return false;
        }
        Part part;
        part.offset = at;
        std::uint64_t size = readBe32(bytes.data() + at);
        part.header = 8;
        // Size 1 means that the real size is the 64-bit number after the type; size 0 means that
        // the box runs to the end of the range.
        if (size == 1) {
            if (end - at < 16) {
                return false;
            }
            size = readBe64(bytes.data() + at + 8);
            part.header = 16;
        } else if (size == 0) {
            size = end - at;
        }
        // A size below the header would put the next step inside this box's own header. Comparing
        // with end - at avoids the overflow that at + size could have.
        if (size < part.header || size > end - at) {
            return false;
        }
        part.size = static_cast<std::size_t>(size);
        std::memcpy(part.type, bytes.data() + at + 4, 4);
        out.push_back(part);
        at += part.size;
    }
    return true;
}

// In the track's timescale. Durations are summed in 64 bits because a long recording can exceed
// 32.
std::uint64_t mediaDuration(const Mp4Track& track) {
    std::uint64_t total = 0;
    for (const Mp4Sample& sample : track.samples) {
        total += sample.duration;
    }
    return total;
}

// Rounds down: 1024 at 48000 is 21.33 at 1000 and gives 21. The product is formed in floating
// point because time * to may not fit 64 bits. A zero source timescale gives 0 instead of a
// division by zero.
std::uint64_t toMovieTime(std::uint64_t time, std::uint32_t from, std::uint32_t to) {
    return from == 0 ? 0 : static_cast<std::uint64_t>(static_cast<long double>(time) * to / from);
}

// The same, rounded up: a shown stretch never ends before its last sample.
std::uint64_t toMovieTimeUp(std::uint64_t time, std::uint32_t from, std::uint32_t to) {
    if (from == 0) {
        return 0;
    }
    const long double exact = static_cast<long double>(time) * to / from;
    const auto whole = static_cast<std::uint64_t>(exact);
    // The cast drops the fraction, so a remainder shows as whole < exact: 1024 at 48000 gives 22
    // at 1000, while 48000 gives exactly 1000 and stays.
    return static_cast<long double>(whole) < exact ? whole + 1 : whole;
}

// The duration field of a full box whose duration follows version-sized
// creation and modification times (and, for tkhd, the track id and a
// reserved word): 32 or 64 bits by version.
void patchDuration(BoxWriter& out, std::size_t boxStart, std::size_t header, bool trackHeader,
                   std::uint64_t duration) {
    // The version is the first byte after the header, read from the copy in out, so the box must
    // be copied before it is patched.
    const std::uint8_t version = out.bytes()[boxStart + header];
    const std::size_t times = version == 1 ? 16 : 8;
    // With an 8-byte header and version 0, the field is at 8 + 4 + 8 + 8 = 28 in "tkhd" and at 8 +
    // 4 + 8 + 4 = 24 in "mvhd" and "mdhd", where just the timescale lies between. Version 1 adds 8
    // to both.
    const std::size_t at = boxStart + header + 4 + times + (trackHeader ? 8 : 4);
    if (version == 1) {
        // Callers patch right after copying, so the end of the buffer is the end of this box; a
        // box too short for the field is left as it is.
        if (at + 8 <= out.size()) {
            out.put64(at, duration);
        }
    } else if (at + 4 <= out.size()) {
        // A duration too long for the field becomes the largest value instead of wrapping to a
        // short one.
        out.put32(at, static_cast<std::uint32_t>(std::min<std::uint64_t>(duration, kMaxUint32)));
    }
}

void copyPart(BoxWriter& out, const std::vector<std::uint8_t>& bytes, const Part& part) {
    out.raw(bytes.data() + part.offset, part.size);
}

// Writes a complete "stbl" from the track's samples. Of the old tables just the sample description
// is kept, since the others do not cover the fragments' samples. The chunkStarts must ascend and
// be valid indexes into the samples.
void writeSampleTables(BoxWriter& out, const Mp4Track& track, const std::vector<std::uint8_t>& old,
                       const Part& stsd) {
    const std::size_t stbl = out.begin("stbl");
    copyPart(out, old, stsd);

    // Decode times: runs of equal durations.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
    for (const Mp4Sample& sample : track.samples) {
        // Just neighbours are merged, which keeps the decode order: durations 512, 512, 500 give
        // the runs (2, 512) and (1, 500).
        if (!runs.empty() && runs.back().second == sample.duration) {
            ++runs.back().first;
        } else {
            runs.emplace_back(1, sample.duration);
        }
    }
    std::size_t box = out.beginFull("stts", 0, 0);
    out.u32(static_cast<std::uint32_t>(runs.size()));
    for (const auto& [count, delta] : runs) {
        out.u32(count);
        out.u32(delta);
    }
    out.end(box);

    const bool composition =
        std::any_of(track.samples.begin(), track.samples.end(),
                    [](const Mp4Sample& sample) { return sample.compositionOffset != 0; });
    // Without this table readers show each sample at its decode time, so it is needed as soon as
    // one offset is not 0.
    if (composition) {
        const bool negative =
            std::any_of(track.samples.begin(), track.samples.end(),
                        [](const Mp4Sample& sample) { return sample.compositionOffset < 0; });
        std::vector<std::pair<std::uint32_t, std::int32_t>> offsets;
        for (const Mp4Sample& sample : track.samples) {
            if (!offsets.empty() && offsets.back().second == sample.compositionOffset) {
                ++offsets.back().first;
            } else {
                offsets.emplace_back(1, sample.compositionOffset);
            }
        }
        // Offsets are unsigned in version 0 and signed in version 1, so a single negative one
        // switches the whole table. The cast below keeps the bits: -512 is stored as 0xFFFFFE00.
        box = out.beginFull("ctts", negative ? 1 : 0, 0);
        out.u32(static_cast<std::uint32_t>(offsets.size()));
        for (const auto& [count, offset] : offsets) {
            out.u32(count);
            out.u32(static_cast<std::uint32_t>(offset));
        }
        out.end(box);
    }

    const bool allSync = std::all_of(track.samples.begin(), track.samples.end(),
                                     [](const Mp4Sample& sample) { return sample.sync; });
    // A missing "stss" means that every sample is a sync sample. If none is, the table is still
    // written, with zero entries, to say so.
    if (!allSync) {
        std::vector<std::uint32_t> sync;
        for (std::size_t i = 0; i < track.samples.size(); ++i) {
            if (track.samples[i].sync) {
                // Sample numbers in the file count from 1.
                sync.push_back(static_cast<std::uint32_t>(i + 1));
            }
        }
        box = out.beginFull("stss", 0, 0);
        out.u32(static_cast<std::uint32_t>(sync.size()));
        for (std::uint32_t number : sync) {
            out.u32(number);
        }
        out.end(box);
    }

    // Chunks: each run of a fragment is one; equal counts share an entry.
    std::vector<std::uint32_t> counts;
    // A chunk ends where the next one starts, and the last at the end of the samples: starts 0,
    // 30, 60 with 85 samples give the counts 30, 30, 25.
    for (std::size_t c = 0; c < track.chunkStarts.size(); ++c) {
        const std::size_t next =
            c + 1 < track.chunkStarts.size() ? track.chunkStarts[c + 1] : track.samples.size();
        counts.push_back(static_cast<std::uint32_t>(next - track.chunkStarts[c]));
    }
    box = out.beginFull("stsc", 0, 0);
    const std::size_t entries = out.size();
    // Holds the place of the entry count, which is patched in after the loop.
    out.u32(0);
    std::uint32_t entryCount = 0;
    for (std::size_t c = 0; c < counts.size(); ++c) {
        // An entry applies up to the first chunk of the next entry, so just changes are written:
        // counts 30, 30, 25 become (1, 30, 1) and (3, 25, 1). The last number selects the first
        // sample description.
        if (c == 0 || counts[c] != counts[c - 1]) {
            out.u32(static_cast<std::uint32_t>(c + 1));
            out.u32(counts[c]);
            out.u32(1);
            ++entryCount;
        }
    }
    out.put32(entries, entryCount);
    out.end(box);

    box = out.beginFull("stsz", 0, 0);
    // A common size of 0 tells readers that one size per sample follows.
    out.u32(0);
    out.u32(static_cast<std::uint32_t>(track.samples.size()));
    for (const Mp4Sample& sample : track.samples) {
        out.u32(sample.size);
    }
    out.end(box);

    // Just the chunk starts are stored, so they alone decide the width; readers find the other
    // samples of a chunk by adding up sizes.
    const bool wide =
        std::any_of(track.chunkStarts.begin(), track.chunkStarts.end(),
                    [&](std::uint32_t first) { return track.samples[first].offset > kMaxUint32; });
    box = out.beginFull(wide ? "co64" : "stco", 0, 0);
    out.u32(static_cast<std::uint32_t>(track.chunkStarts.size()));
    for (std::uint32_t first : track.chunkStarts) {
        if (wide) {
            out.u64(track.samples[first].offset);
        } else {
            out.u32(static_cast<std::uint32_t>(track.samples[first].offset));
        }
    }
    out.end(box);
    out.end(stbl);
}

// Where a track's media shows in the movie: after an empty stretch of
// delay (movie time), from mediaTime (track time) to the end of its samples,
// for shown (movie time). Writers hide an audio encoder's priming this way
// (the media starts at mediaTime), and a track whose first sample comes late
// starts after its delay.
struct TrackTiming {
    bool edits = false;  // the track gets an edit list
    std::uint64_t delay = 0;
    std::uint64_t mediaTime = 0;
    std::uint64_t shown = 0;
    // Both terms are in movie time. mediaTime is in track time and must not be added to them.
    std::uint64_t duration() const { return delay + shown; }
};

constexpr std::uint32_t kNormalRate = 0x00010000;  // 1.0 as 16.16

// The edit list of a fragmented file's first "moov" in the form its writer
// can give before any fragment is known: empty edits, then at most one edit
// of the media at the normal rate, whose duration is not yet known (0, or
// what the first fragment held). Anything else is not understood.
bool readStartEdits(const std::vector<std::uint8_t>& old, const Part& edts, std::uint64_t& delay,
                    std::uint64_t& mediaTime) {
    std::vector<Part> lists;
    // The box must hold exactly one "elst", with room for the version word and the entry count
    // that are read next.
    if (!parts(old, edts.body(), edts.offset + edts.size, lists) || lists.size() != 1 ||
        !lists[0].is("elst") || lists[0].size < lists[0].header + 8) {
        return false;
    }
    const std::uint8_t* body = old.data() + lists[0].body();
    const std::size_t bodySize = lists[0].size - lists[0].header;
    const std::uint8_t version = body[0];
    if (version > 1) {
        return false;
    }
    const std::uint64_t entries = readBe32(body + 4);
    // Duration and time take 8 bytes each in version 1 and 4 in version 0, followed by 4 bytes of
    // rate.
    const std::size_t entrySize = version == 1 ? 20 : 12;
    // Keeps the loop below inside the list, however large the stored count is.
    if (entries > (bodySize - 8) / entrySize) {
        return false;
    }
    delay = 0;
    mediaTime = 0;
    bool hasMedia = false;
    for (std::uint64_t e = 0; e < entries; ++e) {
        const std::uint8_t* entry = body + 8 + e * entrySize;
        const std::uint64_t duration = version == 1 ? readBe64(entry) : readBe32(entry);
        // The 32-bit time passes through int32_t so that 0xFFFFFFFF widens to -1, the mark of an
        // empty edit, and not to 4294967295.
        const std::int64_t time = version == 1 ? static_cast<std::int64_t>(readBe64(entry + 8))
                                               : static_cast<std::int32_t>(readBe32(entry + 4));
        const std::uint32_t rate = readBe32(entry + (version == 1 ? 16 : 8));
        // The media edit has to come last: an entry of either kind after it is rejected.
        if (hasMedia) {
            return false;
        }
        if (time == -1) {
            delay += duration;
        } else if (time >= 0 && rate == kNormalRate) {
            // The edit's own duration is ignored, because trackTiming works it out from the
            // samples.
            mediaTime = static_cast<std::uint64_t>(time);
            hasMedia = true;
        } else {
            return false;
        }
    }
    return true;
}

// The timing of a completed track. Its tables start at decode time 0, where
// the fragments started at the first one's decode time (startTime): the
// writer's edits move by that much.
std::optional<TrackTiming> trackTiming(const std::vector<std::uint8_t>& old,
                                       const std::vector<Part>& trakParts, const Mp4Track& track,
                                       std::uint32_t movieTimescale) {
    const std::uint64_t media = mediaDuration(track);
    TrackTiming timing;
    std::uint64_t delay = 0;
    std::uint64_t mediaTime = 0;
    const auto edts = std::find_if(trakParts.begin(), trakParts.end(),
                                   [](const Part& part) { return part.is("edts"); });
    if (edts != trakParts.end()) {
        // No timing makes planTrack fall back to keptTiming and writeTrack copy the old "edts".
        if (!readStartEdits(old, *edts, delay, mediaTime)) {
            return std::nullopt;
        }
        timing.edits = true;
    }
    // The edit starts at or after the first sample, so the part before it is skipped: startTime 0
    // and mediaTime 1024 leave 1024 units of the new tables unshown.
    if (mediaTime >= track.startTime) {
        timing.mediaTime = mediaTime - track.startTime;
        timing.delay = delay;
    } else {
        // The media starts later than the edit asks for, and the difference becomes waiting time:
        // startTime 24000 at 48000 with mediaTime 0 adds 500 at a movie timescale of 1000.
        timing.delay =
            delay + toMovieTime(track.startTime - mediaTime, track.timescale, movieTimescale);
    }
    // A track that had no edit list still gets one when its first sample comes late.
    timing.edits = timing.edits || timing.delay != 0 || timing.mediaTime != 0;
    // With 49024 units at 48000 and 1024 of them skipped, 48000 are shown, or 1000 at a movie
    // timescale of 1000. The test keeps the unsigned subtraction from wrapping when the skip
    // covers all the media.
    timing.shown = media > timing.mediaTime
                       ? toMovieTimeUp(media - timing.mediaTime, track.timescale, movieTimescale)
                       : 0;
    return timing;
}

// The timing of a track whose edit list is not understood: kept as it is,
// the track as long as its media from the first fragment's time.
TrackTiming keptTiming(const Mp4Track& track, std::uint32_t movieTimescale) {
    TrackTiming timing;
    timing.shown =
        toMovieTime(track.startTime + mediaDuration(track), track.timescale, movieTimescale);
    return timing;
}

// Writes at most one empty edit for the delay, then the media edit. The version applies to the
// whole list, so one value too large for 32 bits widens both entries.
void writeEdits(BoxWriter& out, const TrackTiming& timing) {
    // The media time is signed in the list, so its 32-bit limit is half that of the durations.
    const bool wide =
        timing.delay > kMaxUint32 || timing.shown > kMaxUint32 ||
        timing.mediaTime > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    const auto entry = [&](std::uint64_t duration, std::int64_t time) {
        if (wide) {
            out.u64(duration);
            out.u64(static_cast<std::uint64_t>(time));
        } else {
            out.u32(static_cast<std::uint32_t>(duration));
            out.u32(static_cast<std::uint32_t>(time));
        }
        out.u32(kNormalRate);
    };
    const std::size_t edts = out.begin("edts");
    const std::size_t elst = out.beginFull("elst", wide ? 1 : 0, 0);
    out.u32(timing.delay != 0 ? 2 : 1);
    if (timing.delay != 0) {
        entry(timing.delay, -1);  // nothing shown
    }
    entry(timing.shown, static_cast<std::int64_t>(timing.mediaTime));
    out.end(elst);
    out.end(edts);
}

// The track's boxes and its timing in the movie.
struct TrackPlan {
    std::vector<Part> parts;
    // Empty: the writer's edit list is kept as it is.
    std::optional<TrackTiming> timing;
    std::uint64_t duration = 0;  // movie time
};

// Works out the track's duration without writing, because the longest one must be known before
// "mvhd" is written. It fails when the "trak" does not split into whole boxes; an edit list that
// is not understood is no failure.
std::optional<TrackPlan> planTrack(const std::vector<std::uint8_t>& old, const Part& trak,
                                   const Mp4Track& track, std::uint32_t movieTimescale) {
    TrackPlan plan;
    if (!parts(old, trak.body(), trak.offset + trak.size, plan.parts)) {
        return std::nullopt;
    }
    plan.timing = trackTiming(old, plan.parts, track, movieTimescale);
    plan.duration = plan.timing ? plan.timing->duration() : keptTiming(track, movieTimescale).shown;
    return plan;
}

// Copies the children of the "trak" and opens just the path through "mdia" and "minf" to "stbl",
// whose parents need new sizes. On failure out holds unfinished boxes and must be dropped, as
// progressiveMoov does.
bool writeTrack(BoxWriter& out, const std::vector<std::uint8_t>& old, const TrackPlan& plan,
                const Mp4Track& track) {
    std::vector<Part> mdiaParts;
    std::vector<Part> minfParts;
    std::vector<Part> stblParts;
    const std::uint64_t media = mediaDuration(track);
    const std::size_t trakStart = out.begin("trak");
    for (const Part& part : plan.parts) {
        if (part.is("tkhd")) {
            const std::size_t at = out.size();
            copyPart(out, old, part);
            patchDuration(out, at, part.header, true, plan.duration);
            if (plan.timing && plan.timing->edits) {
                writeEdits(out, *plan.timing);
            }
        } else if (part.is("edts") && plan.timing) {
            // Written anew after the track header.
        } else if (part.is("mdia")) {
            if (!parts(old, part.body(), part.offset + part.size, mdiaParts)) {
                return false;
            }
            const std::size_t mdia = out.begin("mdia");
            for (const Part& inner : mdiaParts) {
                if (inner.is("mdhd")) {
                    const std::size_t at = out.size();
                    copyPart(out, old, inner);
                    // This header counts in the track's timescale, so it gets the sum of the
                    // sample durations and not plan.duration.
                    patchDuration(out, at, inner.header, false, media);
                } else if (inner.is("minf")) {
                    if (!parts(old, inner.body(), inner.offset + inner.size, minfParts)) {
                        return false;
                    }
                    const std::size_t minf = out.begin("minf");
                    for (const Part& information : minfParts) {
                        if (!information.is("stbl")) {
                            copyPart(out, old, information);
                            continue;
                        }
                        if (!parts(old, information.body(), information.offset + information.size,
                                   stblParts)) {
                            return false;
                        }
                        const auto stsd =
                            std::find_if(stblParts.begin(), stblParts.end(),
                                         [](const Part& table) { return table.is("stsd"); });
                        if (stsd == stblParts.end()) {
                            return false;
                        }
                        writeSampleTables(out, track, old, *stsd);
                    }
                    out.end(minf);
                } else {
                    copyPart(out, old, inner);
                }
            }
            out.end(mdia);
        } else {
            copyPart(out, old, part);
        }
    }
    out.end(trakStart);
    return true;
}

// The progressive "moov" for a fragmented file's index: the first "moov"
// with the tables filled in, the durations set and "mvex" left out.
std::optional<std::vector<std::uint8_t>> progressiveMoov(CheckedFile& file, const Mp4Index& index) {
    std::vector<std::uint8_t> old(static_cast<std::size_t>(index.moov.size));
    if (!file.readAt(index.moov.offset, old.data(), old.size())) {
        return std::nullopt;
    }
    std::vector<Part> top;
    if (!parts(old, static_cast<std::size_t>(index.moov.header), old.size(), top)) {
        return std::nullopt;
    }
    // The tracks first: the movie lasts as long as its longest track.
    std::vector<TrackPlan> plans;
    std::uint64_t movieDuration = 0;
    for (const Part& part : top) {
        if (!part.is("trak")) {
            continue;
        }
        // The nth "trak" belongs to index.tracks[n]: readMp4Index walks the same box in the same
        // order and either adds a track for each "trak" or fails.
        if (plans.size() >= index.tracks.size()) {
            return std::nullopt;
        }
        std::optional<TrackPlan> plan =
            planTrack(old, part, index.tracks[plans.size()], index.movieTimescale);
        if (!plan) {
            return std::nullopt;
        }
        movieDuration = std::max(movieDuration, plan->duration);
        plans.push_back(std::move(*plan));
    }
    BoxWriter out;
    const std::size_t moov = out.begin("moov");
    std::size_t trackNumber = 0;
    for (const Part& part : top) {
        if (part.is("mvhd")) {
            const std::size_t at = out.size();
            copyPart(out, old, part);
            patchDuration(out, at, part.header, false, movieDuration);
        } else if (part.is("trak")) {
            if (!writeTrack(out, old, plans[trackNumber], index.tracks[trackNumber])) {
                return std::nullopt;
            }
            ++trackNumber;
        } else if (!part.is("mvex")) {
            // Dropping "mvex" is what makes readMp4Index take the result as progressive. Boxes not
            // handled here are carried over unchanged.
            copyPart(out, old, part);
        }
    }
    out.end(moov);
    return out.bytes();
}

// The type sits at byte 4 in both header forms. The size is not touched, so later boxes and the
// media offsets stay where they are.
bool setType(CheckedFile& file, const Mp4Box& box, const char* type) {
    return file.writeAt(box.offset + 4, type, 4);
}

bool isFragmentPointer(const Mp4Box& box) {
    return box.is("moof") || box.is("mfra") || box.is("sidx");
}

// Step 3: the fragments' boxes and every "moov" before the last become "free".
bool hideFragments(CheckedFile& file, const std::vector<Mp4Box>& boxes, const Mp4Box& lastMoov) {
    // The types in the list are not updated along with the file. If this is interrupted, the last
    // "moov" is still progressive, and the next completeMp4 finds the boxes that remain and calls
    // this again.
    for (const Mp4Box& box : boxes) {
        if (isFragmentPointer(box) && !setType(file, box, "free")) {
            return false;
        }
    }
    for (const Mp4Box& box : boxes) {
        if (box.is("moov") && box.offset < lastMoov.offset && !setType(file, box, "free")) {
            return false;
        }
    }
    return file.flush();
}

// A fragment written under a "free" box: its body starts with "mfhd".
bool isHiddenFragment(CheckedFile& file, const Mp4Box& box) {
    std::uint8_t head[8];
    // An "mfhd" takes 16 bytes, so a shorter body cannot hold one, and its type follows its size
    // at byte 4. The file is read just for "free" boxes that are large enough.
    return box.is("free") && box.bodySize() >= 16 &&
           file.readAt(box.bodyOffset(), head, sizeof(head)) &&
           std::memcmp(head + 4, "mfhd", 4) == 0;
}

// The pointer leads into boxes and is valid until that vector changes; null when no box has the
// type.
const Mp4Box* lastOf(const std::vector<Mp4Box>& boxes, const char* type) {
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
        if (it->is(type)) {
            return &*it;
        }
    }
    return nullptr;
}

// Step 1: whole fragments only, up to the longest prefix whose index is sound.
std::optional<Mp4Index> wholeFragments(CheckedFile& file, std::uint64_t& size) {
    // On entry size is the file's length; after a cut it is the new length, which is where
    // completeMp4 appends.
    Mp4TopLevel top = readTopLevel(file, size);
    for (Mp4Box& box : top.boxes) {
        if (isHiddenFragment(file, box)) {
            if (!setType(file, box, "moof")) {
                return std::nullopt;
            }
            // The list must follow the file, or readMp4Index would still pass over this box.
            std::memcpy(box.type.data(), "moof", 4);
        }
    }
    std::vector<Mp4Box> kept = top.boxes;
    std::uint64_t end = top.wholeEnd;
    // A cut at the start of a fragment leaves the fragments before it. Only a
    // few are tried: what a crash cuts short is the last one or two.
    for (int tries = 0; tries < 8; ++tries) {
        // Sample ranges are checked against end, so a fragment whose media was cut short fails
        // here even when its "moof" is whole.
        std::optional<Mp4Index> index = readMp4Index(file, end, kept);
        if (index && index->layout == Mp4Layout::Fragmented) {
            // The file is cut just once a sound index is found for this end; a failed try leaves
            // its length alone.
            if (end != size) {
                if (!file.truncate(end) || !file.flush()) {
                    return std::nullopt;
                }
                size = end;
            }
            return index;
        }
        const auto lastFragment = std::find_if(kept.rbegin(), kept.rend(),
                                               [](const Mp4Box& box) { return box.is("moof"); });
        if (lastFragment == kept.rend()) {
            return std::nullopt;
        }
        end = lastFragment->offset;
        // std::next(lastFragment).base() is the forward iterator to that same "moof", so it goes
        // too, together with everything behind it. The list then matches end.
        kept.erase(std::next(lastFragment).base(), kept.end());
    }
    return std::nullopt;
}

}  // namespace

Mp4Completion completeMp4(CheckedFile& file) {
    std::uint64_t size = 0;
    if (!file.size(size)) {
        return Mp4Completion::Unsound;
    }
    Mp4TopLevel top = readTopLevel(file, size);
    const Mp4Box* lastMoov = lastOf(top.boxes, "moov");
    if (!lastMoov) {
        return Mp4Completion::Unsound;
    }
    // The last "moov" is progressive: the file is finished, or was between
    // steps 2 and 3.
    {
        std::vector<Mp4Box> upToLast(top.boxes.begin(),
                                     top.boxes.begin() + (lastMoov - top.boxes.data()) + 1);
        // readMp4Index takes the first "moov" in its list, so it gets a list with just the last
        // one. A fragmented "moov" has no samples without its fragments and gives no index here,
        // which leads on to wholeFragments.
        std::vector<Mp4Box> fromLast(upToLast.end() - 1, upToLast.end());
        const std::optional<Mp4Index> index = readMp4Index(file, size, fromLast);
        if (index && index->layout == Mp4Layout::Progressive) {
            // Nothing is ever written after the complete index: a tail that
            // is not whole boxes is damage, not a step of ours to finish.
            if (top.wholeEnd != size) {
                return Mp4Completion::Unsound;
            }
            // Fragment boxes or an earlier "moov" beside a progressive last one mean that the
            // renaming has not finished.
            const bool pending =
                std::any_of(top.boxes.begin(), top.boxes.end(), [&](const Mp4Box& box) {
                    return isFragmentPointer(box) ||
                           (box.is("moov") && box.offset < lastMoov->offset);
                });
            if (pending && !hideFragments(file, top.boxes, *lastMoov)) {
                return Mp4Completion::Unsound;
            }
            return Mp4Completion::Progressive;
        }
    }
    std::optional<Mp4Index> index = wholeFragments(file, size);
    if (!index) {
        return Mp4Completion::Unsound;
    }
    const std::optional<std::vector<std::uint8_t>> moov = progressiveMoov(file, *index);
    if (!moov) {
        return Mp4Completion::Fragmented;
    }
    // Step 2. A failed append (a full disk) is cut off again.
    if (!file.writeAt(size, moov->data(), moov->size()) || !file.flush()) {
        file.truncate(size);
        file.flush();
        return Mp4Completion::Fragmented;
    }
    // Read again so that the list contains the new "moov". This replaces the boxes that lastMoov
    // points into, so lastMoov must not be used from here on.
    top = readTopLevel(file, size + moov->size());
    const Mp4Box* appended = lastOf(top.boxes, "moov");
    // Nothing is renamed unless the new "moov" shows up as a top-level box exactly where it was
    // written. A last box of size 0 runs to the end of the file and would take in the appended
    // bytes.
    if (!appended || appended->offset != size || !hideFragments(file, top.boxes, *appended)) {
        return Mp4Completion::Unsound;
    }
    return Mp4Completion::Progressive;
}

}  // namespace zelk
