/*
 * Backs a ByteSource with an in-memory string, so a test can see how often it was read and whether
 * a request overran it.
 */
#pragma once

#include <cstring>
#include <string>

#include "base/file_system.h"

namespace zelk::test {

// Serves bytes from memory and counts reads past their end.
class BufferSource final : public ByteSource {
public:
    explicit BufferSource(std::string bytes) : bytes_(std::move(bytes)) {}

    bool readAt(std::uint64_t offset, void* buffer, std::size_t size) override {
        ++reads;
        // Subtracting after the offset check avoids the overflow that offset + size could have.
        if (offset > bytes_.size() || size > bytes_.size() - offset) {
            ++readsPastEnd;
            return false;
        }
        std::memcpy(buffer, bytes_.data() + offset, size);
        return true;
    }

    std::uint64_t size() const { return bytes_.size(); }

    int reads = 0;
    int readsPastEnd = 0;

private:
    std::string bytes_;
};

}  // namespace zelk::test
