#include <cstddef>
#include <cstdint>
#include <cstring>

#include <vector>

#include "engine/outputs/box_scan.h"
#include "engine/outputs/complete_recording.h"
#include "engine/outputs/mp4_complete.h"
#include "engine/outputs/mp4_index.h"

namespace {

// Serves the fuzzer's bytes and traps any read outside them.
class BufferSource final : public zelk::ByteSource {
public:
    BufferSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool readAt(std::uint64_t offset, void* buffer, std::size_t size) override {
        // Subtracting avoids overflow in offset + size: with 8 bytes, reading 3 at offset 6
        // exceeds the remaining 2.
        if (offset > size_ || size > size_ - offset) {
            __builtin_trap();
        }
        std::memcpy(buffer, data_ + offset, size);
        return true;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// A file in memory that completeMp4 may read, write and cut; reads outside
// it fail as a real file's would.
class MemoryFile final : public zelk::CheckedFile {
public:
    MemoryFile(const std::uint8_t* data, std::size_t size) : bytes_(data, data + size) {}

    bool readAt(std::uint64_t offset, void* buffer, std::size_t size) override {
        if (offset > bytes_.size() || size > bytes_.size() - offset) {
            return false;
        }
        std::memcpy(buffer, bytes_.data() + offset, size);
        return true;
    }
    bool size(std::uint64_t& bytes) override {
        bytes = bytes_.size();
        return true;
    }
    bool flush() override { return true; }
    bool writeAt(std::uint64_t offset, const void* data, std::size_t size) override {
        // Never more than the index could need: a runaway write is a fault.
        if (offset > bytes_.size() || size > 64u * 1024 * 1024) {
            __builtin_trap();
        }
        if (offset + size > bytes_.size()) {
            bytes_.resize(offset + size);
        }
        std::memcpy(bytes_.data() + offset, data, size);
        return true;
    }
    bool truncate(std::uint64_t size) override {
        if (size > bytes_.size()) {
            __builtin_trap();
        }
        bytes_.resize(size);
        return true;
    }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    BufferSource source(data, size);
    zelk::hasMoovAndMdat(source, size);
    zelk::checkCompleteRecording(source, size);
    zelk::hasSoundMp4Index(source, size);
    // Whatever completion makes of the file must read back as sound or be
    // left for what it is.
    MemoryFile file(data, size);
    if (zelk::completeMp4(file) == zelk::Mp4Completion::Progressive) {
        std::uint64_t completed = 0;
        file.size(completed);
        if (!zelk::hasSoundMp4Index(file, completed)) {
            __builtin_trap();
        }
    }
    return 0;
}
