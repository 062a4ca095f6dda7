/*
 * Passes file system calls unchanged to the object platformFileSystem() returns. A test derives
 * from the class and overrides just the step it wants to fail, delay or observe, calling real for
 * the normal effect. The calls it leaves alone act on the actual disk.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/file_system.h"

namespace zelk::test {

// The platform's file system, for a test to change one step of it.
class ForwardingFileSystem : public FileSystem {
public:
    // Calls made inside the real object do not come back through this wrapper: overriding exists()
    // changes the answer for callers of the wrapper, not what the real moveNoReplace() finds.
    FileSystem& real = platformFileSystem();

    CreateOutcome createDirectory(const std::wstring& path) override {
        return real.createDirectory(path);
    }
    bool isPlainDirectory(const std::wstring& path) override { return real.isPlainDirectory(path); }
    bool exists(const std::wstring& path) override { return real.exists(path); }
    bool isRegularFile(const std::wstring& path) override { return real.isRegularFile(path); }
    CreateOutcome createNewFile(const std::wstring& path) override {
        return real.createNewFile(path);
    }
    // The real call fills outcome, and the caller owns the returned file; the wrapper keeps no
    // hold on it.
    std::unique_ptr<CheckedFile> openForCheck(const std::wstring& path,
                                              OpenOutcome& outcome) override {
        return real.openForCheck(path, outcome);
    }
    bool moveNoReplace(const std::wstring& from, const std::wstring& to) override {
        return real.moveNoReplace(from, to);
    }
    bool deleteFile(const std::wstring& path) override { return real.deleteFile(path); }
    // This really waits, unless a subclass overrides it.
    void sleepMilliseconds(int milliseconds) override { real.sleepMilliseconds(milliseconds); }
    std::vector<std::wstring> listFiles(const std::wstring& folder) override {
        return real.listFiles(folder);
    }
    bool deleteIfUnused(const std::wstring& path) override { return real.deleteIfUnused(path); }
    std::unique_ptr<CheckedFile> openIfUnused(const std::wstring& path) override {
        return real.openIfUnused(path);
    }
    std::unique_ptr<WriterMark> markBeingWritten(const std::wstring& path) override {
        return real.markBeingWritten(path);
    }
    bool freeSpace(const std::wstring& path, std::uint64_t& bytes) override {
        return real.freeSpace(path, bytes);
    }
    std::unique_ptr<CheckedFile> openToFlush(const std::wstring& path) override {
        return real.openToFlush(path);
    }
};

}  // namespace zelk::test
