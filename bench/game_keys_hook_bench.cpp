// The cost of one key event on the low-level hook's path: the in-game key
// decision, the pending-bit update and the push into the event ring. Windows
// drops a hook that answers too slowly, so this path must stay tiny and must
// never wait. The peer is the obvious alternative: a mutex-guarded deque.

#include <benchmark/benchmark.h>

#include <deque>
#include <mutex>

#include "bench/bench_ratio.h"
#include "input/game_keys_rules.h"
#include "input/hook_queue.h"

namespace {

using namespace zelk;

GameKeyEntries watchedEntries() {
    GameKeyEntries entries{};
    entries[kGameKeyStart].code = kVkBackslash;
    entries[kGameKeyStop].code = kGameModControl * 256 + 0x79;
    entries[kGameKeyQuick].code = kGameModAlt * 256 + 'Q';
    entries[kGameKeyFallback].code = kFallbackKeyCode;
    return entries;
}

// Typing in a game: mostly other keys, now and then the Start key, down and up.
HookKeyEvent eventAt(std::uint32_t i) {
    HookKeyEvent event;
    const bool start = i % 16 < 2;
    event.vk = start ? kVkBackslash : 'A' + i % 20;
    event.scan = start ? 0x2B : 0x1E;
    event.down = i % 2 == 0;
    return event;
}

void BM_HookPathRing(benchmark::State& state) {
    GameKeyEntries entries = watchedEntries();
    HookEventQueue queue;
    std::atomic<std::uint32_t> pending{0};
    std::uint32_t i = 0;
    for (auto _ : state) {
        const HookKeyEvent event = eventAt(i++);
        const HookVerdict verdict = gameKeyHookEvent(entries, event, 0, true, true);
        benchmark::DoNotOptimize(raisePendingBits(pending, verdict.bits));
        queue.push({static_cast<std::uint8_t>(event.vk), static_cast<std::uint8_t>(event.scan),
                    event.extended, event.down, event.altFlag, verdict.swallow, i});
        // The reader keeps up, as the UI thread does.
        benchmark::DoNotOptimize(queue.pop());
        pending.store(0, std::memory_order_relaxed);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HookPathRing);

void BM_HookPathMutexDeque(benchmark::State& state) {
    GameKeyEntries entries = watchedEntries();
    std::mutex lock;
    std::deque<QueuedKeyEvent> queue;
    std::uint32_t i = 0;
    for (auto _ : state) {
        const HookKeyEvent event = eventAt(i++);
        const HookVerdict verdict = gameKeyHookEvent(entries, event, 0, true, true);
        {
            std::lock_guard guard(lock);
            queue.push_back({static_cast<std::uint8_t>(event.vk),
                             static_cast<std::uint8_t>(event.scan), event.extended, event.down,
                             event.altFlag, verdict.swallow, i});
        }
        {
            std::lock_guard guard(lock);
            benchmark::DoNotOptimize(queue.front());
            queue.pop_front();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HookPathMutexDeque);

// The producer alone while another thread drains the ring: what the hook
// thread pays with a real reader on another core.
void BM_RingPushWithReader(benchmark::State& state) {
    static HookEventQueue queue;
    if (state.thread_index() == 0) {
        std::uint32_t i = 0;
        for (auto _ : state) {
            benchmark::DoNotOptimize(queue.push({0x41, 0x1E, false, true, false, false, i++}));
        }
    } else {
        for (auto _ : state) {
            benchmark::DoNotOptimize(queue.pop());
        }
    }
}
BENCHMARK(BM_RingPushWithReader)->Threads(2);

// The same with the mutex-guarded deque: the producer now also waits while
// the reader holds the lock.
void BM_MutexDequePushWithReader(benchmark::State& state) {
    static std::mutex lock;
    static std::deque<QueuedKeyEvent> queue;
    if (state.thread_index() == 0) {
        std::uint32_t i = 0;
        for (auto _ : state) {
            std::lock_guard guard(lock);
            if (queue.size() < HookEventQueue::kCapacity) {
                queue.push_back({0x41, 0x1E, false, true, false, false, i++});
            }
        }
    } else {
        for (auto _ : state) {
            std::lock_guard guard(lock);
            if (!queue.empty()) {
                queue.pop_front();
            }
        }
    }
}
BENCHMARK(BM_MutexDequePushWithReader)->Threads(2);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    zelk::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.printRatio("BM_HookPathRing", "BM_HookPathMutexDeque", "of a mutex-guarded deque");
    reporter.printRatio("BM_RingPushWithReader", "BM_MutexDequePushWithReader",
                        "of a mutex-guarded deque, with a reader on another thread");
    benchmark::Shutdown();
    return 0;
}
