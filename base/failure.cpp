/*
 * Raises failures as exceptions and logs each one just before it is thrown.
 */
#include "base/failure.h"

#include <cwchar>

#include "base/diagnostics_log.h"

namespace zelk {

void fail(std::wstring message) {
    // Logged first, because the throw below moves the message away.
    logEvent("failure", {logText("message", message)});
    throw Failure{std::move(message)};
}

std::wstring hresultSuffix(HResult hr) {
    wchar_t buffer[32];
    // Going through uint32_t keeps a negative code at eight digits even where long has 64 bits: -1
    // gives FFFFFFFF.
    std::swprintf(buffer, 32, L" (0x%08lX)",
                  static_cast<unsigned long>(static_cast<std::uint32_t>(hr)));
    return buffer;
}

void throwIfFailed(HResult hr, const std::wstring& message) {
    if (hr >= 0) {
        return;
    }
    logEvent("failure",
             {logText("message", message), logCode("code", static_cast<std::uint32_t>(hr))});
    throw Failure{message + hresultSuffix(hr)};
}

}  // namespace zelk
