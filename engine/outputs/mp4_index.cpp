/*
 * Parses an MP4's boxes into an Mp4Index that gives each track its samples with offset, size,
 * duration and sync state, whether they come from a progressive "moov" or from fragments.
 * readTopLevel lists the outer boxes; readMp4Index loads the "moov" and each "moof" after it into
 * memory and hands them to the readers as a Span. Span's reads do not check bounds, so the readers
 * compare body sizes first. Tracks and their "trex" defaults must be read before the fragments,
 * which look up a track by id and extend it. A fragment that fails makes the whole index fail.
 */
#include "engine/outputs/mp4_index.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace zelk {

namespace {

// At this many boxes readTopLevel stops, and wholeEnd is then the end of the last box it listed.
constexpr int kMaxTopLevelBoxes = 1 << 20;
// Unlike the top-level limit, reaching this one with bytes left is an error.
constexpr int kMaxChildren = 4096;
constexpr int kMaxTracks = 16;
// A fragment's index: one second of samples takes a few hundred bytes.
constexpr std::uint64_t kMaxFragmentIndexBytes = 16ull * 1024 * 1024;
// More samples than a day of recording at 60 frames and 48 kHz AAC.
constexpr std::uint64_t kMaxSamples = 20'000'000;

// Flags of "tfhd". The first five each announce an optional field after the track id, stored in
// the order of their bits; kTfhdBaseIsMoof announces none.
constexpr std::uint32_t kTfhdBaseOffset = 0x1;
constexpr std::uint32_t kTfhdDescription = 0x2;
constexpr std::uint32_t kTfhdDuration = 0x8;
constexpr std::uint32_t kTfhdSize = 0x10;
constexpr std::uint32_t kTfhdFlags = 0x20;
constexpr std::uint32_t kTfhdBaseIsMoof = 0x20000;
// Flags of "trun". The first two announce fields that occur once before the samples, the other
// four a field in every sample record.
constexpr std::uint32_t kTrunDataOffset = 0x1;
constexpr std::uint32_t kTrunFirstFlags = 0x4;
constexpr std::uint32_t kTrunDuration = 0x100;
constexpr std::uint32_t kTrunSize = 0x200;
constexpr std::uint32_t kTrunFlags = 0x400;
constexpr std::uint32_t kTrunComposition = 0x800;
// A bit of the sample flags that is set when the sample is not a sync sample.
constexpr std::uint32_t kSampleNonSync = 0x10000;

// Boxes inside a buffer read from the file: a bounded walk over [at, end).
class Span {
public:
    // Keeps a pointer and owns nothing: the buffer must outlive the Span and must not be resized
    // meanwhile.
    Span(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // Written as a subtraction after the first test so that at + count cannot overflow.
    bool has(std::size_t at, std::size_t count) const { return at <= size_ && count <= size_ - at; }
    // This and the reads below do not check bounds; callers first compare a box's body size with
    // the fields they want.
    std::uint8_t u8(std::size_t at) const { return data_[at]; }
    std::uint32_t u32(std::size_t at) const { return readBe32(data_ + at); }
    std::uint64_t u64(std::size_t at) const { return readBe64(data_ + at); }
    const std::uint8_t* at(std::size_t offset) const { return data_ + offset; }
    std::size_t size() const { return size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

struct Child {
    std::size_t offset = 0;  // of the box within the span
    std::size_t size = 0;
    // Counted from the start of the span like offset, so field positions are body plus a constant.
    // It is offset + 8, or offset + 16 for a box with a 64-bit size.
    std::size_t body = 0;  // offset of the body
    char type[4] = {};
    bool is(const char* code) const { return std::memcmp(type, code, 4) == 0; }
    std::size_t bodySize() const { return offset + size - body; }
};

// The children of the body [begin, end); false when one does not fit.
bool children(const Span& span, std::size_t begin, std::size_t end, std::vector<Child>& out) {
    out.clear();
    std::size_t at = begin;
    while (at < end) {
        if (end - at < 8 || out.size() == kMaxChildren) {
            return false;
        }
        Child child;
        child.offset = at;
        std::uint64_t size = span.u32(at);
        std::size_t header = 8;
        // Size 1 puts the real size in the 64 bits after the type; size 0 stretches the box to the
        // end of its parent.
        if (size == 1) {
            if (end - at < 16) {
                return false;
            }
            size = span.u64(at + 8);
            header = 16;
        } else if (size == 0) {
            size = end - at;
        }
        // Rejecting sizes below the header also makes each step advance by at least 8, so the walk
        // ends.
        if (size < header || size > end - at) {
            return false;
        }
        std::memcpy(child.type, span.at(at + 4), 4);
        child.size = static_cast<std::size_t>(size);
        child.body = at + header;
        out.push_back(child);
        at += child.size;
    }
    return true;
}

// Returns the first match when a type occurs more than once, and null when it is missing. The
// pointer leads into the list.
const Child* find(const std::vector<Child>& list, const char* type) {
    for (const Child& child : list) {
        if (child.is(type)) {
            return &child;
        }
    }
    return nullptr;
}

// Reads one box header from the file. The remaining count is the distance from offset to the end
// of the file, and a box reaching past it fails. On failure the box may be partly filled and must
// not be used.
bool readBox(ByteSource& source, std::uint64_t offset, std::uint64_t remaining, Mp4Box& box) {
    std::uint8_t header[16];
    if (remaining < 8 || !source.readAt(offset, header, 8)) {
        return false;
    }
    box.offset = offset;
    box.size = readBe32(header);
    box.header = 8;
    if (box.size == 1) {
        // The second half of the header is read just for 64-bit sizes, so a plain 8-byte box at
        // the very end of the file still works.
        if (remaining < 16 || !source.readAt(offset + 8, header + 8, 8)) {
            return false;
        }
        box.size = readBe64(header + 8);
        box.header = 16;
    } else if (box.size == 0) {
        box.size = remaining;
    }
    std::memcpy(box.type.data(), header + 4, 4);
    return box.size >= box.header && box.size <= remaining;
}

// Loads a box with its header, so positions in the buffer equal positions in the box. The limit is
// tested before the resize, so a damaged size cannot cause a huge allocation.
bool readWhole(ByteSource& source, const Mp4Box& box, std::uint64_t limit,
               std::vector<std::uint8_t>& bytes) {
    if (box.size > limit) {
        return false;
    }
    bytes.resize(static_cast<std::size_t>(box.size));
    return source.readAt(box.offset, bytes.data(), bytes.size());
}

// A full box's version and flags.
bool fullBox(const Span& span, const Child& box, std::uint8_t& version, std::uint32_t& flags) {
    if (box.bodySize() < 4) {
        return false;
    }
    version = span.u8(box.body);
    flags = span.u32(box.body) & 0xFFFFFF;
    return true;
}

// Sample tables of one progressive track.
bool readSampleTables(const Span& span, const Child& stbl, std::uint64_t fileSize,
                      Mp4Track& track) {
    std::vector<Child> boxes;
    if (!children(span, stbl.body, stbl.offset + stbl.size, boxes)) {
        return false;
    }
    const Child* stsd = find(boxes, "stsd");
    const Child* stsz = find(boxes, "stsz");
    const Child* stts = find(boxes, "stts");
    const Child* stsc = find(boxes, "stsc");
    const Child* stco = find(boxes, "stco");
    const Child* co64 = find(boxes, "co64");
    const Child* stss = find(boxes, "stss");
    const Child* ctts = find(boxes, "ctts");
    if (!stsd || !stsz || !stts || !stsc || (!stco && !co64)) {
        return false;
    }
    // A description table without entries says nothing about how to decode the samples.
    if (stsd->bodySize() < 8 || span.u32(stsd->body + 4) == 0) {
        return false;
    }
    // Sample sizes.
    if (stsz->bodySize() < 12) {
        return false;
    }
    const std::uint32_t fixedSize = span.u32(stsz->body + 4);
    const std::uint64_t count = span.u32(stsz->body + 8);
    if (count == 0) {
        // A track without samples (a sound track that never got any).
        return true;
    }
    // A common size other than 0 applies to every sample and has no list behind it, so the length
    // is checked just for the other case. The count is 64-bit, so 4 * count does not overflow.
    if (count > kMaxSamples || (fixedSize == 0 && stsz->bodySize() < 12 + 4 * count)) {
        return false;
    }
    track.samples.assign(static_cast<std::size_t>(count), Mp4Sample{});
    for (std::size_t i = 0; i < count; ++i) {
        track.samples[i].size = fixedSize != 0 ? fixedSize : span.u32(stsz->body + 12 + 4 * i);
    }
    // Durations: the runs must cover exactly the samples.
    if (stts->bodySize() < 8) {
        return false;
    }
    const std::uint64_t runs = span.u32(stts->body + 4);
    if (stts->bodySize() < 8 + 8 * runs) {
        return false;
    }
    // The runs (2, 512) and (1, 500) give samples 0 and 1 the duration 512 and sample 2 the
    // duration 500. Each run is compared with the samples that are left before anything is
    // written.
    std::uint64_t next = 0;
    for (std::uint64_t r = 0; r < runs; ++r) {
        const std::uint64_t runCount = span.u32(stts->body + 8 + 8 * r);
        const std::uint32_t delta = span.u32(stts->body + 12 + 8 * r);
        if (runCount > count - next) {
            return false;
        }
        for (std::uint64_t i = 0; i < runCount; ++i) {
            track.samples[next++].duration = delta;
        }
    }
    if (next != count) {
        return false;
    }
    if (ctts) {
        std::uint8_t version = 0;
        std::uint32_t flags = 0;
        if (!fullBox(span, *ctts, version, flags) || ctts->bodySize() < 8) {
            return false;
        }
        const std::uint64_t entries = span.u32(ctts->body + 4);
        if (ctts->bodySize() < 8 + 8 * entries) {
            return false;
        }
        std::uint64_t sample = 0;
        // Less strict than the durations: entries beyond the last sample are ignored, and samples
        // the table does not reach keep the offset they started with.
        for (std::uint64_t e = 0; e < entries && sample < count; ++e) {
            const std::uint64_t runCount = span.u32(ctts->body + 8 + 8 * e);
            // Read as signed in either version.
            const auto offset = static_cast<std::int32_t>(span.u32(ctts->body + 12 + 8 * e));
            for (std::uint64_t i = 0; i < runCount && sample < count; ++i) {
                track.samples[sample++].compositionOffset = offset;
            }
        }
    }
    if (stss) {
        if (stss->bodySize() < 8) {
            return false;
        }
        const std::uint64_t entries = span.u32(stss->body + 4);
        if (stss->bodySize() < 8 + 4 * entries) {
            return false;
        }
        // When the table exists, a sample is a sync sample just if it is listed, so all are
        // cleared first. Without the table this step does not run and the samples keep their
        // initial state.
        for (Mp4Sample& sample : track.samples) {
            sample.sync = false;
        }
        for (std::uint64_t e = 0; e < entries; ++e) {
            const std::uint32_t number = span.u32(stss->body + 8 + 4 * e);
            // Numbers count from 1, so 0 would index before the first sample.
            if (number == 0 || number > count) {
                return false;
            }
            track.samples[number - 1].sync = true;
        }
    }
    // Chunk offsets.
    const Child& offsets = stco ? *stco : *co64;
    const std::size_t width = stco ? 4 : 8;
    if (offsets.bodySize() < 8) {
        return false;
    }
    const std::uint64_t chunks = span.u32(offsets.body + 4);
    // Each chunk holds at least one sample, so there cannot be more chunks than samples.
    if (chunks == 0 || chunks > count || offsets.bodySize() < 8 + width * chunks) {
        return false;
    }
    // Samples per chunk: first chunks ascending from 1, counts above 0.
    if (stsc->bodySize() < 8) {
        return false;
    }
    const std::uint64_t entries = span.u32(stsc->body + 4);
    // The first entry must begin at chunk 1, or the chunks before it would have no sample count.
    if (entries == 0 || stsc->bodySize() < 8 + 12 * entries || span.u32(stsc->body + 8) != 1) {
        return false;
    }
    std::uint64_t sample = 0;
    for (std::uint64_t e = 0; e < entries; ++e) {
        const std::size_t entry = stsc->body + 8 + 12 * e;
        const std::uint64_t first = span.u32(entry);
        const std::uint64_t perChunk = span.u32(entry + 4);
        // An entry runs up to the chunk before the next entry's first, the last one to the final
        // chunk. With 3 chunks, (1, 30) and (3, 25) give chunks 1 and 2 30 samples each and chunk
        // 3 25. A next first of 0 wraps to a huge value in the subtraction and is rejected below.
        const std::uint64_t last =
            e + 1 < entries ? static_cast<std::uint64_t>(span.u32(entry + 12)) - 1 : chunks;
        if (first == 0 || first > chunks || last < first || last > chunks || perChunk == 0) {
            return false;
        }
        for (std::uint64_t chunk = first; chunk <= last; ++chunk) {
            const std::size_t at = offsets.body + 8 + width * (chunk - 1);
            std::uint64_t position = width == 4 ? span.u32(at) : span.u64(at);
            // Tested before the inner loop, which writes to track.samples without further checks.
            if (perChunk > count - sample) {
                return false;
            }
            // For the example above this collects the starts 0, 30 and 60.
            track.chunkStarts.push_back(static_cast<std::uint32_t>(sample));
            for (std::uint64_t i = 0; i < perChunk; ++i) {
                Mp4Sample& s = track.samples[sample++];
                // The first test keeps fileSize - position from wrapping. A sample may end exactly
                // at the end of the file.
                if (position > fileSize || s.size > fileSize - position) {
                    return false;
                }
                s.offset = position;
                position += s.size;
            }
        }
    }
    // Chunks that together hold fewer samples than "stsz" counts would leave some without an
    // offset.
    return sample == count;
}

// The handler code follows the version word and one more 32-bit field, at byte 8 of the body.
bool readHandler(const Span& span, const std::vector<Child>& mdia, Mp4Track& track) {
    const Child* hdlr = find(mdia, "hdlr");
    if (!hdlr || hdlr->bodySize() < 12) {
        return false;
    }
    std::memcpy(track.handler.data(), span.at(hdlr->body + 8), 4);
    return true;
}

// Reads a track's id, timescale and handler, then its samples if the file is progressive. For a
// fragmented file the sample list stays empty for readFragment to fill.
bool readTrack(const Span& span, const Child& trak, bool fragmented, std::uint64_t fileSize,
               Mp4Track& track) {
    std::vector<Child> boxes;
    if (!children(span, trak.body, trak.offset + trak.size, boxes)) {
        return false;
    }
    const Child* tkhd = find(boxes, "tkhd");
    const Child* mdia = find(boxes, "mdia");
    if (!tkhd || !mdia) {
        return false;
    }
    std::uint8_t version = 0;
    std::uint32_t flags = 0;
    // The times before the id take 8 bytes each in version 1 and 4 in version 0, which puts the id
    // at 4 + 16 = 20 or 4 + 8 = 12.
    if (!fullBox(span, *tkhd, version, flags) || tkhd->bodySize() < (version == 1 ? 24u : 16u)) {
        return false;
    }
    track.id = span.u32(tkhd->body + (version == 1 ? 20 : 12));
    std::vector<Child> media;
    if (!children(span, mdia->body, mdia->offset + mdia->size, media)) {
        return false;
    }
    const Child* mdhd = find(media, "mdhd");
    const Child* minf = find(media, "minf");
    // The order counts: fullBox replaces the version read from "tkhd" with that of "mdhd" before
    // the size test uses it.
    if (!mdhd || !minf || !fullBox(span, *mdhd, version, flags) ||
        mdhd->bodySize() < (version == 1 ? 24u : 16u) || !readHandler(span, media, track)) {
        return false;
    }
    track.timescale = span.u32(mdhd->body + (version == 1 ? 20 : 12));
    // A timescale of 0 would make time conversions meaningless.
    if (track.timescale == 0 || track.id == 0) {
        return false;
    }
    std::vector<Child> information;
    if (!children(span, minf->body, minf->offset + minf->size, information)) {
        return false;
    }
    const Child* stbl = find(information, "stbl");
    if (!stbl) {
        return false;
    }
    if (fragmented) {
        // The samples come with the fragments; the description must be there.
        std::vector<Child> tables;
        if (!children(span, stbl->body, stbl->offset + stbl->size, tables)) {
            return false;
        }
        const Child* stsd = find(tables, "stsd");
        return stsd && stsd->bodySize() >= 8 && span.u32(stsd->body + 4) != 0;
    }
    return readSampleTables(span, *stbl, fileSize, track);
}

// The pointer leads into index.tracks and is valid until a track is added, so it is used once all
// tracks are there.
Mp4Track* trackById(Mp4Index& index, std::uint32_t id) {
    for (Mp4Track& track : index.tracks) {
        if (track.id == id) {
            return &track;
        }
    }
    return nullptr;
}

// Stores the defaults that a fragment falls back to when neither its "tfhd" nor its "trun" gives a
// value. An entry for an unknown track id is skipped.
bool readTrex(const Span& span, const Child& mvex, Mp4Index& index) {
    std::vector<Child> boxes;
    if (!children(span, mvex.body, mvex.offset + mvex.size, boxes)) {
        return false;
    }
    for (const Child& box : boxes) {
        if (!box.is("trex")) {
            continue;
        }
        if (box.bodySize() < 24) {
            return false;
        }
        if (Mp4Track* track = trackById(index, span.u32(box.body + 4))) {
            track->defaultDuration = span.u32(box.body + 12);
            track->defaultSize = span.u32(box.body + 16);
            track->defaultFlags = span.u32(box.body + 20);
        }
    }
    return true;
}

// The samples of one "moof" appended to their tracks; every byte they name
// must lie in the file.
bool readFragment(const Span& span, std::uint64_t moofOffset, std::uint64_t fileSize,
                  Mp4Index& index) {
    // Two lists, because parts is refilled for each "traf" while the loop still walks boxes.
    std::vector<Child> boxes;
    std::vector<Child> parts;
    if (!children(span, 8, span.size(), boxes)) {
        return false;
    }
    std::uint64_t previousEnd = moofOffset;
    bool firstTraf = true;
    for (const Child& traf : boxes) {
        if (!traf.is("traf")) {
            continue;
        }
        if (!children(span, traf.body, traf.offset + traf.size, parts)) {
            return false;
        }
        const Child* tfhd = find(parts, "tfhd");
        std::uint8_t version = 0;
        std::uint32_t flags = 0;
        if (!tfhd || !fullBox(span, *tfhd, version, flags) || tfhd->bodySize() < 8) {
            return false;
        }
        // A fragment for a track that the "moov" does not declare fails the whole index.
        Mp4Track* track = trackById(index, span.u32(tfhd->body + 4));
        if (!track) {
            return false;
        }
        std::size_t at = tfhd->body + 8;
        // Returns an optional field and steps past it, or the fallback if its flag is not set. It
        // must be called in the order in which the fields are stored. A field that does not fit
        // still moves at forward, which the check after the last call detects.
        const auto field32 = [&](std::uint32_t flag, std::uint32_t fallback) {
            if (!(flags & flag)) {
                return fallback;
            }
            const std::uint32_t value =
                span.has(at, 4) && at + 4 <= tfhd->offset + tfhd->size ? span.u32(at) : fallback;
            at += 4;
            return value;
        };
        std::uint64_t base = 0;
        // The base for data offsets is, by preference, an explicit file position, the start of the
        // "moof", or, for a later "traf" without either flag, the end of the previous one's data.
        if (flags & kTfhdBaseOffset) {
            if (tfhd->offset + tfhd->size < at + 8) {
                return false;
            }
            base = span.u64(at);
            at += 8;
        } else if ((flags & kTfhdBaseIsMoof) || firstTraf) {
            base = moofOffset;
        } else {
            base = previousEnd;
        }
        // The value is not needed, but the call is: it steps over the field so that the next ones
        // are read from the right place.
        field32(kTfhdDescription, 1);
        const std::uint32_t defaultDuration = field32(kTfhdDuration, track->defaultDuration);
        const std::uint32_t defaultSize = field32(kTfhdSize, track->defaultSize);
        const std::uint32_t defaultFlags = field32(kTfhdFlags, track->defaultFlags);
        if (at > tfhd->offset + tfhd->size) {
            return false;
        }
        firstTraf = false;

        // From here on version and flags are reused for other boxes. The lambda above sees flags
        // by reference, so it must not be called any more.
        if (const Child* tfdt = find(parts, "tfdt")) {
            if (!fullBox(span, *tfdt, version, flags) ||
                tfdt->bodySize() < (version == 1 ? 12u : 8u)) {
                return false;
            }
            const std::uint64_t time =
                version == 1 ? span.u64(tfdt->body + 4) : span.u32(tfdt->body + 4);
            // Until a sample has arrived, the time sets where the track starts; an earlier
            // fragment without samples is overruled.
            if (track->samples.empty()) {
                track->startTime = time;
            } else {
                // A gap in the timeline: the sample before it lasts until the
                // fragment's time.
                std::uint64_t end = track->startTime;
                for (const Mp4Sample& sample : track->samples) {
                    end += sample.duration;
                }
                // With samples ending at 3000 and a fragment time of 3500, the last duration grows
                // by 500. A time before the end changes nothing, and neither does a gap that would
                // push the 32-bit duration over its maximum.
                if (time > end && time - end <= std::numeric_limits<std::uint32_t>::max() -
                                                    track->samples.back().duration) {
                    track->samples.back().duration += static_cast<std::uint32_t>(time - end);
                }
            }
        }

        // Carries on from one "trun" to the next, so a run without a data offset starts where the
        // previous one ended.
        std::uint64_t data = base;
        for (const Child& trun : parts) {
            if (!trun.is("trun")) {
                continue;
            }
            if (!fullBox(span, trun, version, flags) || trun.bodySize() < 8) {
                return false;
            }
            const std::uint64_t count = span.u32(trun.body + 4);
            std::size_t field = trun.body + 8;
            const std::size_t end = trun.offset + trun.size;
            if (flags & kTrunDataOffset) {
                if (end < field + 4) {
                    return false;
                }
                const auto offset = static_cast<std::int32_t>(span.u32(field));
                field += 4;
                // A negative offset may not reach before the start of the file.
                if (offset < 0 &&
                    static_cast<std::uint64_t>(-static_cast<std::int64_t>(offset)) > base) {
                    return false;
                }
                // Counted from base, not from the end of the previous run.
                data = base + static_cast<std::int64_t>(offset);
            }
            std::uint32_t firstFlags = defaultFlags;
            const bool hasFirstFlags = flags & kTrunFirstFlags;
            if (hasFirstFlags) {
                if (end < field + 4) {
                    return false;
                }
                firstFlags = span.u32(field);
                field += 4;
            }
            // Bytes per sample record: with duration and size flagged it is 8, so 24 bytes left
            // allow up to 3 samples.
            const std::size_t perSample =
                4 * (((flags & kTrunDuration) ? 1 : 0) + ((flags & kTrunSize) ? 1 : 0) +
                     ((flags & kTrunFlags) ? 1 : 0) + ((flags & kTrunComposition) ? 1 : 0));
            // The loop below reads records without checks and relies on this. When no field is
            // stored per sample, the sample limit alone bounds the count. It also keeps the list
            // at or below that limit, so the subtraction cannot wrap.
            if (count > kMaxSamples - track->samples.size() ||
                (perSample != 0 && (end - field) / perSample < count)) {
                return false;
            }
            // An empty run adds no chunk, since its start would index a sample that may not exist.
            // writeSampleTables in mp4_complete.cpp looks up the first sample of each chunk.
            if (count > 0) {
                track->chunkStarts.push_back(static_cast<std::uint32_t>(track->samples.size()));
            }
            for (std::uint64_t i = 0; i < count; ++i) {
                Mp4Sample sample;
                sample.duration = defaultDuration;
                sample.size = defaultSize;
                std::uint32_t sampleFlags = i == 0 && hasFirstFlags ? firstFlags : defaultFlags;
                // The four fields are stored in this order, and each one that is flagged must be
                // consumed even if its value is not used.
                if (flags & kTrunDuration) {
                    sample.duration = span.u32(field);
                    field += 4;
                }
                if (flags & kTrunSize) {
                    sample.size = span.u32(field);
                    field += 4;
                }
                if (flags & kTrunFlags) {
                    sampleFlags = span.u32(field);
                    field += 4;
                    // The flags for the first sample win over those in its own record.
                    if (i == 0 && hasFirstFlags) {
                        sampleFlags = firstFlags;
                    }
                }
                if (flags & kTrunComposition) {
                    sample.compositionOffset = static_cast<std::int32_t>(span.u32(field));
                    field += 4;
                }
                sample.sync = (sampleFlags & kSampleNonSync) == 0;
                // A fragment whose media was cut off fails here, which is how wholeFragments in
                // mp4_complete.cpp notices it.
                if (data > fileSize || sample.size > fileSize - data) {
                    return false;
                }
                sample.offset = data;
                data += sample.size;
                track->samples.push_back(sample);
            }
        }
        // Kept for a following "traf" that names no base of its own.
        previousEnd = data;
    }
    return true;
}

}  // namespace

// Each byte is widened before the shift; as a promoted int, a byte of 0x80 or more shifted by 24
// would not fit.
std::uint32_t readBe32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

std::uint64_t readBe64(const std::uint8_t* bytes) {
    return static_cast<std::uint64_t>(readBe32(bytes)) << 32 | readBe32(bytes + 4);
}

// The type is four bytes without a terminator, so code must have at least four characters.
bool Mp4Box::is(const char* code) const {
    return std::memcmp(type.data(), code, 4) == 0;
}

// Walks the headers without reading bodies and stops at the first box that is not whole. wholeEnd
// equals fileSize when the boxes fill the file; otherwise the rest is a cut or damaged tail.
Mp4TopLevel readTopLevel(ByteSource& source, std::uint64_t fileSize) {
    Mp4TopLevel top;
    std::uint64_t offset = 0;
    while (offset < fileSize && top.boxes.size() < kMaxTopLevelBoxes) {
        Mp4Box box;
        if (!readBox(source, offset, fileSize - offset, box)) {
            break;
        }
        top.boxes.push_back(box);
        offset += box.size;
    }
    top.wholeEnd = offset;
    return top;
}

// Takes the first "moov" in the list, so callers choose the one they mean by what they pass. The
// fileSize is the limit for sample data and may be below the real length, which lets a shorter
// file be tried before it is cut.
std::optional<Mp4Index> readMp4Index(ByteSource& source, std::uint64_t fileSize,
                                     const std::vector<Mp4Box>& boxes) {
    const auto moov =
        std::find_if(boxes.begin(), boxes.end(), [](const Mp4Box& box) { return box.is("moov"); });
    if (moov == boxes.end()) {
        return std::nullopt;
    }
    Mp4Index index;
    index.moov = *moov;
    std::vector<std::uint8_t> bytes;
    if (!readWhole(source, *moov, kMaxMp4IndexBytes, bytes)) {
        return std::nullopt;
    }
    const Span span(bytes.data(), bytes.size());
    std::vector<Child> top;
    if (!children(span, static_cast<std::size_t>(moov->header), bytes.size(), top)) {
        return std::nullopt;
    }
    const Child* mvhd = find(top, "mvhd");
    std::uint8_t version = 0;
    std::uint32_t flags = 0;
    if (!mvhd || !fullBox(span, *mvhd, version, flags) ||
        mvhd->bodySize() < (version == 1 ? 28u : 20u)) {
        return std::nullopt;
    }
    index.movieTimescale = span.u32(mvhd->body + (version == 1 ? 20 : 12));
    const Child* mvex = find(top, "mvex");
    // "mvex" announces fragments, so its presence alone decides the layout.
    index.layout = mvex ? Mp4Layout::Fragmented : Mp4Layout::Progressive;
    for (const Child& trak : top) {
        if (!trak.is("trak")) {
            continue;
        }
        if (index.tracks.size() == kMaxTracks) {
            return std::nullopt;
        }
        Mp4Track track;
        // readTrack sets the id that trackById then looks for. Two tracks with one id are refused
        // because fragments could not be assigned to them.
        if (!readTrack(span, trak, mvex != nullptr, fileSize, track) ||
            trackById(index, track.id)) {
            return std::nullopt;
        }
        index.tracks.push_back(std::move(track));
    }
    if (index.tracks.empty() || index.movieTimescale == 0) {
        return std::nullopt;
    }
    if (mvex) {
        // Must come before the fragments, which copy these defaults into their samples.
        if (!readTrex(span, *mvex, index)) {
            return std::nullopt;
        }
        for (const Mp4Box& box : boxes) {
            // Just fragments behind this "moov" belong to it.
            if (!box.is("moof") || box.offset < moov->end()) {
                continue;
            }
            std::vector<std::uint8_t> fragment;
            if (!readWhole(source, box, kMaxFragmentIndexBytes, fragment) ||
                !readFragment(Span(fragment.data(), fragment.size()), box.offset, fileSize,
                              index)) {
                return std::nullopt;
            }
            index.fragments.push_back(box);
        }
    }
    // Single tracks may be empty, but an index in which no track has a sample counts as no index.
    const bool anySamples =
        std::any_of(index.tracks.begin(), index.tracks.end(),
                    [](const Mp4Track& track) { return !track.samples.empty(); });
    if (!anySamples) {
        return std::nullopt;
    }
    return index;
}

bool hasSoundMp4Index(ByteSource& source, std::uint64_t fileSize) {
    // Whole boxes up to the end: a fragment cut short is not part of a sound file.
    const Mp4TopLevel top = readTopLevel(source, fileSize);
    // Checked in this order, so a file with a damaged tail is refused without reading its index.
    return top.wholeEnd == fileSize && readMp4Index(source, fileSize, top.boxes).has_value();
}

}  // namespace zelk
