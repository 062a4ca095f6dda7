/*
 * Decides for whole recordings, held in memory, whether the completeness check accepts them or
 * names the right reason for refusing them. Valid files come from the real AVI writer and from an
 * MP4 fixture. The broken ones are made from these by cutting bytes or overwriting single size and
 * count fields, or are put together from bare boxes. A table pairs each damaged file with the
 * message expected for it, and a last test cuts a good file at many lengths to show that reading
 * stays within its end.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "encoders/avi_writer.h"
#include "engine/outputs/complete_recording.h"
#include "tests/support/buffer_source.h"
#include "tests/support/mp4_fixture.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

// The size is passed next to the source, as the checker takes both. With an empty name the
// decision rests on the content alone.
RecordingCheck check(const std::string& bytes, std::wstring_view name = {}) {
    test::BufferSource source(bytes);
    return checkCompleteRecording(source, bytes.size(), name);
}

// Overwrites four existing bytes in little-endian order, as RIFF stores its numbers. The string
// does not grow, so at + 3 must lie inside it.
void put32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>(value >> (8 * i));
    }
}

std::uint32_t get32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        // The cast to unsigned char prevents sign extension: a byte of 0x93 would otherwise set
        // all the higher bits.
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// An AVI as the recorder writes it: `frames` pictures with sound, then
// either finished or left at a checkpoint (a crash).
std::string recordedAvi(int frames, bool finished) {
    // Outlives the writer in the inner block, so the writer is gone before the folder is.
    test::TempFolder folder;
    const std::wstring path = folder.file(L"a.avi");
    {
        AviWriter writer;
        writer.open(path, 64, 48, 15, true);
        // The odd length makes a padding byte necessary after each picture, because RIFF chunks
        // start at even offsets.
        const std::string jpeg(301, '\x55');
        // 3,200 sound frames of 4 bytes go with each picture; at 15 pictures a second that makes
        // 48,000 frames.
        const std::string pcm(3'200 * 4, '\0');
        for (int i = 0; i < frames; ++i) {
            writer.writeChunk("01wb", pcm.data(), static_cast<std::uint32_t>(pcm.size()));
            // The caller keeps the counters, not writeChunk; they have to be right before the
            // checkpoint.
            writer.audioFrames += 3'200;
            writer.writeChunk("00dc", jpeg.data(), static_cast<std::uint32_t>(jpeg.size()));
            writer.videoFrames += 1;
        }
        writer.checkpoint();
        if (finished) {
            writer.finish();
            return test::readFile(path);
        }
        // Read between the checkpoint and finish(), which is the state a crash would leave. The
        // finish() afterwards only closes the writer properly; its changes are not in the copy.
        const std::string crashed = test::readFile(path);
        writer.finish();
        return crashed;
    }
}

// An MP4 box with a payload of zeros. The size is big-endian and includes the 8 bytes of header,
// so it must be at least 8.
std::string box(const char* type, std::size_t size) {
    std::string bytes(size, '\0');
    bytes[0] = static_cast<char>(size >> 24);
    bytes[1] = static_cast<char>(size >> 16);
    bytes[2] = static_cast<char>(size >> 8);
    bytes[3] = static_cast<char>(size);
    std::memcpy(bytes.data() + 4, type, 4);
    return bytes;
}

TEST(CompleteRecording, FinishedFilesPass) {
    EXPECT_TRUE(check(recordedAvi(5, true)).complete);
    test::Mp4Fixture indexed;
    EXPECT_TRUE(check(indexed.file()).complete);
    // The index in front of the media.
    test::Mp4Fixture front;
    const std::string ftyp = box("ftyp", 24);
    // Chunk offsets count from the start of the file: 24 bytes of ftyp, the moov box and the
    // 8-byte header of mdat come before the first media byte.
    front.chunkOffset = static_cast<std::uint32_t>(ftyp.size() + front.moov().size() + 8);
    EXPECT_TRUE(check(ftyp + front.moov() + test::mp4Box("mdat", std::string(300, '\1'))).complete);
    // Box names alone are not an index.
    EXPECT_EQ(check(box("ftyp", 24) + box("moov", 40) + box("mdat", 300)).problem,
              L"Индекс MP4 повреждён: таблицы дорожек не сходятся или указывают за конец файла.");
}

// What the old check let through: anything above 224 bytes that was not a
// ".partial.mp4", whatever it held.
TEST(CompleteRecording, IncompleteFilesFailWithTheirReason) {
    const std::string avi = recordedAvi(5, true);
    const std::string mp4 = box("ftyp", 24) + box("moov", 40) + box("mdat", 300);
    // An empty problem means that the file must pass. The bytes come from a function, so each file
    // is built in the loop, under its own trace. The default name ends in .mp4 even for many AVI
    // cases, which shows that the content outweighs the name.
    struct Case {
        const char* name;
        std::function<std::string()> bytes;
        std::wstring problem;
        std::wstring_view fileName = L"Зелк.mp4";
    };
    // Works on a copy and replaces the size field of the movie list. That size includes the 4-byte
    // list type, so 2 is impossible, while 0 looks like a size that was never written.
    const auto withMovieSize = [](std::string bytes, std::uint32_t size) {
        put32(bytes, 320 - 4, size);
        return bytes;
    };
    // The name matters only when the content is not recognised: the same 225 zeros give a message
    // about AVI, MP4 or neither, depending on the extension, whose case is ignored.
    const Case cases[] = {
        {"an empty file", [] { return std::string(); }, L"Файл пуст.", L"Зелк.avi"},
        {"225 zero bytes named .avi", [] { return std::string(225, '\0'); },
         L"Это не AVI: файл не начинается с заголовка RIFF AVI.", L"Зелк.avi"},
        {"text named .AVI", [] { return std::string(1000, 'a'); },
         L"Это не AVI: файл не начинается с заголовка RIFF AVI.", L"ЗЕЛК.AVI"},
        {"a WAVE named .avi", [&] { return "RIFF" + avi.substr(4, 4) + "WAVE" + avi.substr(12); },
         L"Это не AVI: файл не начинается с заголовка RIFF AVI.", L"Зелк.avi"},
        {"225 zero bytes named .mp4", [] { return std::string(225, '\0'); },
         L"Это не MP4: начало файла не похоже на блок MP4."},
        {"random bytes named .mp4", [] { return std::string(300, '\x93'); },
         L"Это не MP4: начало файла не похоже на блок MP4."},
        {"zeros of another name", [] { return std::string(225, '\0'); },
         L"Это не запись: файл не похож ни на AVI, ни на MP4.", L"видео"},
        {"an AVI named .mp4 is still read as one", [&] { return avi; }, L"", L"Зелк.mp4"},
        {"half an MP4", [&] { return mp4.substr(0, mp4.size() / 2); },
         L"Запись MP4 неполна: нет блоков moov и mdat или файл обрезан."},
        {"a few bytes of an MP4", [&] { return mp4.substr(0, 5); },
         L"Запись MP4 неполна: нет блоков moov и mdat или файл обрезан."},
        {"killed before its first checkpoint",
         [] {
             // Only the header and the start of a first chunk whose size is still 0, so no
             // checkpoint has filled in the sizes.
             const std::vector<std::uint8_t> header = aviFileHeader(64, 48, 15, true);
             return std::string(header.begin(), header.end()) + "00dc" + std::string(4, '\0');
         },
         L"Запись AVI не была завершена: размеры в её заголовке не записаны.", L"Зелк.avi"},
        {"a movie list size of 0", [&] { return withMovieSize(avi, 0); },
         L"Запись AVI не была завершена: размеры в её заголовке не записаны.", L"Зелк.avi"},
        {"a movie list size of 2", [&] { return withMovieSize(avi, 2); },
         L"Заголовок AVI повреждён.", L"Зелк.avi"},
        {"a chunk beyond its movie list",
         [&] { return withMovieSize(avi, get32(avi, 320 - 4) - 100); },
         L"Структура AVI повреждена: блок выходит за границу своего списка.", L"Зелк.avi"},
        {"an MP4 with a cut box behind moov and mdat",
         [&] { return mp4 + box("free", 100).substr(0, 50); },
         L"Запись MP4 неполна: нет блоков moov и mdat или файл обрезан."},
        {"a crash leftover without its index", [] { return recordedAvi(5, false); },
         L"В AVI нет индекса: запись не была завершена."},
        {"an empty backup", [] { return recordedAvi(0, true); }, L"В записи нет ни одного кадра."},
        {"an AVI cut at the end", [&] { return avi.substr(0, avi.size() - 10); },
         L"Файл обрезан: он короче, чем указано в его заголовке."},
        {"total frames that do not match",
         [&] {
             std::string bytes = avi;
             put32(bytes, 48, get32(bytes, 48) + 1);
             return bytes;
         },
         L"Число кадров в заголовке AVI не совпадает с данными."},
        {"a video length that does not match",
         [&] {
             std::string bytes = avi;
             // The file holds 5 pictures, so a length of 4 contradicts the data although the total
             // in the main header is still right.
             put32(bytes, 140, 4);
             return bytes;
         },
         L"Число кадров в заголовке AVI не совпадает с данными."},
        {"a sound length that does not match",
         [&] {
             std::string bytes = avi;
             put32(bytes, 264, get32(bytes, 264) - 1);
             return bytes;
         },
         L"Длина звука в заголовке AVI не совпадает с данными."},
        {"an index entry that points elsewhere",
         [&] {
             std::string bytes = avi;
             // An index entry takes 16 bytes and the index ends the file; the chunk offset is at
             // byte 8 of an entry.
             const std::size_t lastEntry = bytes.size() - 16;
             put32(bytes, lastEntry + 8, get32(bytes, lastEntry + 8) + 2);
             return bytes;
         },
         L"Индекс AVI не совпадает с данными."},
        {"an index with an entry missing",
         [&] {
             std::string bytes = avi.substr(0, avi.size() - 16);
             // The RIFF size and the index size shrink along with the file. Otherwise the check
             // would report a cut file before it compared the index with the data.
             put32(bytes, 4, get32(bytes, 4) - 16);
             // Searched from the end, because the index follows the media data.
             const std::size_t idx1 = bytes.rfind("idx1");
             put32(bytes, idx1 + 4, get32(bytes, idx1 + 4) - 16);
             return bytes;
         },
         L"Индекс AVI не совпадает с данными."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordingCheck result = check(c.bytes(), c.fileName);
        EXPECT_EQ(result.complete, c.problem.empty());
        EXPECT_EQ(result.problem, c.problem);
        // Only a file that is neither AVI nor MP4 from its first bytes is foreign.
        EXPECT_EQ(result.foreign,
                  c.problem.rfind(L"Это не ", 0) == 0 || c.problem == L"Файл пуст.");
    }
}

TEST(CompleteRecording, NeverReadsPastTheEnd) {
    const std::string avi = recordedAvi(3, true);
    // Each cut is shorter than the whole file, so none may pass. Steps of 7 end at odd and even
    // offsets, inside headers as well as data.
    for (std::size_t cut = 0; cut < avi.size(); cut += 7) {
        // Built here instead of through check(), because its counter of reads past the end is
        // needed afterwards.
        test::BufferSource source(avi.substr(0, cut));
        EXPECT_FALSE(checkCompleteRecording(source, cut).complete) << cut;
        EXPECT_EQ(source.readsPastEnd, 0) << cut;
    }
}

}  // namespace
}  // namespace zelk
