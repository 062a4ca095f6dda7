#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "encoders/file_stream.h"

namespace zelk::test {

// A file behind a buffered stream, with the three views a crash can leave:
// what the process wrote, what reached the operating system (flush) and what
// is durable on the disk (commit).
struct MemoryDisk {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> flushed;
    std::vector<std::uint8_t> durable;
    std::uint64_t position = 0;
    int flushes = 0;
    int commits = 0;
    bool closed = false;

    // Injected faults. A full disk: the file cannot grow past capacity, but
    // bytes already allocated can be overwritten (capacity 0 refuses every
    // write).
    std::size_t capacity = std::numeric_limits<std::size_t>::max();
    bool failGetPosition = false;
    bool failSetPosition = false;
    bool failFlush = false;
    bool failCommit = false;
    bool failTruncate = false;
    bool failClose = false;
    std::uint64_t positionBias = 0;  // pretends the file is that much larger
};

// A FileStream on a MemoryDisk that the test keeps and reads.
class MemoryStream final : public FileStream {
public:
    explicit MemoryStream(std::shared_ptr<MemoryDisk> disk) : disk_(std::move(disk)) {}

    std::size_t write(const void* data, std::size_t size) override {
        MemoryDisk& d = *disk_;
        const std::size_t room = d.position >= d.capacity ? 0 : d.capacity - d.position;
        const std::size_t accepted = std::min(size, room);
        if (d.bytes.size() < d.position + accepted) {
            d.bytes.resize(d.position + accepted);
        }
        if (accepted > 0) {
            std::memcpy(d.bytes.data() + d.position, data, accepted);
        }
        d.position += accepted;
        return accepted;
    }
    bool getPosition(std::uint64_t& offset) override {
        if (disk_->failGetPosition) {
            return false;
        }
        offset = disk_->position + disk_->positionBias;
        return true;
    }
    bool setPosition(std::uint64_t offset) override {
        if (disk_->failSetPosition) {
            return false;
        }
        disk_->position = offset;
        return true;
    }
    bool flush() override {
        if (disk_->failFlush) {
            return false;
        }
        disk_->flushed = disk_->bytes;
        ++disk_->flushes;
        return true;
    }
    bool commit() override {
        if (disk_->failCommit) {
            return false;
        }
        disk_->durable = disk_->flushed;
        ++disk_->commits;
        return true;
    }
    bool truncate(std::uint64_t size) override {
        if (disk_->failTruncate) {
            return false;
        }
        disk_->bytes.resize(size);
        disk_->flushed = disk_->bytes;
        disk_->position = size;
        return true;
    }
    bool close() override {
        disk_->closed = true;
        if (disk_->failClose) {
            return false;
        }
        disk_->flushed = disk_->bytes;
        return true;
    }

private:
    std::shared_ptr<MemoryDisk> disk_;
};

// A stream that hands every call to the one below it; a test's stream
// derives from it and changes only the calls it watches or breaks.
class ForwardingStream : public FileStream {
public:
    explicit ForwardingStream(std::unique_ptr<FileStream> inner) : inner_(std::move(inner)) {}

    std::size_t write(const void* data, std::size_t size) override {
        return inner_->write(data, size);
    }
    bool getPosition(std::uint64_t& offset) override { return inner_->getPosition(offset); }
    bool setPosition(std::uint64_t offset) override { return inner_->setPosition(offset); }
    bool flush() override { return inner_->flush(); }
    bool commit() override { return inner_->commit(); }
    bool truncate(std::uint64_t size) override { return inner_->truncate(size); }
    bool close() override { return inner_->close(); }

protected:
    FileStream& inner() { return *inner_; }

private:
    std::unique_ptr<FileStream> inner_;
};

}  // namespace zelk::test
