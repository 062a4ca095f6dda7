#pragma once

#include <cstddef>
#include <string>

namespace updates {

// Reads a whole file of at most maximum bytes (a key or a certificate).
bool readSmallFile(const std::wstring& path, std::size_t maximum, std::string& out);

}  // namespace updates
