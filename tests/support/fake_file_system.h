#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/file_system.h"

namespace zelk::test {

// An in-memory file system that can refuse any step, for the naming and
// checking rules.
class FakeFileSystem final : public FileSystem {
public:
    enum class Kind { File, Directory, Link };
    struct Entry {
        Kind kind = Kind::File;
        std::string bytes;
    };

    std::map<std::wstring, Entry> entries;
    std::set<std::wstring> failCreate;  // createDirectory / createNewFile fail for these paths
    bool failAllFileCreation = false;
    int sharingViolations = 0;  // openForCheck answers this many sharing violations first
    bool failFlush = false;
    bool failMove = false;
    std::vector<std::wstring> deleted;
    std::vector<int> sleeps;
    int opens = 0;

    CreateOutcome createDirectory(const std::wstring& path) override;
    bool isPlainDirectory(const std::wstring& path) override;
    bool exists(const std::wstring& path) override;
    bool isRegularFile(const std::wstring& path) override;
    CreateOutcome createNewFile(const std::wstring& path) override;
    std::unique_ptr<CheckedFile> openForCheck(const std::wstring& path,
                                              OpenOutcome& outcome) override;
    bool moveNoReplace(const std::wstring& from, const std::wstring& to) override;
    bool deleteFile(const std::wstring& path) override;
    void sleepMilliseconds(int milliseconds) override { sleeps.push_back(milliseconds); }
};

}  // namespace zelk::test
