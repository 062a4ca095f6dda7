#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace zelk::test {

// A sound device playing a steady 997 Hz tone (48 kHz float stereo, at a
// quarter of full scale) the way real ones deliver it: 10 ms packets handed
// over 10 to 30 ms after their capture time, optionally in bursts, with
// capture time stamps that may wander from the truth and a clock that may run
// a little fast against the system's. Times are on the system clock, in
// 100-ns units.
struct LateTone {
    static constexpr std::int64_t kPacketFrames = 480;
    static constexpr double kHz = 997;
    static constexpr float kAmplitude = 0.25f;

    std::int64_t origin = 0;          // capture time of the first frame
    std::int64_t minDelay = 100'000;  // 10 ms
    std::int64_t maxDelay = 300'000;  // 30 ms
    std::int64_t burst = 0;           // packets are handed over at multiples of this
    double fast = 0;                  // the device clock's rate error (1e-3: 0.1 % fast)
    std::function<std::int64_t(std::int64_t)> stampError;  // of packet k's time stamp

    struct Packet {
        std::int64_t time = 0;       // its time stamp
        std::int64_t available = 0;  // when the device hands it over
        std::vector<float> samples;  // interleaved stereo
    };

    // Capture time of packet k's first frame as the system clock sees it.
    std::int64_t trueTime(std::int64_t k) const {
        return origin + static_cast<std::int64_t>(static_cast<double>(k) * 100'000.0 / (1 + fast));
    }

    Packet packet(std::int64_t k) const {
        Packet packet;
        packet.time = trueTime(k) + (stampError ? stampError(k) : 0);
        // A fixed pseudo-random delay per packet, never handing one over
        // before the one ahead of it.
        std::uint32_t seed = static_cast<std::uint32_t>(k) * 2654435761u;
        seed ^= seed >> 13;
        const std::int64_t spread = std::max<std::int64_t>(1, maxDelay - minDelay);
        std::int64_t available = trueTime(k + 1) + minDelay + seed % spread;
        if (burst > 0) {
            available = (available + burst - 1) / burst * burst;
        }
        packet.available = available;
        packet.samples.resize(kPacketFrames * 2);
        for (std::int64_t i = 0; i < kPacketFrames; ++i) {
            const double phase =
                2 * 3.14159265358979 * kHz * static_cast<double>(k * kPacketFrames + i) / 48'000.0;
            const float v = kAmplitude * static_cast<float>(std::sin(phase));
            packet.samples[2 * i] = v;
            packet.samples[2 * i + 1] = v;
        }
        return packet;
    }

    // Handed over by now: packets next, next + 1, … in order (a later packet
    // with an earlier hand-over time waits for the one ahead of it).
    bool due(std::int64_t k, std::int64_t now) const { return packet(k).available <= now; }
};

}  // namespace zelk::test
