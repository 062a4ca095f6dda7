#include <fcntl.h>
#include <stdio.h>
#include <stdio_ext.h>
#include <sys/file.h>
#include <unistd.h>

#include "base/text.h"
#include "base/unique_fd_linux.h"
#include "base/unique_file.h"
#include "encoders/file_stream.h"

namespace zelk {

namespace {

// Large enough that the small chunk headers and audio chunks of a recording
// cost one write(2) per buffer rather than one each.
constexpr std::size_t kBufferBytes = 64 * 1024;
// A file written in one go: fewer, larger writes, and writeback started
// behind every few megabytes so that the disk works while the writer does.
constexpr std::size_t kSequentialBufferBytes = 1024 * 1024;
constexpr std::uint64_t kWriteBehindBytes = 8 * 1024 * 1024;

// A duplicate of the stream's descriptor: fdatasync reaches the same file,
// pwrite leaves the shared offset alone.
class DescriptorSideChannel final : public FileSideChannel {
public:
    explicit DescriptorSideChannel(UniqueFd fd) : fd_(std::move(fd)) {}

    bool commit() override { return fdatasync(fd_.get()) == 0; }
    bool writeAt(std::uint64_t offset, const void* data, std::size_t size) override {
        return writeFullyAt(fd_.get(), offset, data, size);
    }

private:
    UniqueFd fd_;
};

class StdioFileStream final : public FileStream {
public:
    StdioFileStream(UniqueFile file, std::size_t bufferBytes, bool writeBehind)
        : file_(std::move(file)), writeBehind_(writeBehind) {
        setvbuf(file_.get(), nullptr, _IOFBF, bufferBytes);
    }

    std::size_t write(const void* data, std::size_t size) override {
        const std::size_t written = fwrite(data, 1, size, file_.get());
        if (writeBehind_) {
            startWriteBehind(written);
        }
        return written;
    }
    bool getPosition(std::uint64_t& offset) override {
        const off_t position = ftello(file_.get());
        if (position < 0) {
            return false;
        }
        offset = static_cast<std::uint64_t>(position);
        return true;
    }
    bool setPosition(std::uint64_t offset) override {
        return fseeko(file_.get(), static_cast<off_t>(offset), SEEK_SET) == 0;
    }
    bool flush() override { return fflush(file_.get()) == 0; }
    // fdatasync: the data and the file size reach the disk; timestamps may lag.
    bool commit() override { return fdatasync(fileno(file_.get())) == 0; }
    bool truncate(std::uint64_t size) override {
        // What a failed flush left in the buffer must never land behind the cut.
        __fpurge(file_.get());
        return ::ftruncate(fileno(file_.get()), static_cast<off_t>(size)) == 0 &&
               fseeko(file_.get(), static_cast<off_t>(size), SEEK_SET) == 0;
    }
    bool close() override { return fclose(file_.release()) == 0; }
    std::unique_ptr<FileSideChannel> openSideChannel() override {
        UniqueFd fd(fcntl(fileno(file_.get()), F_DUPFD_CLOEXEC, 0));
        if (!fd) {
            return nullptr;
        }
        return std::make_unique<DescriptorSideChannel>(std::move(fd));
    }

private:
    // Asks the system to start writing what the stream has handed over so
    // far, without waiting for it; a hint only, so its failure is ignored.
    void startWriteBehind(std::size_t written) {
        sinceWriteBehind_ += written;
        if (sinceWriteBehind_ < kWriteBehindBytes) {
            return;
        }
        sinceWriteBehind_ = 0;
        sync_file_range(fileno(file_.get()), 0, 0, SYNC_FILE_RANGE_WRITE);
    }

    UniqueFile file_;
    const bool writeBehind_;
    std::uint64_t sinceWriteBehind_ = 0;
};

std::unique_ptr<FileStream> openStream(const std::wstring& path, std::size_t bufferBytes,
                                       bool writeBehind) {
    // "e": the descriptor is not inherited by the ffmpeg children we start.
    UniqueFile file(fopen(toUtf8(path).c_str(), "wbe"));
    if (!file) {
        return nullptr;
    }
    if (writeBehind) {
        // Held while the file is written, so that a leftover of a process
        // that died can be told from a file another process is writing.
        flock(fileno(file.get()), LOCK_EX | LOCK_NB);
    }
    return std::make_unique<StdioFileStream>(std::move(file), bufferBytes, writeBehind);
}

}  // namespace

std::unique_ptr<FileStream> openFileStream(const std::wstring& path) {
    return openStream(path, kBufferBytes, false);
}

std::unique_ptr<FileStream> openSequentialFileStream(const std::wstring& path) {
    return openStream(path, kSequentialBufferBytes, true);
}

}  // namespace zelk
