#pragma once

#include <functional>
#include <string>

#include "base/failure.h"

namespace zelk::test {

// The message of the Failure a call raises, or "<nothing raised>".
inline std::wstring failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Failure& failure) {
        return failure.message;
    }
    return L"<nothing raised>";
}

}  // namespace zelk::test
