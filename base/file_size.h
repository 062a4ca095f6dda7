#pragma once

#include <cstdint>
#include <string>

namespace zelk {

// The current size of a file that another handle may be writing. False when
// it cannot be read; bytes is then left alone.
bool readFileSize(const std::wstring& path, std::uint64_t& bytes);

}  // namespace zelk
