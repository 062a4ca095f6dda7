/*
 * Checks that a cue reaches the player only when key sounds are on, and that the player is handed
 * the long-lived image rather than a copy.
 */
#include <gtest/gtest.h>

#include "overlays/cue_player.h"
#include "overlays/cue_sounds.h"

namespace zelk {
namespace {

class RecordingPlayer : public CuePlayer {
public:
    // Holds addresses, not copies, so the test can compare identity; the images must outlive the
    // recorder.
    std::vector<const std::vector<std::uint8_t>*> played;
    bool play(const std::vector<std::uint8_t>& wav) override {
        played.push_back(&wav);
        return true;
    }
    void stop() override {}
};

TEST(PlayCueSound, PlaysTheKeptImageOnlyWithKeySounds) {
    RecordingPlayer player;
    EXPECT_FALSE(playCueSound(player, true, false));
    EXPECT_TRUE(player.played.empty());
    EXPECT_TRUE(playCueSound(player, true, true));
    EXPECT_TRUE(playCueSound(player, false, true));
    ASSERT_EQ(player.played.size(), 2u);
    // The kept images themselves: an asynchronous play reads them later.
    EXPECT_EQ(player.played[0], &cueWav(true));
    EXPECT_EQ(player.played[1], &cueWav(false));
}

}  // namespace
}  // namespace zelk
