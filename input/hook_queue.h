#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace zelk {

// A key event as the low-level hook saw it, small enough for one atomic word.
struct QueuedKeyEvent {
    std::uint8_t vk = 0;
    std::uint8_t scan = 0;
    bool extended = false;
    bool down = false;
    bool altFlag = false;
    bool swallowed = false;
    std::uint32_t time = 0;  // the event's millisecond tick

    bool operator==(const QueuedKeyEvent&) const = default;
};

std::uint64_t packKeyEvent(const QueuedKeyEvent& event);
QueuedKeyEvent unpackKeyEvent(std::uint64_t word);

// The queue between the low-level hook (one producer) and the thread that
// reads its events (one consumer). A fixed ring of atomic words: pushing takes
// no lock and allocates nothing, so the hook never waits on another thread
// (Windows drops a hook that answers too slowly). A full ring drops the event
// and counts it.
class HookEventQueue {
public:
    static constexpr std::size_t kCapacity = 256;

    bool push(const QueuedKeyEvent& event);
    std::optional<QueuedKeyEvent> pop();
    std::uint32_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

private:
    std::array<std::atomic<std::uint64_t>, kCapacity> slots_{};
    // Each side keeps its own index and a copy of the other's on its own
    // cache line, and reads the other's index only when its copy says the
    // ring is full (producer) or empty (consumer).
    alignas(64) std::atomic<std::size_t> head_{0};  // next slot to read
    std::size_t tailSeen_ = 0;                      // consumer's copy of tail_
    alignas(64) std::atomic<std::size_t> tail_{0};  // next slot to write
    std::size_t headSeen_ = 0;                      // producer's copy of head_
    std::atomic<std::uint32_t> dropped_{0};
};

// Raises bits in the pending-event word; true when one of them went from 0 to
// 1, that is when the reader must be told (one message in flight per bit).
inline bool raisePendingBits(std::atomic<std::uint32_t>& pending, std::uint32_t bits) {
    if (bits == 0) {
        return false;
    }
    const std::uint32_t before = pending.fetch_or(bits, std::memory_order_acq_rel);
    return (before & bits) != bits;
}

}  // namespace zelk
