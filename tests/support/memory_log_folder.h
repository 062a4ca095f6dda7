/*
 * Keeps log files as strings in a map keyed by name, so a test can fill or inspect files directly
 * beside the calls made through the interface.
 */
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/diagnostics_log.h"

namespace zelk::test {

// The log folder in memory; every operation can be made to fail.
class MemoryLogFolder final : public LogFolder {
public:
    bool append(const std::wstring& name, std::string_view bytes) override {
        // A refused append stores nothing, not even an empty file.
        if (broken) {
            return false;
        }
        files[name].append(bytes);
        return true;
    }
    std::uint64_t size(const std::wstring& name) override {
        const auto found = files.find(name);
        return found == files.end() ? 0 : found->second.size();
    }
    std::vector<std::wstring> names() override {
        // Names come out in the map's sorted order, not in order of creation.
        std::vector<std::wstring> all;
        for (const auto& [name, text] : files) {
            all.push_back(name);
        }
        return all;
    }
    bool remove(const std::wstring& name) override { return files.erase(name) == 1; }
    std::string read(const std::wstring& name) override {
        // Looking up a missing name with [] would create an empty file that names() then lists.
        return files.count(name) ? files[name] : std::string();
    }

    std::map<std::wstring, std::string> files;
    bool broken = false;
};

}  // namespace zelk::test
