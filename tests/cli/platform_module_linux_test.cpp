#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "tests/cli/verify_files.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

namespace fs = std::filesystem;
using test::runProcess;

const char* const kMissingModule = "Не удалось загрузить модуль платформы «";

// The libraries a run of zelk-cli maps, as the loader reports them
// (LD_DEBUG=libs: "calling init: /lib/…/libc.so.6"), by file name.
std::set<std::string> librariesOf(const std::vector<std::wstring>& args) {
    // env sets the variable and then replaces itself with zelk-cli, so the loader's trace starts
    // with the program under test and leaves out env's own libraries.
    std::vector<std::wstring> command = {L"/usr/bin/env", L"LD_DEBUG=libs",
                                         test::builtProgram(L"zelk-cli")};
    command.insert(command.end(), args.begin(), args.end());
    const test::ProcessResult result = runProcess(command);
    std::set<std::string> names;
    // The loader writes its trace to stderr, where it mixes with the program's messages; lines
    // without the marker are skipped.
    std::istringstream lines(result.err);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t at = line.find("calling init: ");
        if (at != std::string::npos) {
            // The marker is 14 characters long, so the rest of the line is the path. The set folds
            // repeated reports of one library into one name.
            names.insert(fs::path(line.substr(at + 14)).filename().string());
        }
    }
    return names;
}

// zelk-cli copied into a folder of its own, without the module beside it.
class ProgramWithoutModule : public ::testing::Test {
protected:
    // Runs before each test, so every test gets a fresh folder and may rename the recording or add
    // a module.
    void SetUp() override {
        program = folder.file(L"zelk-cli");
        fs::copy_file(test::toPath(test::builtProgram(L"zelk-cli")), test::toPath(program));
        fs::permissions(test::toPath(program), fs::perms::owner_all);
        recordings = folder.file(L"Записи");
        // The dated folder has to exist before the recording is written into it.
        fs::create_directories(test::toPath(recordings) / "2025-01-31");
        recording = recordings + L"/2025-01-31/Зелк 2025-01-31 14-05-09.avi";
        ASSERT_TRUE(test::writeFile(recording, test::finishedAvi(folder)));
    }

    test::TempFolder folder;
    std::wstring program;
    std::wstring recordings;
    std::wstring recording;
};

// The light commands (and every usage error) never open the module.
TEST_F(ProgramWithoutModule, TheLightCommandsAndUsageErrorsDoNotNeedIt) {
    struct Case {
        std::vector<std::wstring> args;
        int exitCode;
    };
    // The rows run in this order on one shared recording. Verify must come before order, since
    // order gives the file a new name and the old path is then gone. The rows that expect 2 are
    // usage errors.
    const std::vector<Case> cases = {
        {{L"--help"}, 0},
        {{L"list", L"--folder", recordings}, 0},
        {{L"list", L"--recent", L"--folder", recordings}, 0},
        {{L"verify", recording}, 0},
        {{L"order", recording, L"12"}, 0},
        {{L"frobnicate"}, 2},
        {{L"record", L"--quality", L"9"}, 2},
        {{L"replay", L"--strange"}, 2},
        {{L"export"}, 2},
        {{L"update", L"upgrade"}, 2},
        {{L"selftest", L"--strange"}, 2},
    };
    for (const Case& c : cases) {
        std::vector<std::wstring> command = {program};
        command.insert(command.end(), c.args.begin(), c.args.end());
        const test::ProcessResult result = runProcess(command);
        // Names the failing row by its first word and, if there is one, its second.
        SCOPED_TRACE(toUtf8(c.args.front()) + (c.args.size() > 1 ? " " + toUtf8(c.args[1]) : ""));
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(result.err.find(kMissingModule), std::string::npos) << result.err;
    }
    // Shows that order really did its work without the module: the one recording is now listed
    // with the order number in its name.
    const test::ProcessResult listed = runProcess({program, L"list", L"--folder", recordings});
    EXPECT_EQ(listed.out,
              toUtf8(recordings) + "/2025-01-31/Зелк 2025-01-31 14-05-09 — Заказ 12.avi\n");
}

// Each command that captures, encodes, exports or updates names the missing
// file and ends with 1 before it starts anything; the self-test reports it
// on every platform path and still ends with 0.
TEST_F(ProgramWithoutModule, TheOtherCommandsSayWhatIsMissing) {
    // The message must hold the full path beside the copied program, which also proves that the
    // module is looked for there.
    const std::string expected = kMissingModule + toUtf8(folder.file(L"libzelk-platform.so")) + "»";
    const std::vector<std::vector<std::wstring>> commands = {
        {L"record", L"--seconds", L"1", L"--folder", recordings},
        {L"replay", L"--folder", recordings},
        {L"export", recording},
        {L"update", L"check", L"--server", L"https://127.0.0.1:9"},
    };
    for (const auto& args : commands) {
        std::vector<std::wstring> command = {program};
        command.insert(command.end(), args.begin(), args.end());
        const test::ProcessResult result = runProcess(command);
        SCOPED_TRACE(toUtf8(args.front()));
        EXPECT_EQ(result.exitCode, 1) << result.err;
        // rfind with position 0 matches only at the start, so the message must come first but may
        // go on with more detail.
        EXPECT_EQ(result.err.rfind(expected, 0), 0u) << result.err;
        EXPECT_EQ(result.out, "");
    }
    const test::ProcessResult selftest = runProcess({program, L"selftest"});
    EXPECT_EQ(selftest.exitCode, 0);
    // The self-test reports on stdout and carries on after a failure: the parts that need the
    // module repeat the same message, while the temporary folder check still passes.
    EXPECT_NE(selftest.out.find("JPEG: сбой: " + expected), std::string::npos) << selftest.out;
    EXPECT_NE(selftest.out.find("SHA-256: сбой: " + expected), std::string::npos) << selftest.out;
    EXPECT_NE(selftest.out.find("временная папка: ок"), std::string::npos) << selftest.out;
}

// A module of another build is refused before any of its functions is called.
TEST_F(ProgramWithoutModule, AModuleOfAnotherBuildIsRefused) {
    // The file gets the expected name and place, so it is found and the refusal must come from a
    // look at the module itself.
    fs::copy_file(test::toPath(test::builtProgram(L"stale-module/libzelk-platform.so")),
                  test::toPath(folder.file(L"libzelk-platform.so")));
    const test::ProcessResult result =
        runProcess({program, L"record", L"--seconds", L"1", L"--folder", recordings});
    EXPECT_EQ(result.exitCode, 1);
    // The whole of stderr is compared, so a second message after the refusal would fail the test.
    EXPECT_EQ(result.err, "Модуль платформы «" + toUtf8(folder.file(L"libzelk-platform.so")) +
                              "» не подходит к этой программе: он из другой сборки zelk-cli. "
                              "Установите их вместе.\n");
}

// What the loader maps: the light commands only the C and C++ runtimes; a
// command that needs the platform opens the module with its libraries.
TEST(ZelkCliModule, TheLightCommandsMapOnlyTheRuntimes) {
    test::TempFolder folder;
    const std::set<std::string> runtimes = {"libc.so.6", "libm.so.6", "libstdc++.so.6",
                                            "libgcc_s.so.1", "ld-linux-x86-64.so.2"};
    for (const std::vector<std::wstring>& args :
         std::vector<std::vector<std::wstring>>{{L"--help"},
                                                {L"list", L"--folder", folder.path()},
                                                {L"list", L"--recent", L"--folder", folder.path()},
                                                {L"verify", folder.file(L"none.avi")}}) {
        const std::set<std::string> libraries = librariesOf(args);
        // Without this an empty trace would pass, as the loop below would have nothing to check.
        EXPECT_FALSE(libraries.empty());
        for (const std::string& name : libraries) {
            // Builds with sanitizers map their runtimes too; these are matched by prefix because
            // their file names carry a version.
            EXPECT_TRUE(runtimes.count(name) || name.rfind("libasan", 0) == 0 ||
                        name.rfind("libubsan", 0) == 0)
                << toUtf8(args.front()) << " maps " << name;
        }
    }
    // The content is no video, and the exit code is not checked: the export only has to get far
    // enough to load the module.
    const std::wstring text = folder.file(L"Зелк 2025-01-31 14-05-09.mp4");
    ASSERT_TRUE(test::writeFile(text, "not a video"));
    const std::set<std::string> exporting = librariesOf({L"export", text});
    EXPECT_EQ(exporting.count("libzelk-platform.so"), 1u);
    // A prefix match accepts whichever libavcodec version is installed.
    EXPECT_TRUE(std::any_of(exporting.begin(), exporting.end(), [](const std::string& name) {
        return name.rfind("libavcodec.so", 0) == 0;
    }));
}

// The names the program and its module define for the loader (nm -D):
// each has one home, and the module's table is the only way from one to the
// other, so that neither ever runs the other's copy of a function.
std::set<std::string> definedNames(const std::wstring& file) {
    const test::ProcessResult result =
        runProcess({L"/usr/bin/env", L"nm", L"-D", L"--defined-only", file});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::set<std::string> names;
    std::istringstream lines(result.out);
    std::string address;
    std::string type;
    std::string name;
    while (lines >> address >> type >> name) {
        // Weak and unique symbols are inline code and type information that
        // every object may carry; the linker's own markers are in both.
        if (type.find_first_of("TDBRi") == 0 && name != "_edata" && name != "_end" &&
            name != "__bss_start") {
            names.insert(name);
        }
    }
    return names;
}

TEST(ZelkCliModule, TheProgramAndTheModuleDefineNoNameTwice) {
    const std::set<std::string> program = definedNames(test::builtProgram(L"zelk-cli"));
    const std::set<std::string> module = definedNames(test::builtProgram(L"libzelk-platform.so"));
    ASSERT_FALSE(program.empty());
    std::vector<std::string> both;
    std::set_intersection(program.begin(), program.end(), module.begin(), module.end(),
                          std::back_inserter(both));
    EXPECT_EQ(both, std::vector<std::string>{});
    EXPECT_EQ(module.count("zelkPlatformFunctions"), 1u);
}

}  // namespace
}  // namespace zelk
