/*
 * Keeps a whole file system in one map from path to entry, with switches that make single steps
 * fail. Paths are compared as exact strings, and parent folders are neither required nor created.
 * The creating calls test the scripted failures before they look at the map, so a refused step
 * leaves the entries as they were. Opening a file hands out a separate object with its own copy of
 * the bytes.
 */
#include "tests/support/fake_file_system.h"

#include <cstring>

namespace zelk::test {

namespace {

class FakeCheckedFile final : public CheckedFile {
public:
    FakeCheckedFile(const std::string& bytes, bool failFlush)
        : bytes_(bytes), failFlush_(failFlush) {}

    bool readAt(std::uint64_t offset, void* buffer, std::size_t size) override {
        // Compares the size with what is left instead of adding it to the offset, since that sum
        // could wrap around. With 10 bytes, offset 8 and size 2 succeed, and size 3 fails without
        // a short read.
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
    bool flush() override { return !failFlush_; }

private:
    // A copy, so changing, moving or deleting the entry does not affect a file that is already
    // open.
    std::string bytes_;
    bool failFlush_;
};

}  // namespace

CreateOutcome FakeFileSystem::createDirectory(const std::wstring& path) {
    if (failCreate.count(path)) {
        return CreateOutcome::Failed;
    }
    if (entries.count(path)) {
        return CreateOutcome::AlreadyExists;
    }
    entries[path] = {Kind::Directory, {}};
    return CreateOutcome::Created;
}

// A Link entry fails both this test and isRegularFile, yet exists() reports it.
bool FakeFileSystem::isPlainDirectory(const std::wstring& path) {
    auto found = entries.find(path);
    return found != entries.end() && found->second.kind == Kind::Directory;
}

bool FakeFileSystem::exists(const std::wstring& path) {
    return entries.count(path) != 0;
}

bool FakeFileSystem::isRegularFile(const std::wstring& path) {
    auto found = entries.find(path);
    return found != entries.end() && found->second.kind == Kind::File;
}

CreateOutcome FakeFileSystem::createNewFile(const std::wstring& path) {
    if (failAllFileCreation || failCreate.count(path)) {
        return CreateOutcome::Failed;
    }
    if (entries.count(path)) {
        return CreateOutcome::AlreadyExists;
    }
    entries[path] = {Kind::File, {}};
    return CreateOutcome::Created;
}

std::unique_ptr<CheckedFile> FakeFileSystem::openForCheck(const std::wstring& path,
                                                          OpenOutcome& outcome) {
    ++opens;
    // Comes before the lookup, so even a missing path uses up a violation. With 2 set, the third
    // call is the first to reach the entries, and opens is then 3.
    if (sharingViolations > 0) {
        --sharingViolations;
        outcome = OpenOutcome::SharingViolation;
        return nullptr;
    }
    auto found = entries.find(path);
    if (found == entries.end() || found->second.kind != Kind::File) {
        outcome = OpenOutcome::Failed;
        return nullptr;
    }
    outcome = OpenOutcome::Opened;
    return std::make_unique<FakeCheckedFile>(found->second.bytes, failFlush);
}

bool FakeFileSystem::moveNoReplace(const std::wstring& from, const std::wstring& to) {
    // Moving a path onto itself fails as well, because the target exists.
    if (failMove || !entries.count(from) || entries.count(to)) {
        return false;
    }
    entries[to] = entries[from];
    entries.erase(from);
    return true;
}

bool FakeFileSystem::deleteFile(const std::wstring& path) {
    // Logged before the lookup, so attempts on missing paths are listed too.
    deleted.push_back(path);
    return entries.erase(path) != 0;
}

}  // namespace zelk::test
