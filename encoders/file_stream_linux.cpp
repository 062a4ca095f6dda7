#include <stdio.h>
#include <stdio_ext.h>
#include <unistd.h>

#include "encoders/file_stream.h"
#include "engine/text.h"

namespace zelk {

namespace {

// Large enough that the small chunk headers and audio chunks of a recording
// cost one write(2) per buffer rather than one each.
constexpr std::size_t kBufferBytes = 64 * 1024;

class StdioFileStream final : public FileStream {
public:
    explicit StdioFileStream(FILE* file) : file_(file) {
        setvbuf(file_, nullptr, _IOFBF, kBufferBytes);
    }
    ~StdioFileStream() override {
        if (file_ != nullptr) {
            fclose(file_);
        }
    }

    std::size_t write(const void* data, std::size_t size) override {
        return fwrite(data, 1, size, file_);
    }
    bool getPosition(std::uint64_t& offset) override {
        const off_t position = ftello(file_);
        if (position < 0) {
            return false;
        }
        offset = static_cast<std::uint64_t>(position);
        return true;
    }
    bool setPosition(std::uint64_t offset) override {
        return fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0;
    }
    bool flush() override { return fflush(file_) == 0; }
    // fdatasync: the data and the file size reach the disk; timestamps may lag.
    bool commit() override { return fdatasync(fileno(file_)) == 0; }
    bool truncate(std::uint64_t size) override {
        // What a failed flush left in the buffer must never land behind the cut.
        __fpurge(file_);
        return ::ftruncate(fileno(file_), static_cast<off_t>(size)) == 0 &&
               fseeko(file_, static_cast<off_t>(size), SEEK_SET) == 0;
    }
    bool close() override {
        FILE* file = file_;
        file_ = nullptr;
        return fclose(file) == 0;
    }

private:
    FILE* file_;
};

}  // namespace

std::unique_ptr<FileStream> openFileStream(const std::wstring& path) {
    // "e": the descriptor is not inherited by the ffmpeg children we start.
    FILE* file = fopen(toUtf8(path).c_str(), "wbe");
    if (file == nullptr) {
        return nullptr;
    }
    return std::make_unique<StdioFileStream>(file);
}

}  // namespace zelk
