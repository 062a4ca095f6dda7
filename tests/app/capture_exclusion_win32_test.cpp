// The overlays of the program ask the system's capture exclusion to keep
// them out of recordings, each through the one helper: from Windows 10 build
// 19041 on, and never before it (where the call would black them out). The
// indicator, the notice and the game button are made here in the test's own
// process, with the controller faked and the exclusion watched.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/game_button_win32.h"
#include "app/indicator_win32.h"
#include "app/notices_win32.h"
#include "app/program_values.h"
#include "settings/key_value_store.h"
#include "tests/support/fake_app_hosts_win32.h"
#include "tests/support/test_window_win32.h"

namespace zelk {
namespace {

using test::FakeCaptureExclusion;

TEST(CaptureExclusionWiring, EveryOverlayIsKeptOutOfCapturesWhereTheSystemCan) {
    test::TestWindow main(L"ZelkCaptureWiringMain", L"stand-in", {0, 0, 200, 100});
    test::TestWindow game(L"ZelkCaptureWiringGame", L"Silver Palace", {100, 100, 900, 700},
                          WS_POPUP | WS_VISIBLE);
    ASSERT_TRUE(main.handle() && game.handle());
    for (const bool offered : {true, false}) {
        ProgramValues values;
        MemoryStore store;
        FakeCaptureExclusion capture;
        capture.offered = offered;

        test::FakeIndicatorHost indicatorHost;
        Indicator indicator(main.handle(), indicatorHost, values, store, capture);
        indicator.update();

        test::FakeNoticesHost noticesHost;
        Notices notices(noticesHost, values, capture);
        notices.show(L"Запись сохранена", L"00:00:05   ·   Зелк.mp4");

        test::FakeGameButtonHost buttonHost;
        buttonHost.game = game.handle();
        GameButton button(main.handle(), buttonHost, values, capture);
        button.update();

        const std::vector<std::wstring> all = {L"ZelkIndicator", L"ZelkNotice16",
                                               L"ZelkGameButton"};
        EXPECT_EQ(capture.excluded, offered ? all : std::vector<std::wstring>{})
            << (offered ? "build 19041 or later" : "an older build");
        EXPECT_TRUE(FindWindowW(L"ZelkIndicator", nullptr));
        EXPECT_TRUE(FindWindowW(L"ZelkNotice16", nullptr));
        EXPECT_TRUE(FindWindowW(L"ZelkGameButton", nullptr));
    }
}

}  // namespace
}  // namespace zelk
