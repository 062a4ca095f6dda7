#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zelk {

// The separator between folder and file names on this platform.
wchar_t pathSeparator();

// A file read at arbitrary offsets; the box scan reads through it.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads exactly size bytes at offset; false on any failure or short read.
    virtual bool readAt(std::uint64_t offset, void* buffer, std::size_t size) = 0;
};

// A file opened for the end-of-recording check.
class CheckedFile : public ByteSource {
public:
    virtual bool size(std::uint64_t& bytes) = 0;
    // A real flush to the disk, not only out of the process's buffers.
    virtual bool flush() = 0;
    // Writes size bytes at offset (the file grows when it reaches past the
    // end); false on any failure or short write, and for a file opened only
    // for reading.
    virtual bool writeAt(std::uint64_t offset, const void* data, std::size_t size) { return false; }
    // Cuts the file to size bytes.
    virtual bool truncate(std::uint64_t size) { return false; }
};

// Held while a file is being written; see FileSystem::markBeingWritten.
class WriterMark {
public:
    virtual ~WriterMark() = default;
};

enum class CreateOutcome { Created, AlreadyExists, Failed };
enum class OpenOutcome { Opened, SharingViolation, Failed };

// The file operations the naming and checking rules need, so that they run
// on both platforms and on fakes that inject each failure.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual CreateOutcome createDirectory(const std::wstring& path) = 0;
    // True for an existing directory that is neither a junction nor a link.
    virtual bool isPlainDirectory(const std::wstring& path) = 0;
    virtual bool exists(const std::wstring& path) = 0;
    // True for an existing plain file: not a directory, link, junction,
    // FIFO or device.
    virtual bool isRegularFile(const std::wstring& path) = 0;
    // Creates an empty file that must not exist yet, and closes it again.
    virtual CreateOutcome createNewFile(const std::wstring& path) = 0;
    // Opens for reading and writing, others may only read meanwhile.
    virtual std::unique_ptr<CheckedFile> openForCheck(const std::wstring& path,
                                                      OpenOutcome& outcome) = 0;
    // Renames durably; fails when `to` exists, never replacing it.
    virtual bool moveNoReplace(const std::wstring& from, const std::wstring& to) = 0;
    virtual bool deleteFile(const std::wstring& path) = 0;
    virtual void sleepMilliseconds(int milliseconds) = 0;
    // The names of the plain files in a folder; none when it cannot be read.
    virtual std::vector<std::wstring> listFiles(const std::wstring& folder) { return {}; }
    // Deletes a file that no process is writing: one that can be opened
    // exclusively (Windows) or whose writer's advisory lock can be taken
    // (Linux). False when it is in use or cannot be deleted.
    virtual bool deleteIfUnused(const std::wstring& path) { return false; }
    // Opens a file for reading and writing that no process is writing: held
    // exclusively (Windows) or under its writer's advisory lock (Linux) until
    // closed, so that nobody starts writing it meanwhile. Null when it is in
    // use or cannot be opened.
    virtual std::unique_ptr<CheckedFile> openIfUnused(const std::wstring& path) { return nullptr; }
    // Marks a file as being written for as long as the returned object lives,
    // so that openIfUnused and deleteIfUnused leave it alone. Null where the
    // writers' own handles already say so (Windows).
    virtual std::unique_ptr<WriterMark> markBeingWritten(const std::wstring& path) {
        return nullptr;
    }
    // Free bytes for this user on the volume that holds path; false when it
    // cannot be read.
    virtual bool freeSpace(const std::wstring& path, std::uint64_t& bytes) { return false; }
    // Opens a file that another process is writing, only so that its flush
    // makes what that process wrote durable: it shares everything, so that it
    // is never in the writer's way. Null while the file is still empty (its
    // writer may not have opened it yet) and when the writer does not share
    // it or it cannot be opened.
    virtual std::unique_ptr<CheckedFile> openToFlush(const std::wstring& path) { return nullptr; }
};

FileSystem& platformFileSystem();

// Opens an existing file for reading only, sharing it with any writer: the
// look at a file that may be another user's or lie on a read-only disk.
// Null when it cannot be opened. Its flush is not for use.
std::unique_ptr<CheckedFile> openReadOnly(const std::wstring& path);

}  // namespace zelk
