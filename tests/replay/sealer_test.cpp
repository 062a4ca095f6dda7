/*
 * Checks authenticated encryption through sealers that come either from makeSealerForKey, with a
 * key the test chooses, or from makeSealer, which takes none. Plaintext is built from hex strings
 * or from a fixed pattern, so a failing case repeats with the same input. seal writes ciphertext
 * into the caller's buffer and fills a separate tag; open takes the nonce and that tag, decrypts
 * in place and tells by its result whether they agree with the data.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "replay/sealer.h"

namespace zelk {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads two digits per byte, so "cafe" gives 0xCA, 0xFE. The bound i + 1 < size drops a lone last
// digit and, unlike size - 1, cannot wrap around on an empty string, which gives an empty vector.
// std::stoi throws on a pair such as "zz".
Bytes fromHex(const std::string& hex) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// hex may hold at most N bytes, because std::copy does not check the room in out. Fewer bytes
// leave the rest zero.
template <std::size_t N>
std::array<std::uint8_t, N> arrayFromHex(const std::string& hex) {
    std::array<std::uint8_t, N> out{};
    Bytes bytes = fromHex(hex);
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

Bytes pattern(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // The cast keeps the low eight bits: index 8 gives 255, index 9 gives 286, stored as 30.
        bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
    }
    return bytes;
}

// AES-256 vectors with a 96-bit IV and no associated data from McGrew and
// Viega's GCM paper (test cases 13 to 15): the platform cipher must be
// standard GCM, not merely self-consistent.
TEST(Sealer, MatchesTheGcmKnownAnswers) {
    const struct {
        const char* key;
        const char* nonce;
        const char* plain;
        const char* sealed;
        const char* tag;
    } cases[] = {
        {"0000000000000000000000000000000000000000000000000000000000000000",
         "000000000000000000000000", "", "", "530f8afbc74536b9a963b4f1c4cb738b"},
        {"0000000000000000000000000000000000000000000000000000000000000000",
         "000000000000000000000000", "00000000000000000000000000000000",
         "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
        {"feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308",
         "cafebabefacedbaddecaf888",
         "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
         "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255",
         "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
         "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad",
         "b094dac5d93471bdec1a502270e3cc6c"},
    };
    for (const auto& c : cases) {
        auto sealer = makeSealerForKey(arrayFromHex<kKeyBytes>(c.key));
        const Nonce nonce = arrayFromHex<kNonceBytes>(c.nonce);
        const Bytes plain = fromHex(c.plain);
        Bytes sealed(plain.size() + 1, 0xEE);  // one guard byte must stay untouched
        Tag tag{};
        ASSERT_TRUE(sealer->seal(nonce, plain.data(), plain.size(), sealed.data(), tag)) << c.tag;
        EXPECT_EQ(Bytes(sealed.begin(), sealed.end() - 1), fromHex(c.sealed)) << c.tag;
        EXPECT_EQ(sealed.back(), 0xEE) << c.tag;
        EXPECT_EQ(tag, arrayFromHex<kTagBytes>(c.tag)) << c.tag;

        // open authenticates the whole length it is given, so the guard byte has to go first or
        // the tag would not match.
        sealed.pop_back();
        ASSERT_TRUE(sealer->open(nonce, sealed.data(), sealed.size(), tag)) << c.tag;
        EXPECT_EQ(sealed, plain) << c.tag;
    }
}

TEST(Sealer, RoundTripsEveryPayloadSize) {
    auto sealer = makeSealer();
    std::uint64_t number = 1;
    // 15, 16 and 17 lie around the 16-byte AES block; 19200 is a whole number of blocks and 250001
    // is one byte more than 15625 blocks.
    for (std::size_t size : {std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17},
                             std::size_t{19200}, std::size_t{250001}}) {
        const Bytes plain = pattern(size);
        Nonce nonce{};
        // One key serves the whole loop, and GCM must not see a nonce twice under one key, so the
        // first byte counts from 1 to 6.
        nonce[0] = static_cast<std::uint8_t>(number++);
        Bytes data(size);
        Tag tag{};
        ASSERT_TRUE(sealer->seal(nonce, plain.data(), size, data.data(), tag)) << size;
        EXPECT_NE(data, plain) << size;
        ASSERT_TRUE(sealer->open(nonce, data.data(), size, tag)) << size;
        EXPECT_EQ(data, plain) << size;
    }
}

TEST(Sealer, RefusesAnyChange) {
    auto sealer = makeSealer();
    const Bytes plain = pattern(1000);
    const Nonce nonce = {1};
    Bytes sealed(plain.size());
    Tag tag{};
    ASSERT_TRUE(sealer->seal(nonce, plain.data(), plain.size(), sealed.data(), tag));

    const struct {
        const char* what;
        std::size_t flipByte;  // in the ciphertext; npos: none
        std::size_t flipTag;
        std::size_t flipNonce;
    } cases[] = {
        {"first ciphertext byte", 0, std::string::npos, std::string::npos},
        {"last ciphertext byte", 999, std::string::npos, std::string::npos},
        {"tag", std::string::npos, 3, std::string::npos},
        {"nonce counter", std::string::npos, std::string::npos, 0},
        {"nonce zero bytes", std::string::npos, std::string::npos, 11},
    };
    for (const auto& c : cases) {
        // open works in place, so each case starts from fresh copies and differs from the sealed
        // original in a single bit.
        Bytes data = sealed;
        Tag changedTag = tag;
        Nonce changedNonce = nonce;
        if (c.flipByte != std::string::npos) {
            data[c.flipByte] ^= 0x01;
        }
        if (c.flipTag != std::string::npos) {
            changedTag[c.flipTag] ^= 0x01;
        }
        if (c.flipNonce != std::string::npos) {
            changedNonce[c.flipNonce] ^= 0x01;
        }
        EXPECT_FALSE(sealer->open(changedNonce, data.data(), data.size(), changedTag)) << c.what;
    }
    // The unchanged copy still opens after the refusals, so they came from the flipped bits and
    // left the sealer usable.
    Bytes data = sealed;
    EXPECT_TRUE(sealer->open(nonce, data.data(), data.size(), tag));
}

TEST(Sealer, EachStoreHasItsOwnKey) {
    auto first = makeSealer();
    auto second = makeSealer();
    const Bytes plain = pattern(64);
    // Nonce and plaintext are the same for both sealers, which leaves the key as the one input
    // that can make the results differ.
    const Nonce nonce = {1};
    Bytes a(64), b(64);
    Tag tagA{}, tagB{};
    ASSERT_TRUE(first->seal(nonce, plain.data(), plain.size(), a.data(), tagA));
    ASSERT_TRUE(second->seal(nonce, plain.data(), plain.size(), b.data(), tagB));
    EXPECT_NE(a, b);
    EXPECT_NE(tagA, tagB);
    // What one key sealed the other cannot open.
    EXPECT_FALSE(second->open(nonce, a.data(), a.size(), tagA));
}

}  // namespace
}  // namespace zelk
