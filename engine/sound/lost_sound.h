#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>

namespace zelk {

// Stretches of a recording's timeline (48 kHz frame positions) whose pictures
// one file does not show, because a late frame was written fewer times than
// the periods it stood for (the copies are capped so that a suspended machine
// does not fill the disk with one picture). That file leaves their sound out
// as well, so that its picture and sound stay together for the rest of the
// recording.
class LostSound {
public:
    // Frames [from, to) of the timeline are lost; stretches come in order.
    void lose(std::int64_t from, std::int64_t to) {
        if (to <= from) {
            return;
        }
        if (!stretches_.empty() && from <= stretches_.back().to) {
            stretches_.back().to = std::max(stretches_.back().to, to);
        } else {
            stretches_.push_back({from, to});
        }
        lost_ += to - from;
    }

    // Hands keep(offset, count) the pieces of the frames [position,
    // position + count) that the file keeps, offsets counted from position.
    // Positions must not go back between calls.
    template <typename Keep>
    void keep(std::int64_t position, std::int64_t count, Keep&& keep) {
        const std::int64_t end = position + count;
        std::int64_t at = position;
        while (at < end) {
            while (!stretches_.empty() && stretches_.front().to <= at) {
                stretches_.pop_front();
            }
            if (stretches_.empty() || stretches_.front().from >= end) {
                keep(at - position, end - at);
                return;
            }
            const Stretch& next = stretches_.front();
            if (next.from > at) {
                keep(at - position, next.from - at);
            }
            at = std::min(end, next.to);
        }
    }

    // All frames ever lost.
    std::int64_t lostFrames() const { return lost_; }

private:
    struct Stretch {
        std::int64_t from;
        std::int64_t to;
    };
    std::deque<Stretch> stretches_;
    std::int64_t lost_ = 0;
};

}  // namespace zelk
