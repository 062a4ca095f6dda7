/*
 * Converts RSA public keys between the fixed 411-byte blob and an exponent and modulus pair, and
 * reads the same pair from PEM. A PEM key passes through pemBody, decodeBase64 and the Der cursor,
 * with the PKCS#1 structure at the end of both PEM forms. publicKeyBlobFromFile tries the blob
 * first and PEM second. The PEM parsers take any key size; the 3072-bit limit is applied where a
 * blob is read or built.
 */
#include "updates/public_key.h"

#include <algorithm>
#include <string>

namespace updates {

namespace {

constexpr std::uint32_t kRsaPublicMagic = 0x31415352;  // "RSA1"
constexpr std::size_t kModulusBytes = 384;
constexpr std::size_t kExponentBytes = 3;
constexpr std::size_t kHeaderBytes = 24;

// Each byte is widened to unsigned before the shift; as a promoted int, a byte of 0x80 or more
// shifted by 24 would not fit.
std::uint32_t readLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Lowest byte first: 0x31415352 is written as 52 53 41 31, which reads "RSA1" in the blob.
void writeLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// A number that is all zero bytes comes back empty, and the callers use that to reject a zero
// exponent or modulus.
std::vector<std::uint8_t> withoutLeadingZeros(const std::uint8_t* p, std::size_t size) {
    std::size_t skip = 0;
    while (skip < size && p[skip] == 0) {
        ++skip;
    }
    return std::vector<std::uint8_t>(p + skip, p + size);
}

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

// Collects 6 bits per character and writes three bytes for every four characters. Whitespace is
// skipped anywhere, so PEM line breaks need no treatment beforehand. After the first '=' only
// whitespace and further '=' may follow.
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text) {
    std::vector<std::uint8_t> out;
    std::uint32_t bits = 0;
    int count = 0;
    bool padding = false;
    for (char c : text) {
        if (c == '\n' || c == '\r' || c == ' ' || c == '\t') {
            continue;
        }
        if (c == '=') {
            padding = true;
            continue;
        }
        const int value = base64Value(c);
        if (value < 0 || padding) {
            return std::nullopt;
        }
        bits = bits << 6 | static_cast<std::uint32_t>(value);
        if (++count == 4) {
            out.push_back(static_cast<std::uint8_t>(bits >> 16));
            out.push_back(static_cast<std::uint8_t>(bits >> 8));
            out.push_back(static_cast<std::uint8_t>(bits));
            bits = 0;
            count = 0;
        }
    }
    // One leftover character holds 6 bits, too few for a byte.
    if (count == 1) {
        return std::nullopt;
    }
    // Two characters hold 12 bits, of which the low 4 are filler: "TQ==" gives 19 * 64 + 16 =
    // 1232, and 1232 >> 4 = 77, the letter M. Three characters hold 18 bits, with 2 of filler
    // below two bytes.
    if (count == 2) {
        out.push_back(static_cast<std::uint8_t>(bits >> 4));
    } else if (count == 3) {
        out.push_back(static_cast<std::uint8_t>(bits >> 10));
        out.push_back(static_cast<std::uint8_t>(bits >> 2));
    }
    return out;
}

// A cursor over DER: reads one tag-length-value element at a time.
class Der {
public:
    Der(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // Reads an element with the given tag; its contents become `inner`.
    bool next(std::uint8_t tag, Der& inner) {
        // at_ never exceeds size_, so the subtraction can't wrap. Tag and length byte must both be
        // present. The cursor and inner change only on success.
        if (size_ - at_ < 2 || data_[at_] != tag) {
            return false;
        }
        std::size_t pos = at_ + 1;
        std::size_t length = data_[pos++];
        // With the top bit set, the low 7 bits count the length bytes that follow: 82 01 0A means
        // two bytes, 1 * 256 + 10 = 266. A count of zero is the indefinite form, which DER
        // forbids; the limit of 3 keeps the length below 16 MiB.
        if (length & 0x80) {
            const std::size_t octets = length & 0x7F;
            if (octets == 0 || octets > 3 || size_ - pos < octets) {
                return false;
            }
            length = 0;
            for (std::size_t i = 0; i < octets; ++i) {
                length = length << 8 | data_[pos++];
            }
        }
        // Compared with what is left rather than as pos + length, so the sum can't overflow.
        if (size_ - pos < length) {
            return false;
        }
        inner = Der(data_ + pos, length);
        at_ = pos + length;
        return true;
    }

    bool atEnd() const { return at_ == size_; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

constexpr std::uint8_t kSequence = 0x30;
constexpr std::uint8_t kInteger = 0x02;
constexpr std::uint8_t kBitString = 0x03;
constexpr std::uint8_t kObjectId = 0x06;

// RSAPublicKey ::= SEQUENCE { modulus INTEGER, publicExponent INTEGER }
std::optional<RsaPublicKey> parsePkcs1(Der der) {
    Der sequence(nullptr, 0), modulus(nullptr, 0), exponent(nullptr, 0);
    // Both atEnd calls reject trailing bytes, after the sequence and inside it. DER integers are
    // signed, so a set top bit would mean a negative number; the sizes are tested before data()[0]
    // is read.
    if (!der.next(kSequence, sequence) || !der.atEnd() || !sequence.next(kInteger, modulus) ||
        !sequence.next(kInteger, exponent) || !sequence.atEnd() || modulus.size() == 0 ||
        exponent.size() == 0 || (modulus.data()[0] & 0x80) || (exponent.data()[0] & 0x80)) {
        return std::nullopt;
    }
    // A 3072-bit modulus arrives as 385 bytes, because a zero byte in front keeps it positive;
    // stripping it leaves the 384 that publicKeyBlob expects.
    RsaPublicKey key{withoutLeadingZeros(exponent.data(), exponent.size()),
                     withoutLeadingZeros(modulus.data(), modulus.size())};
    if (key.exponent.empty() || key.modulus.empty()) {
        return std::nullopt;
    }
    return key;
}

// SubjectPublicKeyInfo ::= SEQUENCE { SEQUENCE { rsaEncryption, NULL }, BIT STRING }
std::optional<RsaPublicKey> parseSubjectPublicKeyInfo(Der der) {
    static constexpr std::uint8_t kRsaEncryption[] = {0x2A, 0x86, 0x48, 0x86, 0xF7,
                                                      0x0D, 0x01, 0x01, 0x01};
    Der info(nullptr, 0), algorithm(nullptr, 0), oid(nullptr, 0), bits(nullptr, 0);
    // The identifier's size is compared before its bytes, so std::equal stays inside the element.
    // The first byte of a bit string counts unused bits at its end; it must be 0 because the
    // contents are whole bytes.
    if (!der.next(kSequence, info) || !der.atEnd() || !info.next(kSequence, algorithm) ||
        !algorithm.next(kObjectId, oid) || oid.size() != sizeof(kRsaEncryption) ||
        !std::equal(kRsaEncryption, kRsaEncryption + sizeof(kRsaEncryption), oid.data()) ||
        !info.next(kBitString, bits) || !info.atEnd() || bits.size() < 2 || bits.data()[0] != 0) {
        return std::nullopt;
    }
    // Past the unused-bits byte, the bit string holds a complete PKCS#1 key.
    return parsePkcs1(Der(bits.data() + 1, bits.size() - 1));
}

// Returns the text between the first BEGIN line for this label and the next matching END line, as
// a view into text.
std::optional<std::string_view> pemBody(std::string_view text, std::string_view label) {
    const std::string begin = "-----BEGIN " + std::string(label) + "-----";
    const std::string end = "-----END " + std::string(label) + "-----";
    const std::size_t from = text.find(begin);
    if (from == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t bodyStart = from + begin.size();
    const std::size_t to = text.find(end, bodyStart);
    if (to == std::string_view::npos) {
        return std::nullopt;
    }
    return text.substr(bodyStart, to - bodyStart);
}

}  // namespace

std::optional<RsaPublicKey> parsePublicKeyBlob(const std::uint8_t* bytes, std::size_t size) {
    // The size test must stay first: it makes every later read in this condition valid. The layout
    // adds up to 24 + 3 + 384 = 411 bytes, and the last test requires the top modulus bit, so the
    // key has exactly 3072 bits.
    if (size != kPublicKeyBlobBytes || readLe32(bytes) != kRsaPublicMagic ||
        readLe32(bytes + 4) != kModulusBytes * 8 || readLe32(bytes + 8) != kExponentBytes ||
        readLe32(bytes + 12) != kModulusBytes || readLe32(bytes + 16) != 0 ||
        readLe32(bytes + 20) != 0 || (bytes[kHeaderBytes + kExponentBytes] & 0x80) == 0) {
        return std::nullopt;
    }
    RsaPublicKey key{
        withoutLeadingZeros(bytes + kHeaderBytes, kExponentBytes),
        std::vector<std::uint8_t>(bytes + kHeaderBytes + kExponentBytes, bytes + size)};
    if (key.exponent.empty()) {
        return std::nullopt;
    }
    return key;
}

// The full BEGIN marker includes the label from its first word, so "PUBLIC KEY" doesn't match
// inside an "RSA PUBLIC KEY" header. Once the first form is found, a failure in it is final.
std::optional<RsaPublicKey> parsePublicKeyPem(std::string_view text) {
    if (auto body = pemBody(text, "PUBLIC KEY")) {
        if (auto der = decodeBase64(*body)) {
            return parseSubjectPublicKeyInfo(Der(der->data(), der->size()));
        }
        return std::nullopt;
    }
    if (auto body = pemBody(text, "RSA PUBLIC KEY")) {
        if (auto der = decodeBase64(*body)) {
            return parsePkcs1(Der(der->data(), der->size()));
        }
    }
    return std::nullopt;
}

std::optional<PublicKeyBlob> publicKeyBlob(const RsaPublicKey& key) {
    // The top bit of the modulus must be set for a key of exactly 3072 bits.
    if (key.modulus.size() != kModulusBytes || (key.modulus.front() & 0x80) == 0 ||
        key.exponent.empty() || key.exponent.size() > kExponentBytes) {
        return std::nullopt;
    }
    PublicKeyBlob blob;
    blob.reserve(kPublicKeyBlobBytes);
    writeLe32(blob, kRsaPublicMagic);
    writeLe32(blob, kModulusBytes * 8);
    writeLe32(blob, kExponentBytes);
    writeLe32(blob, kModulusBytes);
    writeLe32(blob, 0);
    writeLe32(blob, 0);
    // The exponent field is always 3 bytes, so a shorter one is padded in front: 3 becomes 00 00
    // 03.
    blob.insert(blob.end(), kExponentBytes - key.exponent.size(), 0);
    blob.insert(blob.end(), key.exponent.begin(), key.exponent.end());
    blob.insert(blob.end(), key.modulus.begin(), key.modulus.end());
    return blob;
}

std::optional<PublicKeyBlob> publicKeyBlobFromFile(std::string_view contents) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(contents.data());
    // A valid blob is returned byte for byte, not rebuilt from the parsed key.
    if (parsePublicKeyBlob(bytes, contents.size())) {
        return PublicKeyBlob(bytes, bytes + contents.size());
    }
    if (auto key = parsePublicKeyPem(contents)) {
        return publicKeyBlob(*key);
    }
    return std::nullopt;
}

}  // namespace updates
