#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace zelk {

// Named values of the current user: DWORDs and strings. Reads answer nothing
// for a value that is missing or of the other type.
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;
    virtual std::optional<std::uint32_t> readDword(const std::wstring& name) = 0;
    // maxUnits counts UTF-16 units including the terminator; a longer value
    // is not read at all.
    virtual std::optional<std::wstring> readString(const std::wstring& name,
                                                   std::size_t maxUnits) = 0;
    virtual bool writeDword(const std::wstring& name, std::uint32_t value) = 0;
    virtual bool writeString(const std::wstring& name, const std::wstring& value) = 0;
};

// A store held in memory: the tests' store, and the store of a build that
// has no registry.
class MemoryStore final : public KeyValueStore {
public:
    struct Value {
        bool isString = false;
        std::uint32_t dword = 0;
        std::wstring text;
    };
    std::map<std::wstring, Value> values;
    bool failWrites = false;

    std::optional<std::uint32_t> readDword(const std::wstring& name) override;
    std::optional<std::wstring> readString(const std::wstring& name, std::size_t maxUnits) override;
    bool writeDword(const std::wstring& name, std::uint32_t value) override;
    bool writeString(const std::wstring& name, const std::wstring& value) override;
};

}  // namespace zelk
