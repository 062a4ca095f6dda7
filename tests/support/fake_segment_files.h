#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/failure.h"
#include "replay/sealer.h"
#include "replay/segment_file.h"

namespace zelk::test {

// What one fake segment file holds and whether it is still open.
struct FakeFileState {
    std::string bytes;
    bool open = true;
    int writes = 0;
    int reads = 0;
    bool failWrites = false;
    int failFromWrite = 0;  // when not 0, this write (counted from 1) and all later ones fail
    bool failReads = false;
};

class FakeSegmentFile final : public SegmentFile {
public:
    explicit FakeSegmentFile(std::shared_ptr<FakeFileState> state) : state_(std::move(state)) {}
    ~FakeSegmentFile() override { state_->open = false; }

    bool writeAt(std::uint64_t offset, const void* data, std::size_t size) override {
        ++state_->writes;
        if (state_->failWrites ||
            (state_->failFromWrite > 0 && state_->writes >= state_->failFromWrite)) {
            return false;
        }
        if (state_->bytes.size() < offset + size) {
            state_->bytes.resize(offset + size);
        }
        std::memcpy(state_->bytes.data() + offset, data, size);
        return true;
    }

    bool readAt(std::uint64_t offset, void* buffer, std::size_t size) override {
        ++state_->reads;
        if (state_->failReads || offset + size > state_->bytes.size()) {
            return false;
        }
        std::memcpy(buffer, state_->bytes.data() + offset, size);
        return true;
    }

private:
    std::shared_ptr<FakeFileState> state_;
};

// Segment files in memory; every file made stays observable after it closed.
class FakeSegmentFiles final : public SegmentFiles {
public:
    std::vector<std::shared_ptr<FakeFileState>> files;
    std::wstring createFailure;  // raised by create() while not empty

    std::unique_ptr<SegmentFile> create() override {
        if (!createFailure.empty()) {
            fail(createFailure);
        }
        files.push_back(std::make_shared<FakeFileState>());
        return std::make_unique<FakeSegmentFile>(files.back());
    }

    int openCount() const {
        int count = 0;
        for (const auto& file : files) {
            count += file->open ? 1 : 0;
        }
        return count;
    }
};

// The platform's sealer that refuses from its n-th seal (1-based) on.
class FailingSealer final : public Sealer {
public:
    explicit FailingSealer(int failFrom) : inner_(makeSealer()), failFrom_(failFrom) {}

    bool seal(const Nonce& nonce, const std::uint8_t* plain, std::size_t size, std::uint8_t* sealed,
              Tag& tag) override {
        if (++seals_ >= failFrom_) {
            return false;
        }
        return inner_->seal(nonce, plain, size, sealed, tag);
    }
    bool open(const Nonce& nonce, std::uint8_t* data, std::size_t size, const Tag& tag) override {
        return inner_->open(nonce, data, size, tag);
    }

private:
    std::unique_ptr<Sealer> inner_;
    int failFrom_;
    int seals_ = 0;
};

}  // namespace zelk::test
