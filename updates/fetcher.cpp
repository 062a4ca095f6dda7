/*
 * Works out the time limit of a whole request from a fixed allowance and the size of the largest
 * body.
 */
#include "updates/fetcher.h"

#include <algorithm>
#include <cstdint>

namespace updates {

int totalLimitMilliseconds(const Timeouts& timeouts, std::size_t maximum) {
    // At least 1, so the division below cannot be by zero. With the defaults, a maximum of 65,536
    // bytes adds 1,000 ms to 30,000.
    const std::uint64_t rate = std::max<std::size_t>(timeouts.minimumBytesPerSecond, 1);
    const std::uint64_t body = static_cast<std::uint64_t>(maximum) * 1000 / rate;
    return static_cast<int>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(timeouts.total) + body, 0x7FFFFFFF));
}

}  // namespace updates
