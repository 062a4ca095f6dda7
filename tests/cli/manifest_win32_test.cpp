/*
 * Reads the manifest and version number embedded in the two built programs and compares them with
 * each other and with the version macros. resourcesOf() maps a program as data and uses resource()
 * to copy out each block. A program that can't be opened yields empty fields, so the test first
 * asserts that a manifest was found; otherwise two empty ones would compare equal.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "tests/support/run_process.h"
#include "zelk_version.h"

namespace zelk {
namespace {

struct Resources {
    std::string manifest;
    std::uint32_t fileVersionHigh = 0;  // major << 16 | minor
    std::uint32_t fileVersionLow = 0;   // patch << 16 | build
};

// The result is a copy because LockResource points into the mapped module, which the caller
// unmaps. A failure at any step gives an empty string.
std::string resource(HMODULE module, LPCWSTR name, LPCWSTR type) {
    HRSRC found = FindResourceW(module, name, type);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    return bytes ? std::string(static_cast<const char*>(bytes), SizeofResource(module, found))
                 : std::string();
}

Resources resourcesOf(const std::wstring& exe) {
    Resources found;
    // Mapped as data, the program's code does not run.
    HMODULE module = LoadLibraryExW(exe.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) {
        return found;
    }
    found.manifest = resource(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    const std::string version = resource(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16));
    const std::uint32_t signature = 0xFEEF04BD;
    // The fixed part follows a header and a text key, so it is found by its leading signature
    // rather than at a set offset.
    const std::size_t at = version.find(std::string(reinterpret_cast<const char*>(&signature), 4));
    if (at != std::string::npos && at + sizeof(VS_FIXEDFILEINFO) <= version.size()) {
        VS_FIXEDFILEINFO info;
        std::memcpy(&info, version.data() + at, sizeof(info));
        found.fileVersionHigh = info.dwFileVersionMS;
        found.fileVersionLow = info.dwFileVersionLS;
    }
    FreeLibrary(module);
    return found;
}

// zelk-cli.exe records the screen like Zelk.exe and needs the same manifest:
// without per-monitor DPI awareness desktop duplication fails on scaled
// displays. Both carry the one version of the build.
TEST(ExecutableResources, TheCommandLineToolHasTheApplicationsManifestAndVersion) {
    const Resources cli = resourcesOf(test::builtProgram(L"zelk-cli"));
    const Resources app = resourcesOf(test::builtProgram(L"Zelk"));
    ASSERT_FALSE(app.manifest.empty());
    EXPECT_EQ(cli.manifest, app.manifest);
    EXPECT_NE(cli.manifest.find("PerMonitorV2"), std::string::npos);
    EXPECT_NE(cli.manifest.find("version=\"" ZELK_VERSION_TEXT ".0\""), std::string::npos);
    for (const Resources& exe : {cli, app}) {
        // For 1.22 the value is 1 << 16 | 22, which is 65558.
        EXPECT_EQ(exe.fileVersionHigh,
                  static_cast<std::uint32_t>(ZELK_VERSION_MAJOR << 16 | ZELK_VERSION_MINOR));
        EXPECT_EQ(exe.fileVersionLow, static_cast<std::uint32_t>(ZELK_VERSION_PATCH << 16));
    }
    EXPECT_STREQ(ZELK_VERSION_TEXT, "1.22.0");
    EXPECT_STREQ(ZELK_WINDOW_CLASS, L"ZelkRecorderWindow.1.22");
}

}  // namespace
}  // namespace zelk
