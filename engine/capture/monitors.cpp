/*
 * Reorders its own copy of the list with a stable partition; without a primary the order stays
 * unchanged.
 */
#include "engine/capture/monitors.h"

#include <algorithm>

namespace zelk {

std::vector<MonitorInfo> primaryFirst(std::vector<MonitorInfo> monitors) {
    std::stable_partition(monitors.begin(), monitors.end(),
                          [](const MonitorInfo& monitor) { return monitor.primary; });
    return monitors;
}

}  // namespace zelk
