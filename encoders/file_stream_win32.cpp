#include <windows.h>

#include <io.h>
#include <stdio.h>

#include "base/unique_file.h"
#include "base/unique_handle_win32.h"
#include "encoders/file_stream.h"

namespace zelk {

namespace {

// Large enough that the small chunk headers and audio chunks of a recording
// cost one WriteFile per buffer rather than one each (the CRT default is 4 KiB).
constexpr std::size_t kBufferBytes = 64 * 1024;
// A file written in one go: fewer, larger writes.
constexpr std::size_t kSequentialBufferBytes = 1024 * 1024;

// A handle of its own to the stream's file: FlushFileBuffers on it flushes
// the file's cached data whichever handle wrote it, without waiting behind
// the stream's writes on the stream's handle, and its writes at an offset
// leave the stream's file pointer alone.
class HandleSideChannel final : public FileSideChannel {
public:
    explicit HandleSideChannel(UniqueHandle handle) : handle_(std::move(handle)) {}

    bool commit() override { return FlushFileBuffers(handle_.get()) != 0; }
    bool writeAt(std::uint64_t offset, const void* data, std::size_t size) override {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        while (size > 0) {
            OVERLAPPED at{};
            at.Offset = static_cast<DWORD>(offset);
            at.OffsetHigh = static_cast<DWORD>(offset >> 32);
            const DWORD part = size > 1u << 20 ? 1u << 20 : static_cast<DWORD>(size);
            DWORD written = 0;
            if (!WriteFile(handle_.get(), bytes, part, &written, &at) || written == 0) {
                return false;
            }
            bytes += written;
            size -= written;
            offset += written;
        }
        return true;
    }

private:
    UniqueHandle handle_;
};

class CrtFileStream final : public FileStream {
public:
    CrtFileStream(UniqueFile file, std::wstring path, std::size_t bufferBytes)
        : file_(std::move(file)), path_(std::move(path)) {
        setvbuf(file_.get(), nullptr, _IOFBF, bufferBytes);
    }

    std::size_t write(const void* data, std::size_t size) override {
        return fwrite(data, 1, size, file_.get());
    }
    bool getPosition(std::uint64_t& offset) override {
        fpos_t position;
        if (fgetpos(file_.get(), &position) != 0 || position < 0) {
            return false;
        }
        offset = static_cast<std::uint64_t>(position);
        return true;
    }
    bool setPosition(std::uint64_t offset) override {
        const fpos_t position = static_cast<fpos_t>(offset);
        return fsetpos(file_.get(), &position) == 0;
    }
    bool flush() override { return fflush(file_.get()) == 0; }
    // _commit is FlushFileBuffers on the stream's handle.
    bool commit() override { return _commit(_fileno(file_.get())) == 0; }
    bool truncate(std::uint64_t size) override {
        // The runtime empties the buffer on a flush, even one that fails, so
        // nothing buffered can land behind the cut.
        fflush(file_.get());
        const fpos_t position = static_cast<fpos_t>(size);
        return _chsize_s(_fileno(file_.get()), static_cast<__int64>(size)) == 0 &&
               fsetpos(file_.get(), &position) == 0;
    }
    bool close() override { return fclose(file_.release()) == 0; }
    std::unique_ptr<FileSideChannel> openSideChannel() override {
        // The runtime opened the file sharing reading and writing.
        UniqueHandle handle(CreateFileW(path_.c_str(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!handle) {
            return nullptr;
        }
        return std::make_unique<HandleSideChannel>(std::move(handle));
    }

private:
    UniqueFile file_;
    const std::wstring path_;
};

std::unique_ptr<FileStream> openStream(const std::wstring& path, std::size_t bufferBytes) {
    // "N": the handle is not inherited by child processes (ffmpeg, Explorer).
    UniqueFile file(_wfopen(path.c_str(), L"wbN"));
    if (!file) {
        return nullptr;
    }
    return std::make_unique<CrtFileStream>(std::move(file), path, bufferBytes);
}

}  // namespace

std::unique_ptr<FileStream> openFileStream(const std::wstring& path) {
    return openStream(path, kBufferBytes);
}

std::unique_ptr<FileStream> openSequentialFileStream(const std::wstring& path) {
    return openStream(path, kSequentialBufferBytes);
}

}  // namespace zelk
