#pragma once

// Cold input for kernel benchmarks: a ring of distinct frames larger than the
// processor's last-level cache, so that every iteration reads its input from
// memory, as a recording reads the image the screen capture just wrote.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace zelk::bench {

// The largest cache of cpu0 as sysfs lists it (its last level), in bytes;
// 0 when sysfs does not tell.
inline std::size_t lastLevelCacheBytes() {
    std::size_t largest = 0;
    for (int index = 0; index < 16; ++index) {
        std::ifstream file("/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(index) +
                           "/size");
        std::string text;
        if (!(file >> text)) {
            break;
        }
        std::size_t value = std::stoull(text);
        if (text.back() == 'K') {
            value <<= 10;
        } else if (text.back() == 'M') {
            value <<= 20;
        }
        largest = value > largest ? value : largest;
    }
    return largest;
}

// How many frames of frameBytes make a ring of at least twice the last-level
// cache (64 MiB where sysfs does not tell), and at least two.
inline int coldRingFrames(std::size_t frameBytes) {
    const std::size_t cache = lastLevelCacheBytes();
    const std::size_t ring = 2 * (cache > 0 ? cache : std::size_t{32} << 20);
    const std::size_t frames = (ring + frameBytes - 1) / frameBytes;
    return static_cast<int>(frames < 2 ? 2 : frames);
}

}  // namespace zelk::bench
