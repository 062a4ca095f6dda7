#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "replay/replay_store.h"
#include "tests/support/failure_of.h"

namespace zelk::test {

using Bytes = std::vector<std::uint8_t>;

// A stand-in for the JPEG of tick n: distinct content and length per n.
inline Bytes picture(int n, std::size_t baseSize = 300) {
    Bytes bytes(baseSize + static_cast<std::size_t>(n % 17));
    std::uint32_t state = 0x9E3779B9u * static_cast<std::uint32_t>(n + 1);
    for (auto& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

// A tenth of a second of stereo 16-bit sound for tick n (19 200 bytes).
inline Bytes sound(int n) {
    Bytes bytes(19200);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + static_cast<std::size_t>(n) * 13);
    }
    return bytes;
}

inline void push(ReplayStore& store, const Bytes& video, const Bytes& audio = {}) {
    store.push(video.data(), video.size(), audio.data(), audio.size());
}

inline Bytes opened(ReplayStore& store, const SealedRecord& record) {
    Bytes buffer;
    store.open(record, buffer);
    return buffer;
}

inline std::uint64_t nonceNumber(const Nonce& nonce) {
    std::uint64_t number = 0;
    for (int i = 7; i >= 0; --i) {
        number = number << 8 | nonce[static_cast<std::size_t>(i)];
    }
    return number;
}

}  // namespace zelk::test
