/*
 * Copies the system's local time unchanged, as SYSTEMTIME already holds full years and months from
 * 1.
 */
#include <windows.h>

#include "base/local_time.h"

namespace zelk {

LocalTime localTimeNow() {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    return {local.wYear,   local.wMonth,  local.wDay,         local.wHour,
            local.wMinute, local.wSecond, local.wMilliseconds};
}

}  // namespace zelk
