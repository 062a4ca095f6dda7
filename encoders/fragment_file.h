#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "encoders/periodic_commit.h"

namespace zelk {

// Where a FragmentFile's bytes go: a file opened for writing.
class FragmentTarget {
public:
    virtual ~FragmentTarget() = default;
    virtual bool writeAt(std::uint64_t offset, const void* data, std::size_t size) = 0;
    virtual bool truncate(std::uint64_t size) = 0;
    // Makes what was written durable on the disk.
    virtual bool commit() = 0;
};

// The file of an MP4 that is written as fragments while it records. The
// multiplexer's bytes are held until a top-level box is whole; then
// - each box goes into the file with one write, a fragment ("moof" and the
//   "mdat" after it) together, its "moof" written as "free" and renamed to
//   "moof" only once all of it is there: a process killed in the middle of
//   the write leaves a file whose readers skip the torn tail;
// - a write that fails (a full disk) is cut back, so that the file still
//   ends with its last whole fragment;
// - once a second at most, a thread of its own makes the file durable, so
//   that a power cut loses no more than the last moments either; a commit
//   that failed fails the writes after it (errno says why), since the disk
//   may have lost what it was given.
class FragmentFile {
public:
    explicit FragmentFile(std::unique_ptr<FragmentTarget> target);
    FragmentFile(const FragmentFile&) = delete;
    FragmentFile& operator=(const FragmentFile&) = delete;

    // Bytes from the multiplexer, in file order.
    void append(const std::uint8_t* data, std::size_t size);
    // Writes every whole box held; false when a write failed (the file is
    // then cut back to the end of the last whole box, and stays so) or a
    // commit failed.
    bool writeWhole();
    // writeWhole, then a commit on this thread: the file is complete and
    // durable. False when anything is left or fails, or a commit failed.
    bool finish();

    // End of the boxes in the file so far.
    std::uint64_t written() const { return written_; }
    // Commits after writes, no more often than this.
    void setCommitInterval(int milliseconds) { commits_.setInterval(milliseconds); }

private:
    int commitTarget();

    std::unique_ptr<FragmentTarget> target_;
    std::vector<std::uint8_t> held_;
    std::uint64_t written_ = 0;
    bool failed_ = false;
    // Last: its thread commits through target_, and waits for a commit under
    // way before the target goes.
    PeriodicCommit commits_;
};

}  // namespace zelk
