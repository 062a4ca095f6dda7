#pragma once

namespace zelk {

struct LocalTime {
    unsigned year = 0;
    unsigned month = 0;
    unsigned day = 0;
    unsigned hour = 0;
    unsigned minute = 0;
    unsigned second = 0;
    unsigned millisecond = 0;
};

// The local wall-clock time, read once per call.
LocalTime localTimeNow();

}  // namespace zelk
