#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelk::test {

// What the crash tests read from a minidump: the header, the exception
// stream and the module list.
struct MinidumpModule {
    std::uint64_t base = 0;
    std::uint32_t size = 0;
    std::wstring name;  // the full path as the dump holds it
};

struct Minidump {
    bool valid = false;  // "MDMP" with the minidump version and a readable directory
    std::string error;
    std::uint32_t streams = 0;
    bool hasException = false;
    std::uint32_t threadId = 0;
    std::uint32_t exceptionCode = 0;
    std::uint64_t exceptionAddress = 0;
    std::vector<MinidumpModule> modules;

    // The module whose image holds the address, or null.
    const MinidumpModule* moduleAt(std::uint64_t address) const;
};

Minidump readMinidump(const std::string& bytes);

}  // namespace zelk::test
