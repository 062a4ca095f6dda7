#pragma once

#include <cstdint>

namespace zelk {

enum class AppState : std::int32_t {
    Idle = 0,
    Starting = 1,  // session thread launched, no frame yet
    Recording = 2,
    Stopping = 3,  // stop requested, file being finished
};

}  // namespace zelk
