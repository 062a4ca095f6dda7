/*
 * Puts AVI checkpoints on the disk on a thread of its own, so the caller need not wait for it.
 * start() fills a single slot, run() works it off and takeOutcome() hands over the result once.
 * lock_ guards the slot, the flags and the outcome, and changed_ wakes both the worker and wait().
 * A new start() must wait until busy() is false, or it would replace unfinished work.
 */
#include "encoders/avi_committer.h"

#include "encoders/avi_writer.h"

namespace zelk {

AviCommitter::AviCommitter(std::unique_ptr<FileSideChannel> channel)
    : channel_(std::move(channel)), thread_([this] { run(); }) {}

AviCommitter::~AviCommitter() {
    {
        std::lock_guard<std::mutex> lock(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

bool AviCommitter::busy() {
    std::lock_guard<std::mutex> lock(lock_);
    return pending_;
}

void AviCommitter::start(const AviCheckpointClaim& claim, AviHeaderBytes header) {
    {
        std::lock_guard<std::mutex> lock(lock_);
        claim_ = claim;
        header_ = std::move(header);
        pending_ = true;
    }
    changed_.notify_all();
}

std::optional<AviCommitOutcome> AviCommitter::takeOutcome() {
    std::lock_guard<std::mutex> lock(lock_);
    return std::exchange(outcome_, std::nullopt);
}

void AviCommitter::wait() {
    std::unique_lock<std::mutex> lock(lock_);
    changed_.wait(lock, [this] { return !pending_; });
}

void AviCommitter::run() {
    std::unique_lock<std::mutex> lock(lock_);
    for (;;) {
        changed_.wait(lock, [this] { return pending_ || stopping_; });
        // Pending work comes before stopping, so the destructor still completes a checkpoint
        // already handed over.
        if (!pending_) {
            return;
        }
        const AviCheckpointClaim claim = claim_;
        const AviHeaderBytes header = std::move(header_);
        // Released during the slow disk work, so busy() and takeOutcome() return promptly.
        lock.unlock();
        AviCommitOutcome outcome = commit(claim, header);
        lock.lock();
        outcome_ = std::move(outcome);
        pending_ = false;
        changed_.notify_all();
    }
}

AviCommitOutcome AviCommitter::commit(const AviCheckpointClaim& claim,
                                      const AviHeaderBytes& header) {
    AviCommitOutcome outcome;
    outcome.claim = claim;
    // The data must be on the disk before the header that claims it; otherwise a power cut could
    // leave a header pointing at missing data.
    if (!channel_->commit()) {
        outcome.failure = kMessageAviCommit;
        return outcome;
    }
    // Everything the header is about to claim is on the disk.
    outcome.durable = true;
    if (!channel_->writeAt(0, header.data(), header.size())) {
        outcome.failure = kMessageAviWrite;
        return outcome;
    }
    if (!channel_->commit()) {
        outcome.failure = kMessageAviCommit;
    }
    return outcome;
}

}  // namespace zelk
