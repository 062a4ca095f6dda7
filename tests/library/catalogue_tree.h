#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "library/catalogue.h"
#include "tests/support/temp_folder.h"

namespace zelk::test {

// Builds recording trees in a temporary folder for the catalogue tests.
class CatalogueTree {
public:
    const std::wstring& root() const { return folder_.path(); }

    // A file of `bytes` bytes (sparse where the platform allows) at a path
    // relative to the root, with '/' between its parts; returns its full path.
    std::wstring file(const std::wstring& relative, std::uint64_t bytes = 2000);
    std::wstring folder(const std::wstring& relative);
    // Moves the last write of a file `minutesAgo` minutes into the past.
    void age(const std::wstring& path, int minutesAgo);
    void sameWriteTime(const std::wstring& path, const std::wstring& like);
    std::wstring full(const std::wstring& relative) const;

private:
    TempFolder folder_;
    std::filesystem::file_time_type now_ = std::filesystem::file_time_type::clock::now();
};

}  // namespace zelk::test
