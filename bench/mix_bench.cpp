// Mixing and draining one second of sound: two sources (computer sound and
// microphone) in 10 ms packets, drained after each pair of packets like the
// writers do. Compares MixBuffer with a literal per-frame version of the same
// algorithm (modulo and division per frame, format tests per sample), the
// plain way to write it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/mix_buffer.h"

namespace {

using zelk::MixBuffer;
using zelk::SampleFormat;

// Samples are interleaved and the sine advances per sample, so in stereo the two channels hold
// neighbouring points of one wave. A non-float format is written as 16-bit whatever bytesPerSample
// says, so it has to be 2 there, and 4 for float.
std::vector<std::uint8_t> tone(const SampleFormat& format, std::int64_t frames) {
    std::vector<std::uint8_t> bytes(frames * format.channels * format.bytesPerSample);
    for (std::int64_t i = 0; i < frames * format.channels; ++i) {
        // Two sources at 0.3 add up to at most 0.6, so the drain never has to clip.
        const float value = 0.3f * std::sin(static_cast<float>(i) * 0.01f);
        if (format.isFloat) {
            std::memcpy(bytes.data() + i * 4, &value, 4);
        } else {
            const auto sample = static_cast<std::int16_t>(value * 32767);
            std::memcpy(bytes.data() + i * 2, &sample, 2);
        }
    }
    return bytes;
}

// The same placement, resampling, ring and drain, written frame by frame.
class LiteralMix {
public:
    void mixPacket(const SampleFormat& format, const std::uint8_t* data, std::int64_t frames,
                   std::int64_t pos) {
        // Rounds to the nearest output length: 441 frames at 44100 Hz give 21190050 / 44100 = 480.
        const std::int64_t outCount = (frames * 48000 + format.rate / 2) / format.rate;
        const std::int64_t skip = pos < 0 ? -pos : 0;
        // d is the source position in 1/48000 of a source frame, so adding the rate moves one
        // output frame on without accumulating error. Output before position 0 is skipped here and
        // in k alike, which also keeps k % size non-negative.
        std::int64_t d = skip * format.rate;
        for (std::int64_t k = pos + skip; k < pos + outCount; ++k, d += format.rate) {
            // Frames already drained, or too far ahead for the largest ring of 96000, are dropped;
            // d still advances in the loop header, so the later ones stay aligned.
            if (k < readPos_ || k > readPos_ + 95999) {
                continue;
            }
            // An empty ring always ends up here, so the modulo below never divides by zero.
            if (k - readPos_ >= static_cast<std::int64_t>(ring_.size())) {
                grow(k - readPos_ + 1);
            }
            const std::int64_t i0 = d / 48000;
            // The last source frame has no successor and is blended with itself. At 44100 Hz
            // output frame 479 has d = 21123900, so i0 = 440 and i1 stays 440.
            const std::int64_t i1 = std::min(i0 + 1, frames - 1);
            const float f = static_cast<float>(d % 48000) / 48000.0f;
            for (int c = 0; c < 2; ++c) {
                // Mono feeds both output channels; of more than two channels only the first two
                // are used.
                const int source = c == 1 && format.channels > 1 ? 1 : 0;
                const float s0 = sample(format, data, i0, source);
                const float s1 = sample(format, data, i1, source);
                ring_[k % ring_.size()][c] += s1 * f + (1 - f) * s0;
            }
        }
    }

    // Before any packet has arrived this writes silence, yet the read position still advances, so
    // packets for that stretch are later dropped as too old.
    void drain(std::int64_t count, std::uint8_t* out) {
        for (std::int64_t i = 0; i < count; ++i) {
            for (int c = 0; c < 2; ++c) {
                std::int16_t value = 0;
                if (!ring_.empty()) {
                    float& v = ring_[(readPos_ + i) % ring_.size()][c];
                    value = v < -1 ? -32767 : v > 1 ? 32767 : static_cast<std::int16_t>(v * 32767);
                    // mixPacket adds to the slot, so it must be zero before the ring wraps round
                    // to it.
                    v = 0;
                }
                std::memcpy(out + i * 4 + c * 2, &value, 2);
            }
        }
        readPos_ += count;
    }

private:
    static float sample(const SampleFormat& format, const std::uint8_t* data, std::int64_t frame,
                        int channel) {
        const std::uint8_t* p = data + (frame * format.channels + channel) * format.bytesPerSample;
        if (format.isFloat) {
            float value;
            std::memcpy(&value, p, 4);
            return value;
        }
        std::uint32_t bits = 0;
        for (int b = 0; b < format.bytesPerSample; ++b) {
            // Little-endian bytes go to the top of the word so that the sign lands in bit 31. For
            // 16 bits the shifts are 16 and 24: 0x4000 becomes 0x40000000, which is 0.5.
            bits |= static_cast<std::uint32_t>(p[b]) << (8 * (4 - format.bytesPerSample + b));
        }
        return static_cast<float>(static_cast<std::int32_t>(bits)) * (1.0f / 2147483648.0f);
    }

    void grow(std::int64_t needed) {
        const std::int64_t old = ring_.size();
        // An empty ring starts at 12000 and doubles up to the cap of 96000. The window check in
        // mixPacket keeps needed within that cap.
        std::int64_t next = old > 6000 ? (old >= 48001 ? 96000 : old * 2) : 12000;
        if (next < needed) {
            next = std::min<std::int64_t>(needed, 96000);
        }
        std::vector<std::array<float, 2>> ring(next);
        // A frame's slot depends on the ring size, so each one is placed anew: going from 12000 to
        // 24000, frame 15000 moves from slot 3000 to slot 15000.
        for (std::int64_t k = readPos_; k < readPos_ + old; ++k) {
            ring[k % next] = ring_[k % old];
        }
        ring_.swap(ring);
    }

    std::vector<std::array<float, 2>> ring_;
    std::int64_t readPos_ = 0;
};

template <typename Mix>
void mixSecond(benchmark::State& state, const SampleFormat& microphone) {
    const SampleFormat loopback{2, 4, 48000, true};
    const std::int64_t micFrames = microphone.rate / 100;
    const std::vector<std::uint8_t> a = tone(loopback, 480);
    const std::vector<std::uint8_t> b = tone(microphone, micFrames);
    std::vector<std::uint8_t> pcm(480 * 4);
    Mix mix;
    // Counts on across iterations because the mix keeps its read position; starting again at 0
    // would make every later packet too old.
    std::int64_t second = 0;
    for (auto _ : state) {
        for (int packet = 0; packet < 100; ++packet) {
            const std::int64_t pos = second * 48000 + packet * 480;
            mix.mixPacket(loopback, a.data(), 480, pos);
            mix.mixPacket(microphone, b.data(), micFrames, pos);
            if (packet >= 6) {  // the writers trail the clock by about 62.5 ms
                mix.drain(480, pcm.data());
            }
        }
        // The loop above drained 94 packets; these six complete 48000 frames, so the next
        // iteration starts with the read position exactly at its first packet.
        for (int packet = 0; packet < 6; ++packet) {
            mix.drain(480, pcm.data());
        }
        benchmark::DoNotOptimize(pcm.data());
        ++second;
    }
    state.SetItemsProcessed(state.iterations() * 48000);
    state.counters["ns_per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 48000,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Gives MixBuffer's free drain function the member form that mixSecond calls.
struct MixBufferAdapter {
    MixBuffer buffer;
    void mixPacket(const SampleFormat& f, const std::uint8_t* d, std::int64_t n, std::int64_t p) {
        buffer.mixPacket(f, d, n, p);
    }
    void drain(std::int64_t count, std::uint8_t* out) { zelk::drain(buffer, count, out); }
};

void BM_MixBuffer_TwoFloat48k(benchmark::State& state) {
    mixSecond<MixBufferAdapter>(state, {2, 4, 48000, true});
}
void BM_Literal_TwoFloat48k(benchmark::State& state) {
    mixSecond<LiteralMix>(state, {2, 4, 48000, true});
}
void BM_MixBuffer_Float48kAndMic44k16bit(benchmark::State& state) {
    // Mono 16-bit at 44100 Hz brings in the integer decoding and the interpolation between source
    // frames, which the 48 kHz float case does not need.
    mixSecond<MixBufferAdapter>(state, {1, 2, 44100, false});
}
void BM_Literal_Float48kAndMic44k16bit(benchmark::State& state) {
    mixSecond<LiteralMix>(state, {1, 2, 44100, false});
}

BENCHMARK(BM_MixBuffer_TwoFloat48k);
BENCHMARK(BM_Literal_TwoFloat48k);
BENCHMARK(BM_MixBuffer_Float48kAndMic44k16bit);
BENCHMARK(BM_Literal_Float48kAndMic44k16bit);

}  // namespace
