#pragma once

#include <cstdint>
#include <string>

namespace zelk {

// The one failure type of the engine, the encoders and the replay buffer: its
// only payload is the complete Russian message, ready to be shown to the user.
struct Failure {
    std::wstring message;
};

[[noreturn]] void fail(std::wstring message);

// Platform result codes (HRESULT on Windows) are 32-bit; negative means failure.
using HResult = std::int32_t;

// Raises `message` followed by " (0x%08lX)" of hr when hr is negative.
void throwIfFailed(HResult hr, const std::wstring& message);

// " (0x80004005)" for E_FAIL: the suffix throwIfFailed appends.
std::wstring hresultSuffix(HResult hr);

}  // namespace zelk
