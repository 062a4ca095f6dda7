#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zelk {

// A second way into a stream's file for a thread that makes it durable while
// the stream writes on: neither call moves the stream's position or touches
// its buffer, so both may run beside the stream's own writes.
class FileSideChannel {
public:
    virtual ~FileSideChannel() = default;
    // Makes everything the operating system holds of the file durable,
    // whichever way it was written.
    virtual bool commit() = 0;
    // Writes size bytes at an absolute offset; false on any failure or short write.
    virtual bool writeAt(std::uint64_t offset, const void* data, std::size_t size) = 0;
};

// A file written through the runtime library's buffered stream. Writes land
// in the process's buffer; only flush and commit move them towards the disk.
// Every operation answers with success or failure, the writer above chooses
// the user's message.
class FileStream {
public:
    virtual ~FileStream() = default;

    // Appends size bytes at the current position; returns how many the stream
    // accepted, fewer than size when the write failed.
    virtual std::size_t write(const void* data, std::size_t size) = 0;
    // The current position in bytes from the start of the file.
    virtual bool getPosition(std::uint64_t& offset) = 0;
    // Moves to an absolute position from the start of the file.
    virtual bool setPosition(std::uint64_t offset) = 0;
    // Hands the buffered bytes to the operating system.
    virtual bool flush() = 0;
    // Makes what the operating system holds durable on the disk.
    virtual bool commit() = 0;
    // Drops whatever is still buffered, cuts the file to size bytes and moves
    // the position there. Streams that cannot cut answer false.
    virtual bool truncate(std::uint64_t size) { return false; }
    // Closes the file; false when buffered data could not be written or the
    // close itself failed. The stream is unusable afterwards either way.
    virtual bool close() = 0;
    // A side channel into the same file; nullptr when the stream has none
    // (its commits then stay on the writing thread).
    virtual std::unique_ptr<FileSideChannel> openSideChannel() { return nullptr; }
};

// Creates or truncates path for binary writing; nullptr when that fails.
std::unique_ptr<FileStream> openFileStream(const std::wstring& path);

// For a file written front to back in one go (a saved replay): a large
// buffer, and where the system allows it the disk starts writing behind the
// writes, so that the one commit at the end waits for little. The file is
// held under an advisory lock (Linux) or unshared for deletion (Windows)
// until it is closed.
std::unique_ptr<FileStream> openSequentialFileStream(const std::wstring& path);

// How a writer obtains its streams: the platform's by default, fakes in tests.
using FileStreamOpener = std::function<std::unique_ptr<FileStream>(const std::wstring& path)>;

}  // namespace zelk
