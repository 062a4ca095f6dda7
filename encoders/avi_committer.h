#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "encoders/file_stream.h"

namespace zelk {

// What a checkpoint's header says about the file: the end of the last whole
// chunk and the counters up to it.
struct AviCheckpointClaim {
    std::uint64_t end = 0;
    std::uint32_t videoFrames = 0;
    std::uint32_t audioFrames = 0;
    std::uint32_t largestAudioChunk = 0;
};

// The header fields a checkpoint writes, as (file offset, value).
using AviHeaderPatches = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
// The file's first bytes with a checkpoint's fields in place: written in one
// piece, so that no moment shows some fields new and others old.
using AviHeaderBytes = std::vector<std::uint8_t>;

// How one background checkpoint ended. durable: the data up to claim.end is
// on the disk (the header may then claim it, whatever failed afterwards).
struct AviCommitOutcome {
    AviCheckpointClaim claim;
    bool durable = false;
    std::wstring failure;  // the user's message; empty when the checkpoint completed
};

// The thread that makes an AVI's checkpoints durable off the writer's thread,
// through a side channel into the file: first the data is committed, only
// then is the header that claims it written, and committed in turn. One
// checkpoint at a time; the writer skips a checkpoint that finds one running.
class AviCommitter {
public:
    // Starts the thread; raises std::system_error when there is none to be had.
    explicit AviCommitter(std::unique_ptr<FileSideChannel> channel);
    AviCommitter(const AviCommitter&) = delete;
    AviCommitter& operator=(const AviCommitter&) = delete;
    // Waits for the checkpoint under way, then ends the thread.
    ~AviCommitter();

    bool busy();
    // Hands over the next checkpoint; only when not busy.
    void start(const AviCheckpointClaim& claim, AviHeaderBytes header);
    // The outcome of the last checkpoint once it has ended, taken only once.
    std::optional<AviCommitOutcome> takeOutcome();
    // Waits until no checkpoint is under way.
    void wait();

private:
    void run();
    AviCommitOutcome commit(const AviCheckpointClaim& claim, const AviHeaderBytes& header);

    std::unique_ptr<FileSideChannel> channel_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool pending_ = false;  // handed over, not yet ended
    bool stopping_ = false;
    AviCheckpointClaim claim_;
    AviHeaderBytes header_;
    std::optional<AviCommitOutcome> outcome_;
    std::thread thread_;  // last: started once everything it uses exists
};

}  // namespace zelk
