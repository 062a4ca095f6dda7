#pragma once

// Walks the marker segments of a JPEG image up to its scan, independently of
// any codec, so that the tests can check what kind of image an encoder wrote.

#include <cstdint>
#include <string>
#include <vector>

namespace zelk::test {

struct JpegComponent {
    int id = 0;
    int horizontal = 0;  // sampling factors
    int vertical = 0;
};

struct JpegInfo {
    std::string error;    // empty when the structure is sound
    int frameMarker = 0;  // 0xC0 baseline, 0xC2 progressive, …
    int precision = 0;
    int width = 0;
    int height = 0;
    int components = 0;
    std::vector<JpegComponent> sampling;
    int firstLumaQuantiser = -1;  // entry 0 of quantisation table 0
};

inline JpegInfo parseJpeg(const std::vector<std::uint8_t>& b) {
    JpegInfo info;
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) {
        info.error = "no start-of-image marker";
        return info;
    }
    if (b[b.size() - 2] != 0xFF || b[b.size() - 1] != 0xD9) {
        info.error = "no end-of-image marker";
        return info;
    }
    std::size_t at = 2;
    while (at + 4 <= b.size()) {
        if (b[at] != 0xFF) {
            info.error = "marker expected at " + std::to_string(at);
            return info;
        }
        const int marker = b[at + 1];
        const std::size_t length = static_cast<std::size_t>(b[at + 2]) << 8 | b[at + 3];
        if (length < 2 || at + 2 + length > b.size()) {
            info.error = "segment runs past the end at " + std::to_string(at);
            return info;
        }
        const std::uint8_t* s = b.data() + at + 4;
        if (marker == 0xDA) {
            break;  // start of scan: entropy-coded data follows
        }
        if (marker == 0xDB && info.firstLumaQuantiser < 0 && length >= 67 && (s[0] & 0x0F) == 0) {
            info.firstLumaQuantiser = (s[0] >> 4) == 0 ? s[1] : (s[1] << 8 | s[2]);
        }
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            if (length < 8) {
                info.error = "short frame header";
                return info;
            }
            info.frameMarker = marker;
            info.precision = s[0];
            info.height = s[1] << 8 | s[2];
            info.width = s[3] << 8 | s[4];
            info.components = s[5];
            for (int c = 0; c < info.components && static_cast<std::size_t>(8 + 3 * c) < length - 2;
                 ++c) {
                info.sampling.push_back({s[6 + 3 * c], s[7 + 3 * c] >> 4, s[7 + 3 * c] & 0x0F});
            }
        }
        at += 2 + length;
    }
    if (info.frameMarker == 0) {
        info.error = "no frame header";
    }
    return info;
}

}  // namespace zelk::test
