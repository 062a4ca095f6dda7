/*
 * Milliseconds since boot as 64 bits, so no wrap after 49.7 days.
 */
#include <windows.h>

#include "updates/deployment.h"

namespace updates {

std::uint64_t tickCount() {
    return GetTickCount64();
}

}  // namespace updates
