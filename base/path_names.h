#pragma once

#include <cstddef>
#include <string_view>

namespace zelk {

// Where the file name of a path starts: after its last separator ('/' counts
// as one on Windows too), 0 without one.
std::size_t fileNameStart(std::wstring_view path);

// The part of a path after its last separator (the whole text without one).
std::wstring_view fileNameOf(std::wstring_view path);

}  // namespace zelk
