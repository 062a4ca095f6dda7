/*
 * Runs verifySaved and the command line's verify on an MP4 that ffmpeg makes for each test, whole
 * or damaged. The fixture keeps the file's bytes in memory; the tests cut or rewrite them at the
 * offsets of top-level boxes and write the result under a partial name. Where it matters, ffmpeg
 * decodes the same bytes as a second opinion, so the expected verdict does not rest on the checker
 * alone.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/text.h"
#include "engine/outputs/recording_files.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

// Goes through unsigned char because a plain char may be signed: 0xFF would widen to 0xFFFFFFFF
// and spoil the higher bytes. The caller makes sure that four bytes are there.
std::uint32_t be32At(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

// Steps from box to box by the size in each header, without looking inside them. Returns the
// offset of the header, not of the contents, or npos.
std::size_t findTopLevel(const std::string& bytes, const char* type) {
    for (std::size_t at = 0; at + 8 <= bytes.size();) {
        const std::uint32_t size = be32At(bytes, at);
        if (bytes.compare(at + 4, 4, type) == 0) {
            return at;
        }
        // Sizes 0 (up to the end of the file) and 1 (a 64-bit size follows) cannot be stepped over
        // here, and 0 would loop forever. The type is compared first, so such a box is itself
        // still found.
        if (size < 8) {
            break;
        }
        at += size;
    }
    return std::string::npos;
}

// Real MP4 files written by Debian's ffmpeg, and the shapes a broken
// recording leaves behind.
class VerifyFfmpegMp4 : public ::testing::Test {
protected:
    void SetUp() override {
        source_ = folder_.file(L"source.mp4");
        const test::ProcessResult made = test::runProcess(
            {L"ffmpeg", L"-v", L"error", L"-y", L"-f", L"lavfi", L"-i",
             L"testsrc=size=160x120:rate=10", L"-f", L"lavfi", L"-i", L"sine=frequency=440", L"-t",
             L"1", L"-c:v", L"mpeg4", L"-c:a", L"aac", source_});
        if (made.exitCode != 0) {
            GTEST_SKIP() << "ffmpeg could not make a test file: " << made.err;
        }
        bytes_ = test::readFile(source_);
        ASSERT_NE(findTopLevel(bytes_, "moov"), std::string::npos);
        ASSERT_NE(findTopLevel(bytes_, "mdat"), std::string::npos);
    }

    bool verifyAs(const std::string& bytes) {
        const std::wstring path = folder_.file(L"Зелк 2026-12-18 12-00-00.partial.mp4");
        EXPECT_TRUE(test::writeFile(path, bytes));
        return verifySaved(path);
    }

    bool playable(const std::string& bytes) {
        const std::wstring path = folder_.file(L"probe.mp4");
        EXPECT_TRUE(test::writeFile(path, bytes));
        const test::ProcessResult decoded =
            test::runProcess({L"ffmpeg", L"-v", L"error", L"-i", path, L"-f", L"null", L"-"});
        // ffmpeg can report damaged data and still exit with 0, so its error output has to be
        // empty as well.
        return decoded.exitCode == 0 && decoded.err.empty();
    }

    test::TempFolder folder_;
    std::wstring source_;
    std::string bytes_;
};

TEST_F(VerifyFfmpegMp4, NormalFilePasses) {
    EXPECT_TRUE(verifyAs(bytes_));
    // The check is only for ".partial.mp4" names; a plain ".mp4" passes by size.
    EXPECT_TRUE(verifySaved(source_));
}

TEST_F(VerifyFfmpegMp4, SixtyFourBitMdatPasses) {
    // ffmpeg reserves an 8-byte "free" (older versions: "wide") box before
    // "mdat" for growing it to a 64-bit size; turning the pair into one
    // 16-byte header keeps every offset, as ffmpeg does for large files.
    std::size_t wide = findTopLevel(bytes_, "wide");
    if (wide == std::string::npos) {
        wide = findTopLevel(bytes_, "free");
    }
    ASSERT_NE(wide, std::string::npos);
    ASSERT_EQ(be32At(bytes_, wide), 8u);
    const std::size_t mdat = wide + 8;
    ASSERT_EQ(bytes_.compare(mdat + 4, 4, "mdat"), 0);
    // The new box also covers the 8 bytes of the one before it: a 32-bit size of 5000 becomes
    // 5008, and the end stays where it was.
    const std::uint64_t total = static_cast<std::uint64_t>(be32At(bytes_, mdat)) + 8;
    // A 32-bit size of 1 announces the 64-bit size after the type. The explicit length 8 is needed
    // because the literal starts with zero bytes.
    std::string header = std::string("\0\0\0\1mdat", 8);
    for (int shift = 56; shift >= 0; shift -= 8) {
        header.push_back(static_cast<char>(total >> shift));
    }
    std::string converted = bytes_;
    converted.replace(wide, 16, header);
    ASSERT_EQ(converted.size(), bytes_.size());
    EXPECT_TRUE(playable(converted));
    EXPECT_TRUE(verifyAs(converted));
}

TEST_F(VerifyFfmpegMp4, TruncatedFileFails) {
    const std::size_t mdat = findTopLevel(bytes_, "mdat");
    const std::size_t moov = findTopLevel(bytes_, "moov");
    // Both cuts rely on "moov" coming last: the first ends inside the media data, the second
    // inside "moov", whose stated size then runs past the end of the file.
    ASSERT_LT(mdat, moov);
    EXPECT_FALSE(verifyAs(bytes_.substr(0, mdat + (moov - mdat) / 2)));
    EXPECT_FALSE(verifyAs(bytes_.substr(0, moov + 100)));
}

TEST_F(VerifyFfmpegMp4, MdatWithoutMoovFails) {
    const std::size_t moov = findTopLevel(bytes_, "moov");
    // The size of the box includes its header, so adding it to the offset lands on whatever
    // follows "moov".
    std::string withoutMoov = bytes_.substr(0, moov) + bytes_.substr(moov + be32At(bytes_, moov));
    EXPECT_FALSE(verifyAs(withoutMoov));
    EXPECT_FALSE(playable(withoutMoov));
}

TEST_F(VerifyFfmpegMp4, CommandLineVerifyAgrees) {
    const std::wstring cli = test::builtProgram(L"zelk-cli");
    const std::wstring good = folder_.file(L"good.partial.mp4");
    const std::wstring bad = folder_.file(L"bad.partial.mp4");
    ASSERT_TRUE(test::writeFile(good, bytes_));
    ASSERT_TRUE(test::writeFile(bad, bytes_.substr(0, bytes_.size() / 2)));
    EXPECT_EQ(test::runProcess({cli, L"verify", good}).exitCode, 0);
    EXPECT_EQ(test::runProcess({cli, L"verify", bad}).exitCode, 1);
}

}  // namespace
}  // namespace zelk
