/*
 * Builds MP4 files as byte strings in memory and checks that damaged ones are refused. A sound
 * fixture file must pass first; then each table entry makes one broken file in a lambda, either by
 * patching bytes of the good file, by changing a fixture field or by putting boxes together by
 * hand. All of them go through one helper that joins the index check and the complete-recording
 * check, and the loop at the end expects it to say no.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/outputs/complete_recording.h"
#include "engine/outputs/mp4_index.h"
#include "tests/support/buffer_source.h"
#include "tests/support/mp4_fixture.h"

namespace zelk {
namespace {

using test::be32;
using test::mp4Box;

// Both checks must accept the bytes, so a refusal by either one makes this false; a failing case
// does not tell which of the two caught it.
bool sound(const std::string& bytes) {
    test::BufferSource source(bytes);
    return hasSoundMp4Index(source, bytes.size()) &&
           checkCompleteRecording(source, bytes.size()).complete;
}

std::string ftyp() {
    return mp4Box("ftyp", "isom" + be32(512) + "isomiso2");
}

// Files whose box names are all there but whose index would not play: each
// must fail before any backup is deleted.
TEST(Mp4Index, TheIndexMustDescribeMediaInsideTheFile) {
    test::Mp4Fixture fixture;
    const std::string good = fixture.file();
    // Without this, the cases that patch the good file could be refused for some fault it already
    // had and would prove nothing.
    ASSERT_TRUE(sound(good));

    const std::string mvhd = test::mp4FullBox("mvhd", std::string(96, '\0'));
    struct Case {
        const char* name;
        std::function<std::string()> bytes;
    };
    const Case cases[] = {
        {"a moov that claims 4 GB",
         [&] {
             std::string bytes = good;
             // A box starts with its 4-byte size followed by its type, so the size field lies four
             // bytes before the name. Overwriting it in place leaves the file's length unchanged.
             const std::size_t moov = bytes.rfind("moov") - 4;
             bytes.replace(moov, 4, be32(0xFFFFFFF0u));
             return bytes;
         }},
        {"a moov of 64-bit size reaching past the end",
         [&] {
             // A 32-bit size of 1 means that the real size follows the type as 64 bits. Here the
             // halves 1 and 0x10 give 4 294 967 312 bytes, which a reader that looked only at the
             // low half would take for 16.
             return ftyp() + mp4Box("mdat", std::string(300, '\1')) + be32(1) + "moov" + be32(1) +
                    be32(0x10) + mvhd;
         }},
        {"5 000 nested trak boxes with no track",
         [&] {
             std::string trak;
             for (int i = 0; i < 5000; ++i) {
                 // Each pass wraps the box built so far, so the depth grows to 5 000 levels; the
                 // next case puts as many side by side instead.
                 trak = mp4Box("trak", trak);
             }
             return ftyp() + mp4Box("mdat", std::string(300, '\1')) + mp4Box("moov", mvhd + trak);
         }},
        {"5 000 empty trak boxes",
         [&] {
             std::string traks;
             for (int i = 0; i < 5000; ++i) {
                 traks += mp4Box("trak", "");
             }
             return ftyp() + mp4Box("mdat", std::string(300, '\1')) + mp4Box("moov", mvhd + traks);
         }},
        {"chunk offsets past the end of the file",
         [] {
             test::Mp4Fixture past;
             past.chunkOffset = 1'000'000;
             return past.file();
         }},
        {"a chunk whose last sample runs past the end",
         [] {
             test::Mp4Fixture past;
             const std::size_t size = past.file().size();
             // The chunk begins 150 bytes before the end, inside the file, so comparing its start
             // with the file size is not enough: the sample sizes have to be added up.
             past.chunkOffset = static_cast<std::uint32_t>(size - 150);
             return past.file();
         }},
        {"no samples",
         [] {
             test::Mp4Fixture none;
             none.samples = 0;
             return none.file();
         }},
        {"no mvhd",
         [&] {
             std::string bytes = good;
             // The new type has the same length, so no other box moves and the absolute chunk
             // offsets still hold.
             bytes.replace(bytes.find("mvhd"), 4, "free");
             return bytes;
         }},
        {"durations for fewer samples than there are",
         [&] {
             std::string bytes = good;
             const std::size_t stts = bytes.find("stts");
             // After the type come version and flags (4 bytes) and the entry count (4 bytes), so
             // 12 bytes on lies the first entry's sample count.
             bytes.replace(stts + 12, 4, be32(2));
             return bytes;
         }},
        {"an mdat and no moov", [] { return ftyp() + mp4Box("mdat", std::string(300, '\1')); }},
        {"a moov and an mdat of zeros",
         [] {
             return ftyp() + mp4Box("moov", std::string(40, '\0')) +
                    mp4Box("mdat", std::string(300, '\0'));
         }},
        {"a fragmented moov with fragments that name no track",
         [&] {
             const std::string moov = mp4Box(
                 "moov",
                 mvhd + mp4Box("mvex", test::mp4FullBox("trex", be32(7) + std::string(16, '\0'))));
             // The moof carries its header alone and no track fragment, although trex announces
             // track 7.
             return ftyp() + moov + mp4Box("moof", test::mp4FullBox("mfhd", be32(1))) +
                    mp4Box("mdat", std::string(300, '\1'));
         }},
    };
    for (const Case& c : cases) {
        // All cases fail on the same source line, so the trace is what names the broken one.
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(sound(c.bytes()));
    }
}

}  // namespace
}  // namespace zelk
