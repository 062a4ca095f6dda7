#include "engine/session/presents.h"

namespace zelk {

// Linux has no system-wide trace of other processes' presents that a user
// may open: the monitor stays silent and the adaptive step works from load
// and dropped frames (and the capture's own update counter) alone.
struct TraceApi {};

struct Presents::Trace {};

namespace {

const TraceApi kNoTrace;

}  // namespace

Presents::Presents() : Presents(kNoTrace) {}

Presents::Presents(const TraceApi& api) : api_(api) {}

Presents::~Presents() {
    stop();
}

void Presents::start(std::uint32_t gamePid) {
    if (gamePid == 0) {
        return;
    }
    pid = gamePid;
}

void Presents::stop() {}

}  // namespace zelk
