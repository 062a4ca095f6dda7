#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/outputs/box_scan.h"
#include "engine/outputs/complete_recording.h"

namespace {

// Serves the fuzzer's bytes and traps any read outside them.
class BufferSource final : public zelk::ByteSource {
public:
    BufferSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool readAt(std::uint64_t offset, void* buffer, std::size_t size) override {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    BufferSource source(data, size);
    zelk::hasMoovAndMdat(source, size);
    zelk::checkCompleteRecording(source, size);
    return 0;
}
