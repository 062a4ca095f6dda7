#pragma once

#include <filesystem>
#include <string>

namespace zelk::test {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::wstring& path() const { return path_; }
    std::wstring file(const std::wstring& name) const;

private:
    std::wstring path_;
};

// Conversions between the program's wide paths and std::filesystem paths.
std::filesystem::path toPath(const std::wstring& text);
std::wstring fromPath(const std::filesystem::path& path);

// Whole-file helpers for tests.
bool writeFile(const std::wstring& path, const std::string& bytes);
std::string readFile(const std::wstring& path);
bool fileExists(const std::wstring& path);

}  // namespace zelk::test
