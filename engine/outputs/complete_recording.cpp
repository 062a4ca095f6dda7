/*
 * Decides whether a file at rest is a finished recording, reading it only through a ByteSource.
 * The first 12 bytes choose the path: RIFF AVI goes to AviCheck, and what could be an MP4 goes to
 * the box scan and then the index test. AviCheck first walks the top-level lists, noting where the
 * movie list and index lie and parsing the stream headers. It then matches each movie chunk with
 * its index entry while counting per stream, and finally compares the counts with the headers. The
 * first failure ends the check and supplies the message.
 */
#include "engine/outputs/complete_recording.h"

#include <cstring>
#include <vector>

#include "engine/outputs/box_scan.h"
#include "engine/outputs/mp4_index.h"

namespace zelk {

namespace {

// An index larger than this is not ours (our files split at 8 MB of index).
constexpr std::uint64_t kMaxIndexBytes = 64ull * 1024 * 1024;
// Applies to each walkList call separately, so a header stuffed with tiny chunks cannot keep the
// check busy. The movie list has its own loop in walkMovie and is not bound by this.
constexpr int kMaxHeaderChunks = 10'000;

constexpr const wchar_t* kProblemRead = L"Не удалось прочитать файл.";
constexpr const wchar_t* kProblemEmpty = L"Файл пуст.";
constexpr const wchar_t* kProblemNotAvi = L"Это не AVI: файл не начинается с заголовка RIFF AVI.";
constexpr const wchar_t* kProblemNotMp4 = L"Это не MP4: начало файла не похоже на блок MP4.";
constexpr const wchar_t* kProblemNotRecording =
    L"Это не запись: файл не похож ни на AVI, ни на MP4.";
// Our writer leaves the RIFF and movie list sizes at 0 until its first
// checkpoint: a file killed before it has them still unwritten.
constexpr const wchar_t* kProblemUnfinished =
    L"Запись AVI не была завершена: размеры в её заголовке не записаны.";
// The file is as long as its header says, but a chunk inside claims more.
constexpr const wchar_t* kProblemOverrun =
    L"Структура AVI повреждена: блок выходит за границу своего списка.";

constexpr const wchar_t* kProblemHeader = L"Заголовок AVI повреждён.";
constexpr const wchar_t* kProblemCut = L"Файл обрезан: он короче, чем указано в его заголовке.";
constexpr const wchar_t* kProblemNoIndex = L"В AVI нет индекса: запись не была завершена.";
constexpr const wchar_t* kProblemNoFrame = L"В записи нет ни одного кадра.";
constexpr const wchar_t* kProblemIndex = L"Индекс AVI не совпадает с данными.";
constexpr const wchar_t* kProblemFrames = L"Число кадров в заголовке AVI не совпадает с данными.";
constexpr const wchar_t* kProblemSound = L"Длина звука в заголовке AVI не совпадает с данными.";
constexpr const wchar_t* kProblemMp4Index =
    L"Индекс MP4 повреждён: таблицы дорожек не сходятся или указывают за конец файла.";
constexpr const wchar_t* kProblemMp4 =
    L"Запись MP4 неполна: нет блоков moov и mdat или файл обрезан.";

// One "strl" of the header. type, length and blockAlign are what the file claims; chunks and bytes
// are what walkMovie finds, and compareCounts sets the two against each other.
struct Stream {
    char type[4] = {};
    std::uint32_t length = 0;
    std::uint32_t blockAlign = 0;  // audio: bytes per sample frame
    std::uint64_t chunks = 0;      // data chunks found in the movie list
    std::uint64_t bytes = 0;
};

// length is the payload alone, without the 8 header bytes or the pad byte that follows an odd
// payload.
struct Chunk {
    char id[4] = {};
    std::uint32_t length = 0;
};

// Each byte is widened to unsigned before the shift, because a byte of 0x80 or more shifted by 24
// would not fit a signed int.
std::uint32_t le32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Compares exactly 4 bytes, as the codes in the file have no terminating zero.
bool is(const char* code, const char* expected) {
    return std::memcmp(code, expected, 4) == 0;
}

// Good for one run: the walks fill the fields and append to streams_, and nothing resets them.
class AviCheck {
public:
    AviCheck(ByteSource& source, std::uint64_t size) : source_(source), size_(size) {}

    RecordingCheck run() {
        unsigned char riff[12];
        if (!source_.readAt(0, riff, sizeof(riff))) {
            return problem(kProblemRead);
        }
        // The size field does not count the 8 bytes before it, so a field of 4 gives an end of 12,
        // just past the "AVI " code. The sum is 64-bit and cannot wrap for sizes near 4 GB.
        const std::uint64_t riffEnd = 8 + static_cast<std::uint64_t>(le32(riff + 4));
        if (riffEnd == 8) {
            return problem(kProblemUnfinished);
        }
        if (riffEnd < 12) {
            return problem(kProblemHeader);
        }
        // Only a file shorter than its header claims is cut. Bytes beyond riffEnd are not looked
        // at.
        if (riffEnd > size_) {
            return problem(kProblemCut);
        }
        if (!walkTop(riffEnd)) {
            return problem(problem_);
        }
        // Stream 0 must be the video, since compareCounts takes streams_[0] as the picture stream
        // without asking again. A position of 0 means the list was not found: no chunk data can
        // start before byte 20.
        if (!headerSeen_ || !mainHeaderSeen_ || streams_.empty() || !is(streams_[0].type, "vids") ||
            moviPos_ == 0) {
            return problem(kProblemHeader);
        }
        if (indexPos_ == 0) {
            return problem(kProblemNoIndex);
        }
        if (!walkMovie()) {
            return problem(problem_);
        }
        return compareCounts();
    }

private:
    RecordingCheck problem(const wchar_t* text) { return {false, text}; }

    // Notes the message and returns false, so that readers and visitors can end with "return
    // fail(...)" and the failure passes up through the nested walks to run.
    bool fail(const wchar_t* text) {
        problem_ = text;
        return false;
    }

    bool readChunkHeader(std::uint64_t at, Chunk& chunk) {
        unsigned char head[8];
        if (!source_.readAt(at, head, sizeof(head))) {
            return fail(kProblemRead);
        }
        std::memcpy(chunk.id, head, 4);
        chunk.length = le32(head + 4);
        return true;
    }

    bool read32(std::uint64_t at, std::uint32_t& value) {
        unsigned char bytes[4];
        if (!source_.readAt(at, bytes, sizeof(bytes))) {
            return fail(kProblemRead);
        }
        value = le32(bytes);
        return true;
    }

    bool readCode(std::uint64_t at, char code[4]) {
        if (!source_.readAt(at, code, 4)) {
            return fail(kProblemRead);
        }
        return true;
    }

    // The chunks of a list body [at, end), each of which must end within it.
    template <typename Visit>
    bool walkList(std::uint64_t at, std::uint64_t end, Visit visit) {
        // Up to 7 bytes left at the end cannot hold a chunk header and are ignored.
        for (int count = 0; at + 8 <= end; ++count) {
            if (count == kMaxHeaderChunks) {
                return fail(kProblemHeader);
            }
            Chunk chunk;
            if (!readChunkHeader(at, chunk)) {
                return false;
            }
            // 64-bit arithmetic, so a length near 4 GB is caught by the next test instead of
            // wrapping round to a small offset.
            const std::uint64_t dataEnd = at + 8 + chunk.length;
            if (dataEnd > end) {
                return fail(kProblemOverrun);
            }
            if (!visit(chunk, at + 8, dataEnd)) {
                return false;
            }
            // Chunks start at even distances: one at 12 with length 5 has its data at 20 to 25,
            // and the next starts at 26. The pad byte may be absent after the last chunk, as at is
            // then past end and the loop stops.
            at = dataEnd + (chunk.length & 1u);
        }
        return true;
    }

    // Starts at 12, behind "RIFF", the size and "AVI ". The header list is parsed on the spot, but
    // the movie list is only located, because checking it needs the index, which may come later in
    // the file.
    bool walkTop(std::uint64_t riffEnd) {
        return walkList(12, riffEnd,
                        [&](const Chunk& chunk, std::uint64_t data, std::uint64_t end) {
                            if (is(chunk.id, "idx1")) {
                                indexPos_ = data;
                                indexBytes_ = chunk.length;
                                return true;
                            }
                            if (!is(chunk.id, "LIST")) {
                                return true;
                            }
                            // A list needs at least its 4-byte type. Length 0 with "movi" right
                            // behind is the mark of a recording stopped before its sizes were
                            // written, so it gets the message for an unfinished file rather than a
                            // damaged one.
                            if (chunk.length < 4) {
                                return fail(chunk.length == 0 && movieCodeAt(data, riffEnd)
                                                ? kProblemUnfinished
                                                : kProblemHeader);
                            }
                            char type[4];
                            if (!readCode(data, type)) {
                                return false;
                            }
                            if (is(type, "hdrl")) {
                                headerSeen_ = true;
                                return walkHeader(data + 4, end);
                            }
                            if (is(type, "movi")) {
                                // The position of the "movi" code itself, not of the first chunk 4
                                // bytes on: index offsets are counted from here.
                                moviPos_ = data;
                                moviEnd_ = end;
                            }
                            return true;
                        });
    }

    // The "movi" code right behind a list header: a movie list whose size
    // was never written.
    bool movieCodeAt(std::uint64_t data, std::uint64_t riffEnd) {
        char type[4];
        return data + 4 <= riffEnd && source_.readAt(data, type, 4) && is(type, "movi");
    }

    bool walkHeader(std::uint64_t at, std::uint64_t end) {
        return walkList(at, end,
                        [&](const Chunk& chunk, std::uint64_t data, std::uint64_t listEnd) {
                            if (is(chunk.id, "avih")) {
                                // Less than the full 56-byte main header is refused before the
                                // total frame count at byte 16 is read.
                                if (chunk.length < 56) {
                                    return fail(kProblemHeader);
                                }
                                mainHeaderSeen_ = true;
                                return read32(data + 16, totalFrames_);
                            }
                            if (!is(chunk.id, "LIST") || chunk.length < 4) {
                                return true;
                            }
                            char type[4];
                            if (!readCode(data, type)) {
                                return false;
                            }
                            // Lists other than "strl" are passed over. Each "strl" is walked in
                            // file order, so the place of a stream in streams_ is the number its
                            // movie chunks carry.
                            return !is(type, "strl") || walkStream(data + 4, listEnd);
                        });
    }

    bool walkStream(std::uint64_t at, std::uint64_t end) {
        Stream stream;
        bool headerSeen = false;
        const bool walked =
            walkList(at, end, [&](const Chunk& chunk, std::uint64_t data, std::uint64_t) {
                // The stream type is at byte 0 and its length at byte 32: frames for video, sample
                // frames for sound.
                if (is(chunk.id, "strh")) {
                    if (chunk.length < 48) {
                        return fail(kProblemHeader);
                    }
                    headerSeen = true;
                    return readCode(data, stream.type) && read32(data + 32, stream.length);
                }
                // The type is known only once "strh" has been read, so the format counts only
                // after it. An audio format placed ahead of its header is skipped, which leaves
                // blockAlign at 0 and fails the stream below.
                if (is(chunk.id, "strf") && is(stream.type, "auds")) {
                    if (chunk.length < 16) {
                        return fail(kProblemHeader);
                    }
                    std::uint32_t alignAndBits = 0;  // nBlockAlign, wBitsPerSample
                    if (!read32(data + 12, alignAndBits)) {
                        return false;
                    }
                    // Two 16-bit fields were read as one little-endian number, with the block
                    // alignment in the low half: alignment 4 and 16 bits per sample arrive as
                    // 0x00100004, giving 4.
                    stream.blockAlign = alignAndBits & 0xFFFF;
                }
                return true;
            });
        if (!walked) {
            return false;
        }
        // compareCounts divides by blockAlign, so a zero must not get past this point for an audio
        // stream.
        if (!headerSeen || (is(stream.type, "auds") && stream.blockAlign == 0)) {
            return fail(kProblemHeader);
        }
        streams_.push_back(stream);
        return true;
    }

    // The data chunks of the movie list, one by one against the index.
    bool walkMovie() {
        // Index entries are 16 bytes: chunk code, flags, offset, length. The size limit has to be
        // tested before the vector is allocated, as the length comes from the file.
        if (indexBytes_ % 16 != 0 || indexBytes_ > kMaxIndexBytes) {
            return fail(kProblemIndex);
        }
        std::vector<unsigned char> index(static_cast<std::size_t>(indexBytes_));
        if (!index.empty() && !source_.readAt(indexPos_, index.data(), index.size())) {
            return fail(kProblemRead);
        }
        const std::uint64_t entries = indexBytes_ / 16;
        std::uint64_t entry = 0;
        std::uint64_t base = 0;
        std::uint64_t at = moviPos_ + 4;
        while (at + 8 <= moviEnd_) {
            Chunk chunk;
            if (!readChunkHeader(at, chunk)) {
                return false;
            }
            // Steps over the 8-byte header and the 4-byte type only, so the chunks inside are
            // visited by this same loop. The list itself uses up no index entry.
            if (is(chunk.id, "LIST")) {
                // A record list: its chunks follow inline.
                at += 12;
                continue;
            }
            const std::uint64_t dataEnd = at + 8 + chunk.length;
            if (dataEnd > moviEnd_) {
                return fail(kProblemOverrun);
            }
            if (!is(chunk.id, "JUNK")) {
                // More chunks than entries. This also guards the pointer below, which would
                // otherwise run past the index.
                if (entry == entries) {
                    return fail(kProblemIndex);
                }
                const unsigned char* e = index.data() + entry * 16;
                // Offsets count from "movi" (or, in some writers, from the
                // start of the file); the first entry tells which.
                if (entry == 0) {
                    // With "movi" at 2048 the first chunk is at 2052. An entry saying 2052 counts
                    // from the file start, so base is 0; an entry saying 4 counts from "movi", so
                    // base is 2048 and 2048 + 4 gives 2052. Later entries must keep to the same
                    // base.
                    base = le32(e + 8) == at ? 0 : moviPos_;
                }
                if (std::memcmp(e, chunk.id, 4) != 0 || base + le32(e + 8) != at ||
                    le32(e + 12) != chunk.length) {
                    return fail(kProblemIndex);
                }
                ++entry;
                count(chunk);
            }
            at = dataEnd + (chunk.length & 1u);
        }
        // Entries left over point at chunks that the movie list does not have.
        if (entry != entries) {
            return fail(kProblemIndex);
        }
        return true;
    }

    // The code is two decimal digits for the stream and two letters for the kind: "01wb" is sound
    // of stream 1. A chunk with another code, an unknown stream or a kind that does not suit its
    // stream adds nothing to the totals, though it has already been matched with the index.
    void count(const Chunk& chunk) {
        const char tens = chunk.id[0];
        const char ones = chunk.id[1];
        if (tens < '0' || tens > '9' || ones < '0' || ones > '9') {
            return;
        }
        const auto number = static_cast<std::size_t>((tens - '0') * 10 + (ones - '0'));
        if (number >= streams_.size()) {
            return;
        }
        Stream& stream = streams_[number];
        const bool picture = chunk.id[2] == 'd' && (chunk.id[3] == 'c' || chunk.id[3] == 'b');
        const bool sound = chunk.id[2] == 'w' && chunk.id[3] == 'b';
        if ((is(stream.type, "vids") && picture) || (is(stream.type, "auds") && sound)) {
            ++stream.chunks;
            stream.bytes += chunk.length;
        }
    }

    RecordingCheck compareCounts() {
        const Stream& video = streams_[0];
        if (video.chunks == 0) {
            return problem(kProblemNoFrame);
        }
        // The frame count stands in the header twice, in the main header and in the video
        // stream's, and both must equal the chunks found.
        if (totalFrames_ != video.chunks || video.length != video.chunks) {
            return problem(kProblemFrames);
        }
        for (const Stream& stream : streams_) {
            // At 4 bytes per sample frame, 192 000 bytes must be declared as 48 000. The remainder
            // is tested too, because 192 002 bytes would also divide to 48 000 and hide a torn
            // sample.
            if (is(stream.type, "auds") && (stream.bytes % stream.blockAlign != 0 ||
                                            stream.length != stream.bytes / stream.blockAlign)) {
                return problem(kProblemSound);
            }
        }
        return {true, {}};
    }

    ByteSource& source_;
    const std::uint64_t size_;
    const wchar_t* problem_ = kProblemHeader;
    bool headerSeen_ = false;
    bool mainHeaderSeen_ = false;
    std::uint32_t totalFrames_ = 0;
    std::vector<Stream> streams_;
    std::uint64_t moviPos_ = 0;
    std::uint64_t moviEnd_ = 0;
    std::uint64_t indexPos_ = 0;
    std::uint64_t indexBytes_ = 0;
};

// Whether name ends with suffix (lower-case ASCII), in any case.
bool endsWithAscii(std::wstring_view name, std::wstring_view suffix) {
    if (name.size() < suffix.size()) {
        return false;
    }
    const std::wstring_view tail = name.substr(name.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const wchar_t c = tail[i] >= L'A' && tail[i] <= L'Z' ? tail[i] - L'A' + L'a' : tail[i];
        if (c != suffix[i]) {
            return false;
        }
    }
    return true;
}

// The first 8 bytes could head an MP4 box: a size that is 0 (to the end),
// 1 (64-bit size follows) or at least the header, and a type of printable
// ASCII.
bool looksLikeBox(const unsigned char* head) {
    // MP4 sizes are big-endian, unlike the AVI fields read by le32.
    const std::uint32_t boxSize = static_cast<std::uint32_t>(head[0]) << 24 |
                                  static_cast<std::uint32_t>(head[1]) << 16 |
                                  static_cast<std::uint32_t>(head[2]) << 8 | head[3];
    if (boxSize > 1 && boxSize < 8) {
        return false;
    }
    for (int i = 4; i < 8; ++i) {
        if (head[i] < 0x20 || head[i] > 0x7E) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The order of the tests sets the verdict: foreign is set only when the first bytes or the size
// rule a recording out, while a damaged AVI or MP4 stays a recording with a problem.
RecordingCheck checkCompleteRecording(ByteSource& source, std::uint64_t size,
                                      std::wstring_view name) {
    if (size == 0) {
        return {false, kProblemEmpty, true};
    }
    unsigned char start[12] = {};
    // start stays zeroed when the file is too short to read 12 bytes. One of 8 to 11 bytes then
    // fails looksLikeBox below and is reported as foreign; it could not hold both a filled "moov"
    // and a filled "mdat" anyway.
    const bool riff = size >= 12 && source.readAt(0, start, sizeof(start)) &&
                      std::memcmp(start, "RIFF", 4) == 0 && std::memcmp(start + 8, "AVI ", 4) == 0;
    if (riff) {
        return AviCheck(source, size).run();
    }
    if (endsWithAscii(name, L".avi")) {
        return {false, kProblemNotAvi, true};
    }
    // Files under 8 bytes skip this test and fail in isWholeMp4, which needs a full box header.
    if (size >= 8 && !looksLikeBox(start)) {
        return {false, endsWithAscii(name, L".mp4") ? kProblemNotMp4 : kProblemNotRecording, true};
    }
    if (!isWholeMp4(source, size)) {
        return {false, kProblemMp4};
    }
    // Asked only after the boxes are known to cover the file exactly, so a cut file gets the
    // message about its length, not one about its tables.
    if (!hasSoundMp4Index(source, size)) {
        return {false, kProblemMp4Index};
    }
    return {true, {}};
}

}  // namespace zelk
