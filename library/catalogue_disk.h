#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/local_time.h"

namespace zelk {

// One entry of a folder as the catalogue sees it. Times are FILETIME values:
// 100-ns units since 1601-01-01 UTC.
struct DirectoryEntry {
    std::wstring name;
    bool isDirectory = false;
    // A junction or symbolic link (on Linux every symbolic link).
    bool isReparsePoint = false;
    // Filled only when the listing was asked for details.
    std::uint64_t size = 0;
    std::uint64_t creationTime = 0;
    std::uint64_t lastWriteTime = 0;
};

// The directory reads and the clock the catalogue needs, so that its rules
// run on both platforms and on fakes.
class CatalogueDisk {
public:
    virtual ~CatalogueDisk() = default;
    // Calls visit for the entries of folder whose names start with
    // namePrefix, compared ignoring case (an empty prefix takes all; "." and
    // ".." are never given). False when the folder cannot be read.
    virtual bool list(const std::wstring& folder, std::wstring_view namePrefix, bool details,
                      const std::function<void(const DirectoryEntry&)>& visit) = 0;
    // The local wall-clock time of a FILETIME; false when it cannot be converted.
    virtual bool toLocalTime(std::uint64_t fileTime, LocalTime& local) = 0;
    virtual LocalTime now() = 0;
};

CatalogueDisk& platformCatalogueDisk();

}  // namespace zelk
