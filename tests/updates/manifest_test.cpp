/*
 * Checks the parsers for update manifests, version numbers and RSA public keys. A manifest is five
 * lines, each ended by a line feed, and manifest() assembles one from text parts so that a case
 * can spoil one part and keep the rest valid. The version tests compare against the running
 * version, 1.22.0. The key tests start from the key file in the source tree and alter one byte or
 * one number at a time. No signature is verified here, only its form.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "updates/manifest.h"
#include "updates/public_key.h"
#include "updates/version.h"

namespace updates {
namespace {

// 64 hex digits are the 32 bytes of a SHA-256 digest, and 768 digits are the 384 bytes of a
// 3072-bit RSA signature. Placeholder digits are enough because parseManifest accepts a signature
// by its form.
const std::string kDigest(64, 'a');
const std::string kSignature(768, '0');

// Parts are inserted as given, without any check. Even the size is text, so that signs, leading
// zeros and too many digits can be tried.
std::string manifest(const std::string& tag, const std::string& version, const std::string& size,
                     const std::string& digest, const std::string& signature) {
    return tag + "\n" + version + "\n" + size + "\n" + digest + "\n" + signature + "\n";
}

std::string good() {
    return manifest(kManifestTag, "1.23.0", "4096", kDigest, kSignature);
}

TEST(Manifest, GrammarTable) {
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
    };
    std::string crlf = good();
    // After the insertion the line feed sits at at + 1, so the search resumes at at + 2. Resuming
    // one earlier would find the same line feed again and never end.
    for (std::size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2)) {
        crlf.insert(at, "\r");
    }
    // One capital in the middle of the digest and one as the very last signature digit: the
    // lower-case rule has to hold over the full length.
    std::string upperDigest = kDigest;
    upperDigest[10] = 'A';
    std::string upperSignature = kSignature;
    upperSignature[767] = 'F';
    // Limits are tested in pairs, the last accepted value beside the first refused one: size
    // 16777216, which is 2 to the 24th, against 16777217, and major 999 against 1000. In "four
    // lines" the 769 bytes cut off are the 768 signature digits and their line feed.
    const Case cases[] = {
        {"good", good(), true},
        {"CR LF", crlf, false},
        {"trailing byte", good() + "x", false},
        {"trailing line feed", good() + "\n", false},
        {"no final line feed", good().substr(0, good().size() - 1), false},
        {"four lines",
         manifest(kManifestTag, "1.23.0", "4096", kDigest, kSignature)
             .substr(0, good().size() - 769),
         false},
        {"empty", "", false},
        {"tag case", manifest("zelk-windows-x64-v1", "1.23.0", "4096", kDigest, kSignature), false},
        {"tag space", manifest(" ZELK-WINDOWS-X64-V1", "1.23.0", "4096", kDigest, kSignature),
         false},
        {"tag v2", manifest("ZELK-WINDOWS-X64-V2", "1.23.0", "4096", kDigest, kSignature), false},
        {"leading zero major", manifest(kManifestTag, "01.23.0", "4096", kDigest, kSignature),
         false},
        {"leading zero minor", manifest(kManifestTag, "1.023.0", "4096", kDigest, kSignature),
         false},
        {"leading zero patch", manifest(kManifestTag, "1.23.00", "4096", kDigest, kSignature),
         false},
        {"zero parts", manifest(kManifestTag, "1.0.0", "4096", kDigest, kSignature), true},
        {"major 0", manifest(kManifestTag, "0.99.0", "4096", kDigest, kSignature), false},
        {"major 999", manifest(kManifestTag, "999.999.999", "4096", kDigest, kSignature), true},
        {"major 1000", manifest(kManifestTag, "1000.0.0", "4096", kDigest, kSignature), false},
        {"minor 1000", manifest(kManifestTag, "1.1000.0", "4096", kDigest, kSignature), false},
        {"two parts", manifest(kManifestTag, "1.23", "4096", kDigest, kSignature), false},
        {"four parts", manifest(kManifestTag, "1.23.0.1", "4096", kDigest, kSignature), false},
        {"sign", manifest(kManifestTag, "+1.23.0", "4096", kDigest, kSignature), false},
        {"space in version", manifest(kManifestTag, "1.23.0 ", "4096", kDigest, kSignature), false},
        {"size 0", manifest(kManifestTag, "1.23.0", "0", kDigest, kSignature), false},
        {"size 1", manifest(kManifestTag, "1.23.0", "1", kDigest, kSignature), true},
        {"size 16777216", manifest(kManifestTag, "1.23.0", "16777216", kDigest, kSignature), true},
        {"size 16777217", manifest(kManifestTag, "1.23.0", "16777217", kDigest, kSignature), false},
        {"size leading zero", manifest(kManifestTag, "1.23.0", "04096", kDigest, kSignature),
         false},
        {"size nine digits", manifest(kManifestTag, "1.23.0", "100000000", kDigest, kSignature),
         false},
        {"size negative", manifest(kManifestTag, "1.23.0", "-1", kDigest, kSignature), false},
        {"digest 63", manifest(kManifestTag, "1.23.0", "4096", kDigest.substr(1), kSignature),
         false},
        {"digest 65", manifest(kManifestTag, "1.23.0", "4096", kDigest + "a", kSignature), false},
        {"digest upper case", manifest(kManifestTag, "1.23.0", "4096", upperDigest, kSignature),
         false},
        {"digest not hex",
         manifest(kManifestTag, "1.23.0", "4096", std::string(64, 'g'), kSignature), false},
        {"signature 767", manifest(kManifestTag, "1.23.0", "4096", kDigest, kSignature.substr(1)),
         false},
        {"signature 769", manifest(kManifestTag, "1.23.0", "4096", kDigest, kSignature + "0"),
         false},
        {"signature upper case", manifest(kManifestTag, "1.23.0", "4096", kDigest, upperSignature),
         false},
        {"2048 bytes", std::string(2048, 'x'), false},
        {"NUL in tag",
         manifest(std::string(kManifestTag) + '\0', "1.23.0", "4096", kDigest, kSignature), false},
    };
    for (const Case& c : cases) {
        // Only acceptance is compared here; the parsed values are checked in the next test.
        EXPECT_EQ(parseManifest(c.bytes).has_value(), c.valid) << c.name;
    }
}

TEST(Manifest, FieldsAndSignedPart) {
    std::string digest;
    // Every byte gets two different digits, so swapped halves would show: i = 0 gives "0f", which
    // is 0x0F and not 0xF0, and i = 1 gives "1e". The pattern repeats after 16 bytes.
    for (int i = 0; i < 32; ++i) {
        digest += "0123456789abcdef"[i % 16];
        digest += "fedcba9876543210"[i % 16];
    }
    const std::string bytes = manifest(kManifestTag, "1.23.4", "16777216", digest, kSignature);
    const auto parsed = parseManifest(bytes);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->version, "1.23.4");
    EXPECT_EQ(parsed->size, 16'777'216u);
    EXPECT_EQ(parsed->digest[0], 0x0F);
    EXPECT_EQ(parsed->digest[1], 0x1E);
    // Through the fourth line feed, not one byte more or less.
    EXPECT_EQ(parsed->signedPart, bytes.substr(0, bytes.size() - 769));
    EXPECT_EQ(parsed->signedPart.back(), '\n');
}

TEST(Version, OrderAndGrammar) {
    // The number is major * 1000000 + minor * 1000 + patch, so 1.22.0 gives 1000000 + 22000 + 0.
    // No part exceeds 999, so parts cannot spill into each other, and the largest result fits in
    // 32 bits.
    EXPECT_EQ(versionNumber("1.22.0"), 1'022'000u);
    EXPECT_EQ(versionNumber("999.999.999"), 999'999'999u);
    EXPECT_EQ(versionNumber("1.0.0"), 1'000'000u);
    // Covers the empty string, wrong part counts, leading zeros, major 0, parts above 999, empty
    // parts, letters, spaces and a sign.
    for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "0.0.1",
                            "1000.0.0", "1.1000.0", "1.0.1000", "1..0", ".1.0", "1.0.", "a.b.c",
                            "1.2.3 ", " 1.2.3", "1.-2.3", "123456789.0.0"}) {
        EXPECT_FALSE(versionNumber(bad)) << bad;
    }
    EXPECT_FALSE(isNewerThanRunning(L"1.22.0"));
    EXPECT_TRUE(isNewerThanRunning(L"1.22.1"));
    EXPECT_TRUE(isNewerThanRunning(L"1.23.0"));
    EXPECT_TRUE(isNewerThanRunning(L"2.0.0"));
    // A high patch does not make up for a lower minor: 1021999 is below 1022000.
    EXPECT_FALSE(isNewerThanRunning(L"1.21.999"));
    EXPECT_FALSE(isNewerThanRunning(L"0.99.0"));
    // Text that is not a valid version counts as not newer, even where its leading number is
    // larger.
    EXPECT_FALSE(isNewerThanRunning(L"1000.0.0"));
    EXPECT_FALSE(isNewerThanRunning(L""));
    // Compared as numbers, never as text.
    EXPECT_TRUE(isNewerThanRunning(L"1.100.0"));
    // As text "1.3.0" would sort after "1.22.0"; as numbers 1003000 is below 1022000.
    EXPECT_FALSE(isNewerThanRunning(L"1.3.0"));
}

// Binary mode matters on Windows, where text mode would alter line-end bytes in the key. A file
// that cannot be opened gives an empty string, which the size check in the caller catches.
std::string builtInKeyFile() {
    std::ifstream in(std::string(ZELK_SOURCE_DIR) + "/resources/update-public-key.blob",
                     std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PublicKey, BlobRoundTripAndRejects) {
    const std::string file = builtInKeyFile();
    ASSERT_EQ(file.size(), kPublicKeyBlobBytes);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
    const auto key = parsePublicKeyBlob(bytes, file.size());
    ASSERT_TRUE(key);
    EXPECT_EQ(key->modulus.size(), 384u);
    // The exponent 65537 as big-endian bytes without leading zeros.
    EXPECT_EQ(key->exponent, (std::vector<std::uint8_t>{0x01, 0x00, 0x01}));
    // Building the blob again from the parsed numbers has to reproduce the file byte for byte.
    EXPECT_EQ(publicKeyBlob(*key), PublicKeyBlob(bytes, bytes + file.size()));
    EXPECT_EQ(publicKeyBlobFromFile(file), PublicKeyBlob(bytes, bytes + file.size()));

    struct Damage {
        std::size_t at;
        std::uint8_t value;
    };
    // Each entry overwrites one byte in a new copy of the good file, so a refusal can come only
    // from that byte. Its offset is printed when the damage goes unnoticed.
    for (const Damage& d : {Damage{0, 'X'}, Damage{5, 0x08}, Damage{8, 4}, Damage{12, 0},
                            Damage{16, 1}, Damage{20, 1}, Damage{27, 0}}) {
        std::string bad = file;
        bad[d.at] = static_cast<char>(d.value);
        EXPECT_FALSE(
            parsePublicKeyBlob(reinterpret_cast<const std::uint8_t*>(bad.data()), bad.size()))
            << d.at;
    }
    // The length has to match exactly: one byte less and one byte more are both refused.
    EXPECT_FALSE(parsePublicKeyBlob(bytes, file.size() - 1));
    EXPECT_FALSE(publicKeyBlobFromFile(file + "x"));
    // A modulus of 383 bytes instead of 384. The change is made on a copy, so key stays good for
    // the next case.
    RsaPublicKey small = *key;
    small.modulus.pop_back();
    EXPECT_FALSE(publicKeyBlob(small));
    RsaPublicKey bigExponent = *key;
    // Four bytes, the value 16777217, where the built-in key has three.
    bigExponent.exponent = {1, 0, 0, 1};
    EXPECT_FALSE(publicKeyBlob(bigExponent));
}

TEST(PublicKey, PemShapesThatAreNotKeys) {
    // The last two texts carry the same body as the key accepted below, so only the missing end
    // line and the certificate label can be what rules them out.
    for (const char* text :
         {"", "-----BEGIN PUBLIC KEY-----\n-----END PUBLIC KEY-----\n",
          "-----BEGIN PUBLIC KEY-----\nMAA=\n-----END PUBLIC KEY-----\n",
          "-----BEGIN PUBLIC KEY-----\n!!!!\n-----END PUBLIC KEY-----\n",
          "-----BEGIN RSA PUBLIC KEY-----\nMAYCAQECAQE=\n",
          "-----BEGIN CERTIFICATE-----\nMAYCAQECAQE=\n-----END CERTIFICATE-----\n"}) {
        EXPECT_FALSE(parsePublicKeyPem(text)) << text;
    }
    // SEQUENCE { INTEGER 1, INTEGER 1 } as PKCS#1: a key, but not one the
    // program can use.
    const auto tiny = parsePublicKeyPem(
        "-----BEGIN RSA PUBLIC KEY-----\nMAYCAQECAQE=\n-----END RSA PUBLIC KEY-----\n");
    ASSERT_TRUE(tiny);
    EXPECT_FALSE(publicKeyBlob(*tiny));
}

}  // namespace
}  // namespace updates
