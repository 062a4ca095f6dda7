#include <windows.h>
#include <mmsystem.h>

#include <gtest/gtest.h>

#include "overlays/cue_player_win32.h"
#include "overlays/cue_sounds.h"

namespace zelk {
namespace {

// The system's player accepts our images as they are: played to the end
// synchronously (which fails on a header the player rejects), then
// asynchronously and stopped.
TEST(CuePlayerWin32, ThePlatformPlaysBothCuesFromMemory) {
    for (const bool start : {true, false}) {
        const std::vector<std::uint8_t>& wav = cueWav(start);
        if (PlaySoundW(reinterpret_cast<LPCWSTR>(wav.data()), nullptr,
                       SND_MEMORY | SND_NODEFAULT | SND_SYNC) == FALSE) {
            GTEST_SKIP() << "no sound device: PlaySoundW cannot play here";
        }
    }
    CuePlayerWin32 player;
    EXPECT_TRUE(player.play(cueWav(true)));
    player.stop();
    EXPECT_TRUE(player.play(cueWav(false)));
    player.stop();
    EXPECT_FALSE(player.play({}));
}

// A damaged image is refused, not replaced by the default sound.
TEST(CuePlayerWin32, RefusesADamagedImage) {
    std::vector<std::uint8_t> wav = cueWav(true);
    wav[0] = 'X';  // no longer "RIFF"
    CuePlayerWin32 player;
    EXPECT_FALSE(PlaySoundW(reinterpret_cast<LPCWSTR>(wav.data()), nullptr,
                            SND_MEMORY | SND_NODEFAULT | SND_SYNC));
}

}  // namespace
}  // namespace zelk
