/*
 * Gives tests a scratch folder and small file helpers that take wide paths. Each helper passes its
 * path through toPath, which yields whatever character type std::filesystem uses on the platform.
 */
#include "tests/support/temp_folder.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <type_traits>

#include "base/file_system.h"
#include "base/text.h"

namespace zelk::test {

namespace fs = std::filesystem;

fs::path toPath(const std::wstring& text) {
    // Paths hold char on Linux, so the text goes through UTF-8; on Windows they hold wchar_t and
    // take it unchanged.
    if constexpr (std::is_same_v<fs::path::value_type, char>) {
        return fs::path(toUtf8(text));
    } else {
        return fs::path(text);
    }
}

std::wstring fromPath(const fs::path& path) {
    if constexpr (std::is_same_v<fs::path::value_type, char>) {
        return fromUtf8(path.string());
    } else {
        return path.wstring();
    }
}

TempFolder::TempFolder() {
    // The counter keeps folders apart that this process makes within one clock tick.
    static std::atomic<int> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    fs::path folder = fs::temp_directory_path() /
                      ("zelk-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    fs::create_directories(folder);
    path_ = fromPath(folder);
}

TempFolder::~TempFolder() {
    // The error_code overload reports a failed removal instead of throwing, which in a destructor
    // would end the program.
    std::error_code ignored;
    fs::remove_all(toPath(path_), ignored);
}

std::wstring TempFolder::file(const std::wstring& name) const {
    return path_ + pathSeparator() + name;
}

bool writeFile(const std::wstring& path, const std::string& bytes) {
    std::ofstream out(toPath(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string readFile(const std::wstring& path) {
    std::ifstream in(toPath(path), std::ios::binary);
    std::ostringstream bytes;
    // A missing file and an empty one both give an empty string.
    bytes << in.rdbuf();
    return bytes.str();
}

bool fileExists(const std::wstring& path) {
    std::error_code ignored;
    // symlink_status does not follow links, so a dangling link counts as existing. An error gives
    // false.
    return fs::exists(fs::symlink_status(toPath(path), ignored));
}

}  // namespace zelk::test
