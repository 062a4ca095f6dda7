#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelk::test {

// Builds ISO base media boxes by hand, for files a writer would never make.
inline std::string be32(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

inline std::string mp4Box(const char* type, const std::string& body) {
    return be32(static_cast<std::uint32_t>(body.size() + 8)) + type + body;
}

// A full box: version and flags, then the body.
inline std::string mp4FullBox(const char* type, const std::string& body, std::uint8_t version = 0,
                              std::uint32_t flags = 0) {
    return mp4Box(type, be32(static_cast<std::uint32_t>(version) << 24 | flags) + body);
}

// What the smallest sound MP4 is made of: one track of `samples` samples of
// `sampleBytes` each, all in one chunk at `chunkOffset`.
struct Mp4Fixture {
    std::uint32_t samples = 3;
    std::uint32_t sampleBytes = 100;
    std::uint32_t chunkOffset = 0;  // 0: the start of the "mdat" body

    std::string moov() const {
        const std::string mvhd = mp4FullBox(
            "mvhd", be32(0) + be32(0) + be32(1000) + be32(samples * 40) + std::string(80, '\0'));
        const std::string tkhd = mp4FullBox(
            "tkhd",
            be32(0) + be32(0) + be32(1) + be32(0) + be32(samples * 40) + std::string(60, '\0'), 0,
            3);
        const std::string mdhd =
            mp4FullBox("mdhd", be32(0) + be32(0) + be32(1000) + be32(samples * 40) + be32(0));
        const std::string hdlr =
            mp4FullBox("hdlr", be32(0) + "vide" + std::string(12, '\0') + std::string(1, '\0'));
        const std::string stsd =
            mp4FullBox("stsd", be32(1) + mp4Box("avc1", std::string(78, '\0')));
        const std::string stts = mp4FullBox("stts", be32(1) + be32(samples) + be32(40));
        const std::string stsc = mp4FullBox("stsc", be32(1) + be32(1) + be32(samples) + be32(1));
        std::string sizes;
        for (std::uint32_t i = 0; i < samples; ++i) {
            sizes += be32(sampleBytes);
        }
        const std::string stsz = mp4FullBox("stsz", be32(0) + be32(samples) + sizes);
        const std::string stco = mp4FullBox("stco", be32(1) + be32(chunkOffset));
        const std::string stbl = mp4Box("stbl", stsd + stts + stsc + stsz + stco);
        const std::string minf = mp4Box("minf", stbl);
        const std::string trak = mp4Box("trak", tkhd + mp4Box("mdia", mdhd + hdlr + minf));
        return mp4Box("moov", mvhd + trak);
    }

    // ftyp, mdat, then moov with the chunk offset pointing into the mdat.
    std::string file() {
        const std::string ftyp = mp4Box("ftyp", "isom" + be32(512) + "isomiso2");
        const std::string mdat = mp4Box("mdat", std::string(samples * sampleBytes, '\x5a'));
        if (chunkOffset == 0) {
            chunkOffset = static_cast<std::uint32_t>(ftyp.size() + 8);
        }
        return ftyp + mdat + moov();
    }
};

}  // namespace zelk::test
