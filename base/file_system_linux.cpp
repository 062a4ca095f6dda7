/*
 * Carries out the file operations with POSIX calls, converting each wide path to UTF-8 first. An
 * opened file is handed out as an object that owns its descriptor, so destroying the object closes
 * the file and releases a lock taken through it. Writers and cleaners meet only at that advisory
 * lock: markBeingWritten holds it for a writer, and openIfUnused and deleteIfUnused give up while
 * it is held. The other ways of opening a file do not look at the lock. The file system object
 * itself has no state, and one static instance serves all callers.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <string>

#include "base/file_system.h"
#include "base/text.h"
#include "base/unique_fd_linux.h"

namespace zelk {

namespace {

class LinuxCheckedFile final : public CheckedFile {
public:
    explicit LinuxCheckedFile(UniqueFd fd) : fd_(std::move(fd)) {}

    bool readAt(std::uint64_t offset, void* buffer, std::size_t size) override {
        return readFullyAt(fd_.get(), offset, buffer, size);
    }

    bool size(std::uint64_t& bytes) override {
        struct stat info {};
        if (::fstat(fd_.get(), &info) != 0) {
            return false;
        }
        bytes = static_cast<std::uint64_t>(info.st_size);
        return true;
    }

    bool flush() override { return ::fsync(fd_.get()) == 0; }

    bool writeAt(std::uint64_t offset, const void* data, std::size_t size) override {
        return writeFullyAt(fd_.get(), offset, data, size);
    }

    bool truncate(std::uint64_t size) override {
        // ftruncate also lengthens a shorter file, filling the new part with zeros.
        return ::ftruncate(fd_.get(), static_cast<off_t>(size)) == 0;
    }

private:
    UniqueFd fd_;
};

// An advisory lock on the file for as long as it lives.
class LockMark final : public WriterMark {
public:
    explicit LockMark(UniqueFd fd) : fd_(std::move(fd)) {}

private:
    // Not read anywhere: its only work is to be closed with the mark, which drops the lock.
    UniqueFd fd_;
};

// Opens name without following a link and takes its advisory lock; null when
// another holds it, or when the name no longer leads to the file locked.
UniqueFd openLocked(const std::string& name, int flags, int lock) {
    // O_NONBLOCK keeps the open from hanging on a FIFO; the type is checked further down.
    UniqueFd fd(::open(name.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    // LOCK_NB makes a lock held elsewhere fail at once instead of waiting. flock belongs to the
    // open file description, so a second open within this same process conflicts too.
    if (!fd || flock(fd.get(), lock | LOCK_NB) != 0) {
        return UniqueFd();
    }
    // Between the open and the lock, another process may have deleted or renamed the file and put
    // a new one under its name. Comparing device and inode after locking catches this; without it
    // a caller could unlink a file it has not locked.
    struct stat locked {};
    struct stat named {};
    if (fstat(fd.get(), &locked) != 0 || lstat(name.c_str(), &named) != 0 ||
        locked.st_dev != named.st_dev || locked.st_ino != named.st_ino || !S_ISREG(named.st_mode)) {
        return UniqueFd();
    }
    return fd;
}

// The folder part of a path: "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".".
std::string parentOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A new name is stored in the folder, not in the file, so flushing the file alone would not make a
// rename durable. This is a best effort: a failure is not reported.
void syncFolder(const std::string& folder) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) {
        ::fsync(fd.get());
    }
}

class LinuxFileSystem final : public FileSystem {
public:
    CreateOutcome createDirectory(const std::wstring& path) override {
        if (::mkdir(toUtf8(path).c_str(), 0777) == 0) {
            return CreateOutcome::Created;
        }
        // EEXIST also comes back when a file or a link has the name, so AlreadyExists does not
        // prove a directory; isPlainDirectory tells them apart.
        return errno == EEXIST ? CreateOutcome::AlreadyExists : CreateOutcome::Failed;
    }

    bool isPlainDirectory(const std::wstring& path) override {
        struct stat info {};
        return ::lstat(toUtf8(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }

    bool exists(const std::wstring& path) override {
        struct stat info {};
        // lstat looks at the link itself, so a link whose target is gone still counts as existing.
        return ::lstat(toUtf8(path).c_str(), &info) == 0;
    }

    bool isRegularFile(const std::wstring& path) override {
        struct stat info {};
        return ::lstat(toUtf8(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
    }

    CreateOutcome createNewFile(const std::wstring& path) override {
        // O_EXCL joins the check and the creation in one step: of two processes trying the same
        // name, one gets Created and the other AlreadyExists.
        UniqueFd fd(::open(toUtf8(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd) {
            return CreateOutcome::Created;
        }
        return errno == EEXIST ? CreateOutcome::AlreadyExists : CreateOutcome::Failed;
    }

    std::unique_ptr<CheckedFile> openForCheck(const std::wstring& path,
                                              OpenOutcome& outcome) override {
        UniqueFd fd(::open(toUtf8(path).c_str(), O_RDWR | O_CLOEXEC));
        if (!fd) {
            // Linux opens have no sharing modes, so SharingViolation is not reported here.
            outcome = OpenOutcome::Failed;
            return nullptr;
        }
        outcome = OpenOutcome::Opened;
        return std::make_unique<LinuxCheckedFile>(std::move(fd));
    }

    bool moveNoReplace(const std::wstring& from, const std::wstring& to) override {
        const std::string source = toUtf8(from);
        const std::string target = toUtf8(to);
        // The flag makes the test for an existing target part of the rename itself, so no other
        // process can create the target in between.
        if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) !=
            0) {
            // These two errors mean that the flag or the call is not supported. Another error,
            // such as EEXIST for a taken name, is final.
            if (errno != EINVAL && errno != ENOSYS) {
                return false;
            }
            // File systems without RENAME_NOREPLACE: a hard link fails on an
            // existing target just the same.
            if (::link(source.c_str(), target.c_str()) != 0) {
                return false;
            }
            ::unlink(source.c_str());
        }
        syncFolder(parentOf(target));
        return true;
    }

    bool deleteFile(const std::wstring& path) override {
        return ::unlink(toUtf8(path).c_str()) == 0;
    }

    std::vector<std::wstring> listFiles(const std::wstring& folder) override {
        std::vector<std::wstring> names;
        DIR* dir = opendir(toUtf8(folder).c_str());
        if (dir == nullptr) {
            return names;
        }
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_type == DT_REG) {
                names.push_back(fromUtf8(entry->d_name));
            }
        }
        closedir(dir);
        return names;
    }
    bool deleteIfUnused(const std::wstring& path) override {
        const std::string name = toUtf8(path);
        // The temporary descriptor lives until the end of the whole expression, so the unlink runs
        // while the lock is still held.
        return openLocked(name, O_RDONLY, LOCK_EX) && ::unlink(name.c_str()) == 0;
    }
    std::unique_ptr<CheckedFile> openIfUnused(const std::wstring& path) override {
        UniqueFd fd = openLocked(toUtf8(path), O_RDWR, LOCK_EX);
        if (!fd) {
            return nullptr;
        }
        // The lock moves along with the descriptor and lasts until the returned file is destroyed.
        return std::make_unique<LinuxCheckedFile>(std::move(fd));
    }
    std::unique_ptr<WriterMark> markBeingWritten(const std::wstring& path) override {
        // The file must exist already, since no O_CREAT is passed. Null therefore means a missing
        // file as well as a lock held by another.
        UniqueFd fd = openLocked(toUtf8(path), O_RDONLY, LOCK_EX);
        if (!fd) {
            return nullptr;
        }
        return std::make_unique<LockMark>(std::move(fd));
    }
    std::unique_ptr<CheckedFile> openToFlush(const std::wstring& path) override {
        // fsync through any descriptor writes out the file's data, whichever
        // one wrote it.
        UniqueFd fd(::open(toUtf8(path).c_str(), O_WRONLY | O_CLOEXEC));
        struct stat info {};
        if (!fd || ::fstat(fd.get(), &info) != 0 || info.st_size == 0) {
            return nullptr;
        }
        return std::make_unique<LinuxCheckedFile>(std::move(fd));
    }
    bool freeSpace(const std::wstring& path, std::uint64_t& bytes) override {
        struct statvfs info {};
        const std::string name = toUtf8(path);
        // A file that does not exist yet fails the first call, and its folder is asked instead.
        if (::statvfs(name.c_str(), &info) != 0 && ::statvfs(parentOf(name).c_str(), &info) != 0) {
            return false;
        }
        // f_bavail leaves out the blocks reserved for root and counts in units of f_frsize: 1000
        // blocks of 4096 bytes give 4096000.
        bytes = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
        return true;
    }
    void sleepMilliseconds(int milliseconds) override {
        ::usleep(static_cast<useconds_t>(milliseconds) * 1000);
    }
};

}  // namespace

wchar_t pathSeparator() {
    return L'/';
}

FileSystem& platformFileSystem() {
    static LinuxFileSystem files;
    return files;
}

std::unique_ptr<CheckedFile> openReadOnly(const std::wstring& path) {
    // Without O_NONBLOCK the open of a FIFO waits for a writer, for ever;
    // reads of a regular file never block, so the flag changes nothing else.
    UniqueFd fd(::open(toUtf8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    // The type is read from the open descriptor, so it describes the very file that will be read,
    // whatever happens to the path meanwhile.
    if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return nullptr;
    }
    return std::make_unique<LinuxCheckedFile>(std::move(fd));
}

}  // namespace zelk
