/*
 * Keeps named values in a map, each entry flagged as string or DWORD. A write replaces the whole
 * entry, so a name holds one type at a time.
 */
#include "settings/key_value_store.h"

#include "base/text.h"

namespace zelk {

std::optional<std::uint32_t> MemoryStore::readDword(const std::wstring& name) {
    auto found = values.find(name);
    if (found == values.end() || found->second.isString) {
        return std::nullopt;
    }
    return found->second.dword;
}

std::optional<std::wstring> MemoryStore::readString(const std::wstring& name,
                                                    std::size_t maxUnits) {
    auto found = values.find(name);
    // One unit is added for the terminator: with a limit of 64, a text of 63 units is returned and
    // one of 64 is not.
    if (found == values.end() || !found->second.isString ||
        utf16Length(found->second.text) + 1 > maxUnits) {
        return std::nullopt;
    }
    return found->second.text;
}

bool MemoryStore::writeDword(const std::wstring& name, std::uint32_t value) {
    // A refused write leaves the old entry as it was.
    if (failWrites) {
        return false;
    }
    values[name] = Value{false, value, {}};
    return true;
}

bool MemoryStore::writeString(const std::wstring& name, const std::wstring& value) {
    if (failWrites) {
        return false;
    }
    values[name] = Value{true, 0, value};
    return true;
}

}  // namespace zelk
