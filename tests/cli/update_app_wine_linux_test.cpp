#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/text.h"
#include "tests/cli/record_harness_linux.h"
#include "tests/cli/update_server_linux.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

namespace fs = std::filesystem;

// Zelk.exe itself updates under Wine: the loopback server (on the port the
// Windows test build of the program was built for, with the key made for
// it) offers zelk_updated_marker.exe as version 1.23.0, and the Windows side
// of the test (tests/app, UpdateExe) drives the program through the update
// command, the question and the install, once to the end and once into a
// refused install.
TEST(UpdateAppUnderWine, ZelkExeInstallsTheSignedVersion) {
    const std::string build = test::windowsBuild();
    const std::string key = build + "/update-test/release.pem";
    const std::string portFile = build + "/update-test/port";
    for (const std::string& file :
         {build + "/tests/zelk_app_tests.exe", build + "/ZelkUpdateTest.exe",
          build + "/zelk_updated_marker.exe", build + "/zelk_trust_certificate.exe", key,
          portFile}) {
        if (!fs::exists(file)) {
            GTEST_SKIP() << "no Windows build with the update test program: " << file;
        }
    }
    if (!fs::exists("/usr/lib/wine/wine64")) {
        GTEST_SKIP() << "wine64 is not installed";
    }
    const int port = std::stoi(test::readFile(fromUtf8(portFile)));
    test::UpdateServer server(port);
    ASSERT_TRUE(server.ready());
    ASSERT_EQ(server.port(), port);
    fs::copy_file(key, server.file("app.pem"));
    const std::string marker = test::readFile(fromUtf8(build + "/zelk_updated_marker.exe"));
    server.serve("latest.txt", server.manifest("app", "1.23.0", std::to_string(marker.size()),
                                               test::sha256Hex(marker)));
    server.serve("Zelk-1.23.0.exe", marker);

    const std::string wineRun = std::string(ZELK_SOURCE_DIR) + "/tools/wine-run";
    auto trust = [&](const std::string& action) {
        test::Child child({wineRun, build + "/zelk_trust_certificate.exe", action,
                           test::wineFolderPath(fromUtf8(server.certificate()))});
        return child.wait(120'000);
    };
    ASSERT_EQ(trust("add"), 0);
    test::Child run({wineRun, build + "/tests/zelk_app_tests.exe", "--gtest_filter=UpdateExe.*"},
                    {{"ZELK_UPDATE_TEST_VERSION", "1.23.0"}});
    const int code = run.wait(300'000);
    EXPECT_EQ(trust("remove"), 0);
    ASSERT_EQ(code, 0) << run.out() << run.err();
    EXPECT_NE(run.out().find("[  PASSED  ] 2 tests"), std::string::npos) << run.out();

    const std::vector<std::string> requests = server.requests();
    // Each of the two runs checks once and downloads once.
    ASSERT_EQ(requests.size(), 4u);
    for (std::size_t at = 0; at < 4; at += 2) {
        EXPECT_EQ(requests[at].rfind("/latest.txt?check=", 0), 0u) << requests[at];
        EXPECT_EQ(requests[at + 1], "/Zelk-1.23.0.exe");
    }
}

}  // namespace
}  // namespace zelk
