/*
 * Builds small box files in memory and checks which of them hasMoovAndMdat accepts. The helpers
 * assemble headers followed by zero payloads, and scan hands the bytes to a BufferSource that also
 * counts reads past its end. The tests cover valid and broken layouts, the cap on the number of
 * boxes, and sizes that do not match the data behind them.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/outputs/box_scan.h"
#include "tests/support/buffer_source.h"

namespace zelk {
namespace {

std::string be32(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string be64(std::uint64_t value) {
    return be32(value >> 32) + be32(static_cast<std::uint32_t>(value));
}

// The size field includes its own 8 header bytes, so a box with no payload has size 8.
std::string box(const char* type, std::size_t payload) {
    return be32(static_cast<std::uint32_t>(payload + 8)) + type + std::string(payload, '\0');
}

// A size field of 1 says that the real size follows the type as 64 bits, which makes the header 16
// bytes long. The declared size is independent of the payload so that tests can lie; the truthful
// value for 100 bytes is 116.
std::string wideBox(const char* type, std::uint64_t declared, std::size_t payload) {
    return be32(1) + type + be64(declared) + std::string(payload, '\0');
}

bool scan(const std::string& bytes) {
    test::BufferSource source(bytes);
    const bool result = hasMoovAndMdat(source, source.size());
    // A correct answer reached by reading too far still fails.
    EXPECT_EQ(source.readsPastEnd, 0);
    return result;
}

TEST(BoxScan, Cases) {
    const struct {
        const char* name;
        std::string bytes;
        bool expected;
    } cases[] = {
        {"ftyp mdat moov", box("ftyp", 16) + box("mdat", 100) + box("moov", 50), true},
        {"moov first", box("moov", 50) + box("mdat", 100), true},
        {"mdat without moov", box("ftyp", 16) + box("mdat", 100), false},
        {"moov without mdat", box("ftyp", 16) + box("moov", 100), false},
        {"empty mdat does not count", box("mdat", 0) + box("moov", 50), false},
        {"empty moov does not count", box("mdat", 10) + box("moov", 0), false},
        {"64-bit mdat", wideBox("mdat", 16 + 100, 100) + box("moov", 20), true},
        {"64-bit size below 16", wideBox("mdat", 15, 100) + box("moov", 20), false},
        {"64-bit size past the end", wideBox("mdat", 1000, 100) + box("moov", 20), false},
        {"64-bit header cut short", box("moov", 20) + be32(1) + "mdat" + "\0\0\0", false},
        {"size 0 runs to the end", box("moov", 20) + be32(0) + "mdat" + std::string(50, '\0'),
         true},
        {"size 0 with nothing after header", box("moov", 20) + be32(0) + "mdat", false},
        {"size below 8", box("moov", 20) + be32(7) + "mdat" + std::string(50, '\0'), false},
        {"size past the end", box("moov", 20) + be32(500) + "mdat" + std::string(50, '\0'), false},
        {"truncated after moov", box("moov", 20) + box("mdat", 100).substr(0, 60), false},
        {"tail shorter than a header is ignored", box("mdat", 10) + box("moov", 10) + "abc", true},
        {"empty file", "", false},
        {"seven bytes", std::string(7, '\0'), false},
        {"type case matters", box("MOOV", 20) + box("mdat", 20), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scan(c.bytes), c.expected) << c.name;
    }
}

TEST(BoxScan, StopsAfterTheBoxLimit) {
    // 65 536 eight-byte boxes come first: the "moov" and "mdat" after them are never reached.
    std::string many;
    for (int i = 0; i < 65536; ++i) {
        many += box("free", 0);
    }
    EXPECT_FALSE(scan(many + box("moov", 4) + box("mdat", 4)));
    // Cutting 16 bytes removes two boxes, so 65 534 remain and "moov" and "mdat" are the last two
    // within the limit.
    EXPECT_TRUE(scan(many.substr(16) + box("moov", 4) + box("mdat", 4)));
}

TEST(BoxScan, HostileSizesNeverReadPastTheFile) {
    // Sizes near 2^64 must not wrap the offset around to the start.
    const std::string bytes =
        box("moov", 8) + wideBox("mdat", ~std::uint64_t{0} - 7, 8) + box("mdat", 8);
    // The wide box starts at offset 16, and 16 + (2^64 - 8) wraps to 8, back inside the first box.
    EXPECT_FALSE(scan(bytes));
    // A file that claims to be larger than the bytes behind it.
    test::BufferSource source(box("moov", 8) + box("free", 8));
    // Called directly because scan would pass the true size, 32 bytes.
    EXPECT_FALSE(hasMoovAndMdat(source, 1'000'000));
}

}  // namespace
}  // namespace zelk
