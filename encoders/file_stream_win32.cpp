#include <io.h>
#include <stdio.h>

#include "encoders/file_stream.h"

namespace zelk {

namespace {

// Large enough that the small chunk headers and audio chunks of a recording
// cost one WriteFile per buffer rather than one each (the CRT default is 4 KiB).
constexpr std::size_t kBufferBytes = 64 * 1024;

class CrtFileStream final : public FileStream {
public:
    explicit CrtFileStream(FILE* file) : file_(file) {
        setvbuf(file_, nullptr, _IOFBF, kBufferBytes);
    }
    ~CrtFileStream() override {
        if (file_ != nullptr) {
            fclose(file_);
        }
    }

    std::size_t write(const void* data, std::size_t size) override {
        return fwrite(data, 1, size, file_);
    }
    bool getPosition(std::uint64_t& offset) override {
        fpos_t position;
        if (fgetpos(file_, &position) != 0 || position < 0) {
            return false;
        }
        offset = static_cast<std::uint64_t>(position);
        return true;
    }
    bool setPosition(std::uint64_t offset) override {
        const fpos_t position = static_cast<fpos_t>(offset);
        return fsetpos(file_, &position) == 0;
    }
    bool flush() override { return fflush(file_) == 0; }
    // _commit is FlushFileBuffers on the stream's handle.
    bool commit() override { return _commit(_fileno(file_)) == 0; }
    bool truncate(std::uint64_t size) override {
        // The runtime empties the buffer on a flush, even one that fails, so
        // nothing buffered can land behind the cut.
        fflush(file_);
        const fpos_t position = static_cast<fpos_t>(size);
        return _chsize_s(_fileno(file_), static_cast<__int64>(size)) == 0 &&
               fsetpos(file_, &position) == 0;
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
    // "N": the handle is not inherited by child processes (ffmpeg, Explorer).
    FILE* file = _wfopen(path.c_str(), L"wbN");
    if (file == nullptr) {
        return nullptr;
    }
    return std::make_unique<CrtFileStream>(file);
}

}  // namespace zelk
