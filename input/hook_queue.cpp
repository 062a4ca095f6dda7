/*
 * Passes key events from one producer thread to one consumer through a ring of atomic words. Each
 * event is packed into 64 bits, so a slot is written and read whole. Both indexes only grow and
 * are reduced modulo the capacity at access; their difference is the number of queued events.
 */
#include "input/hook_queue.h"

namespace zelk {

// Without this an atomic could hide a lock, which the hook must not take.
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
static_assert(std::atomic<std::size_t>::is_always_lock_free);

// For vk 0x41, scan 0x1E, key down and time 1000 the word is 0x000003E800021E41.
std::uint64_t packKeyEvent(const QueuedKeyEvent& e) {
    const std::uint64_t flags = (e.extended ? 1u : 0u) | (e.down ? 2u : 0u) |
                                (e.altFlag ? 4u : 0u) | (e.swallowed ? 8u : 0u);
    return std::uint64_t{e.vk} | std::uint64_t{e.scan} << 8 | flags << 16 |
           std::uint64_t{e.time} << 32;
}

QueuedKeyEvent unpackKeyEvent(std::uint64_t word) {
    QueuedKeyEvent e;
    e.vk = static_cast<std::uint8_t>(word);
    e.scan = static_cast<std::uint8_t>(word >> 8);
    // The low bits of the time land here as well; the masks below ignore them.
    const auto flags = static_cast<std::uint32_t>(word >> 16);
    e.extended = flags & 1u;
    e.down = flags & 2u;
    e.altFlag = flags & 4u;
    e.swallowed = flags & 8u;
    e.time = static_cast<std::uint32_t>(word >> 32);
    return e;
}

bool HookEventQueue::push(const QueuedKeyEvent& event) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    // A stale headSeen_ can only make the ring look fuller than it is, so it never permits
    // overwriting an unread slot.
    if (tail - headSeen_ >= kCapacity) {
        headSeen_ = head_.load(std::memory_order_acquire);
        if (tail - headSeen_ >= kCapacity) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
    }
    slots_[tail % kCapacity].store(packKeyEvent(event), std::memory_order_relaxed);
    // The release store publishes the slot written above; advancing tail_ first would let the
    // consumer read an old word.
    tail_.store(tail + 1, std::memory_order_release);
    return true;
}

std::optional<QueuedKeyEvent> HookEventQueue::pop() {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    if (head == tailSeen_) {
        tailSeen_ = tail_.load(std::memory_order_acquire);
        if (head == tailSeen_) {
            return std::nullopt;
        }
    }
    const std::uint64_t word = slots_[head % kCapacity].load(std::memory_order_relaxed);
    // Frees the slot, so it must follow the read, or the producer could overwrite the word first.
    head_.store(head + 1, std::memory_order_release);
    return unpackKeyEvent(word);
}

}  // namespace zelk
