/*
 * Reads and writes single values under one subkey of the current user through calls that open and
 * close the key themselves. Reads turn any error into nullopt, and writes turn it into false.
 */
#include <windows.h>

#include <vector>

#include "settings/registry_store_win32.h"

namespace zelk {

std::optional<std::uint32_t> RegistryStore::readDword(const std::wstring& name) {
    DWORD value = 0;
    DWORD size = sizeof(value);
    // The type filter makes a value of another type fail like a missing one.
    if (RegGetValueW(HKEY_CURRENT_USER, subkey_.c_str(), name.c_str(), RRF_RT_REG_DWORD, nullptr,
                     &value, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::wstring> RegistryStore::readString(const std::wstring& name,
                                                      std::size_t maxUnits) {
    std::vector<wchar_t> buffer(maxUnits, L'\0');
    DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    // A value longer than the buffer answers ERROR_MORE_DATA and is not read.
    if (RegGetValueW(HKEY_CURRENT_USER, subkey_.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr,
                     buffer.data(), &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    // Built up to the first zero, so neither the terminator nor the unused rest of the buffer ends
    // up in the string.
    return std::wstring(buffer.data());
}

bool RegistryStore::writeDword(const std::wstring& name, std::uint32_t value) {
    const DWORD data = value;
    return RegSetKeyValueW(HKEY_CURRENT_USER, subkey_.c_str(), name.c_str(), REG_DWORD, &data,
                           sizeof(data)) == ERROR_SUCCESS;
}

bool RegistryStore::writeString(const std::wstring& name, const std::wstring& value) {
    // The registry counts bytes, and the size of a REG_SZ includes its terminator: "ab" is stored
    // as 6 bytes.
    const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    return RegSetKeyValueW(HKEY_CURRENT_USER, subkey_.c_str(), name.c_str(), REG_SZ, value.c_str(),
                           bytes) == ERROR_SUCCESS;
}

KeyValueStore& programStore() {
    // Created on the first call and shared by all callers.
    static RegistryStore store(kRegistryKey);
    return store;
}

}  // namespace zelk
