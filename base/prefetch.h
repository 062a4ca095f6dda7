#pragma once

namespace zelk {

// Asks the processor to bring the cache line holding `at` in for a read
// soon; nothing happens when the address is not mapped. An asm statement,
// not _mm_prefetch or __builtin_prefetch: GCC 12 deletes those from some
// functions without a word (its mod-ref analysis takes them for dead code),
// as it did with every prefetch of the smooth scaler.
inline void prefetchForRead(const void* at) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(at)));
#else
    __builtin_prefetch(at, 0, 3);
#endif
}

}  // namespace zelk
