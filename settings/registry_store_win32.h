/*
 * Declares the store that keeps settings in the registry and the accessor for the program's own
 * instance, which callers use through the KeyValueStore interface.
 */
#pragma once

#include "settings/key_value_store.h"

namespace zelk {

// Values under one key of HKEY_CURRENT_USER.
class RegistryStore final : public KeyValueStore {
public:
    explicit RegistryStore(std::wstring subkey) : subkey_(std::move(subkey)) {}

    std::optional<std::uint32_t> readDword(const std::wstring& name) override;
    std::optional<std::wstring> readString(const std::wstring& name, std::size_t maxUnits) override;
    bool writeDword(const std::wstring& name, std::uint32_t value) override;
    bool writeString(const std::wstring& name, const std::wstring& value) override;

private:
    // Path below HKEY_CURRENT_USER, passed with each call; no key handle is held in between.
    std::wstring subkey_;
};

constexpr const wchar_t* kRegistryKey = L"Software\\Zelk";

// HKEY_CURRENT_USER "Software\Zelk".
KeyValueStore& programStore();

}  // namespace zelk
