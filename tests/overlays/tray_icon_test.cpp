/*
 * Checks which icon goes with each application state, and how an update of the tray icon recovers
 * when its idea of the icon and the shell's differ. The shell is replaced by a callback that
 * records the calls and plays back prepared answers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "overlays/tray_icon.h"

namespace zelk {
namespace {

TEST(TrayIconTest, TheRecordingIconOnlyWhileARecordingRuns) {
    EXPECT_EQ(trayIconResource(AppState::Idle), kTrayIconIdle);
    EXPECT_EQ(trayIconResource(AppState::Starting), kTrayIconIdle);
    EXPECT_EQ(trayIconResource(AppState::Recording), kTrayIconRecording);
    EXPECT_EQ(trayIconResource(AppState::Stopping), kTrayIconIdle);
}

// The shell answers each call in turn; "M" is NIM_MODIFY, "A" NIM_ADD.
TEST(TrayIconTest, AnIconTheShellLostIsAddedInTheSameUpdate) {
    // The flag picks the first call, modify if present and add if absent. The other call follows
    // only after a refusal, and the last answer becomes the new flag.
    const struct {
        const char* what;
        bool present;
        std::vector<bool> answers;
        std::string calls;
        bool presentAfter;
    } cases[] = {
        {"present, modified", true, {true}, "M", true},
        {"present but lost by the shell", true, {false, true}, "MA", true},
        {"present, lost, and no shell", true, {false, false}, "MA", false},
        {"absent, added", false, {true}, "A", true},
        {"absent here, still in the shell", false, {false, true}, "AM", true},
        {"absent and no shell", false, {false, false}, "AM", false},
    };
    for (const auto& c : cases) {
        std::string calls;
        std::size_t next = 0;
        // A call beyond the prepared answers is refused, and its extra letter makes the comparison
        // of calls fail.
        const bool present = updateTrayIcon(c.present, [&](TrayIconCall call) {
            calls += call == TrayIconCall::Add ? 'A' : 'M';
            return next < c.answers.size() && c.answers[next++];
        });
        EXPECT_EQ(calls, c.calls) << c.what;
        EXPECT_EQ(present, c.presentAfter) << c.what;
    }
}

}  // namespace
}  // namespace zelk
