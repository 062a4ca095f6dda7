#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_process.h"

namespace zelk {
namespace {

std::string readSource(const std::string& relative) {
    std::ifstream in(std::string(ZELK_SOURCE_DIR) + "/" + relative);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string word; in >> word;) {
        out.push_back(word);
    }
    return out;
}

// The modules of every pkg_check_modules call in a CMake file.
std::vector<std::string> pkgConfigModules(const std::string& cmake) {
    std::vector<std::string> modules;
    const std::string call = "pkg_check_modules(";
    for (std::size_t at = cmake.find(call); at != std::string::npos;
         at = cmake.find(call, at + 1)) {
        const std::size_t open = at + call.size();
        const std::size_t close = cmake.find(')', open);
        std::vector<std::string> args = words(cmake.substr(open, close - open));
        // The first word is the variable prefix; the keywords are not modules.
        for (std::size_t i = 1; i < args.size(); ++i) {
            if (args[i] != "REQUIRED" && args[i] != "QUIET" && args[i] != "IMPORTED_TARGET" &&
                args[i] != "GLOBAL" && args[i] != "NO_CMAKE_PATH" &&
                args[i] != "NO_CMAKE_ENVIRONMENT_PATH") {
                modules.push_back(args[i]);
            }
        }
    }
    return modules;
}

// The Debian package that installed a file ("libpulse-dev:amd64: /usr/…").
std::string owningPackage(const std::string& file) {
    const test::ProcessResult owner =
        test::runProcess({L"dpkg", L"-S", std::wstring(file.begin(), file.end())});
    if (owner.exitCode != 0) {
        return {};
    }
    const std::size_t colon = owner.out.find(':');
    return owner.out.substr(0, colon);
}

std::set<std::string> demoPackages() {
    const test::ProcessResult listed =
        test::runProcess({ZELK_SOURCE_DIR L"/tools/install-packages", L"--list", L"demo"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    const std::vector<std::string> names = words(listed.out);
    return {names.begin(), names.end()};
}

// The demo configures the whole linux preset, so every library that CMake's
// configure step requires must come from a package of the demo's group: the
// pkg-config modules of the platform code and the tests' GoogleTest.
TEST(PackageLists, TheDemoGroupHoldsEverythingTheConfigureStepRequires) {
    const std::set<std::string> demo = demoPackages();
    ASSERT_FALSE(demo.empty());
    const std::vector<std::string> modules = pkgConfigModules(readSource("CMakeLists.txt"));
    ASSERT_GE(modules.size(), 10u);
    std::vector<std::string> required;
    for (const std::string& module : modules) {
        const test::ProcessResult path = test::runProcess(
            {L"pkg-config", L"--path", std::wstring(module.begin(), module.end())});
        ASSERT_EQ(path.exitCode, 0) << "pkg-config does not know " << module;
        std::string file = path.out.substr(0, path.out.find('\n'));
        required.push_back(file);
    }
    ASSERT_NE(readSource("tests/CMakeLists.txt").find("find_package(GTest REQUIRED)"),
              std::string::npos);
    required.push_back("/usr/lib/x86_64-linux-gnu/cmake/GTest/GTestConfig.cmake");
    for (const std::string& file : required) {
        const std::string package = owningPackage(file);
        ASSERT_FALSE(package.empty()) << "no package owns " << file;
        EXPECT_TRUE(demo.count(package))
            << file << " comes from " << package << ", which the demo group does not install";
    }
}

// Both commands of the README take their packages from the one list.
TEST(PackageLists, TheDemoAndTheTestsInstallFromTheOneList) {
    const std::string demo = readSource("tools/run-demo");
    EXPECT_NE(demo.find("tools/install-packages\" demo"), std::string::npos);
    EXPECT_EQ(demo.find("apt-get"), std::string::npos) << "run-demo keeps a list of its own";
    const std::string tests = readSource("tools/run-tests");
    EXPECT_NE(tests.find("tools/install-packages\""), std::string::npos);
    EXPECT_EQ(tests.find("apt-get install"), std::string::npos);

    // Every group together is what the tests install; the demo's is part of it.
    const test::ProcessResult all =
        test::runProcess({ZELK_SOURCE_DIR L"/tools/install-packages", L"--list"});
    ASSERT_EQ(all.exitCode, 0);
    const std::vector<std::string> names = words(all.out);
    const std::set<std::string> every(names.begin(), names.end());
    for (const std::string& package : demoPackages()) {
        EXPECT_TRUE(every.count(package)) << package;
    }
    EXPECT_NE(test::runProcess({ZELK_SOURCE_DIR L"/tools/install-packages", L"--list", L"nosuch"})
                  .exitCode,
              0);
}

}  // namespace
}  // namespace zelk
