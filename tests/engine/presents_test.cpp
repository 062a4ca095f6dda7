/*
 * Tests the parts of the present monitor that need no running trace. Hand-made events go through
 * isPresentOf and onEvent to check the filter and the counter, session names are built and parsed
 * back, and a start without a game is shown to leave the object untouched.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/session/presents.h"

namespace zelk {
namespace {

constexpr std::uint32_t kGame = 4242;
// Microsoft-Windows-D3D9 raises events with the same ids.
constexpr Guid kD3d9Provider{
    0x783ACA0A, 0x790E, 0x4D7F, {0x84, 0x51, 0xAA, 0x85, 0x05, 0x11, 0xC6, 0xB9}};

// The flag counts serves two checks: the filter's answer, and whether one such event raises the
// counter to 1 or leaves it at 0.
struct EventCase {
    const char* what;
    PresentEvent event;
    bool counts;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const EventCase& c, std::ostream* out) {
    *out << c.what;
}

class PresentEvents : public ::testing::TestWithParam<EventCase> {};

TEST_P(PresentEvents, OnlyDxgiPresentStartsOfTheGameCount) {
    const EventCase& c = GetParam();
    EXPECT_EQ(isPresentOf(c.event, kGame), c.counts) << c.what;

    Presents presents;
    // Setting pid directly instead of calling start lets onEvent filter for the game without
    // opening a trace.
    presents.pid = kGame;
    presents.onEvent(c.event);
    EXPECT_EQ(presents.takeCount(), c.counts ? 1u : 0u) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PresentEvents,
    ::testing::Values(EventCase{"present start", {kGame, kDxgiProvider, 42}, true},
                      EventCase{"overlay present start", {kGame, kDxgiProvider, 55}, true},
                      EventCase{"present stop", {kGame, kDxgiProvider, 43}, false},
                      EventCase{"other process", {kGame + 1, kDxgiProvider, 42}, false},
                      EventCase{"system process", {0, kDxgiProvider, 42}, false},
                      EventCase{"other provider", {kGame, kD3d9Provider, 42}, false}));

TEST(PresentEvents, NoGameMeansNothingCounts) {
    // Both process ids are 0 and would match if merely compared; 0 has to mean that there is no
    // game.
    EXPECT_FALSE(isPresentOf({0, kDxgiProvider, 42}, 0));
}

TEST(PresentCounter, TakingTheCountResetsIt) {
    Presents presents;
    presents.pid = kGame;
    for (int i = 0; i < 5; ++i) {
        presents.onEvent({kGame, kDxgiProvider, 42});
    }
    // A sixth event from another process must not disturb the five already counted.
    presents.onEvent({kGame + 1, kDxgiProvider, 42});
    EXPECT_EQ(presents.takeCount(), 5u);
    EXPECT_EQ(presents.takeCount(), 0u);
    presents.onEvent({kGame, kDxgiProvider, 55});
    EXPECT_EQ(presents.takeCount(), 1u);
}

TEST(PresentSessionName, CarriesRecorderPidAndTickCount) {
    EXPECT_EQ(presentSessionName(1234, 5678), L"Zelk.Present.1234.5678");
    // The largest values still fit the 96 characters the properties block holds.
    const std::wstring longest = presentSessionName(4294967295u, 18446744073709551615ull);
    // The prefix has 13 characters, the pid 10, the dot 1 and the tick count 20, which makes 44.
    EXPECT_EQ(longest, L"Zelk.Present.4294967295.18446744073709551615");
    EXPECT_LT(longest.size(), 96u);
}

TEST(Presents, WithoutAGameStartDoesNothing) {
    Presents presents;
    presents.start(0);
    EXPECT_EQ(presents.pid, 0u);
    EXPECT_EQ(presents.name, L"");
    presents.stop();
    presents.stop();
    EXPECT_EQ(presents.takeCount(), 0u);
}

TEST(PresentSessionName, ParsedBackForTheRecordersProcessOnly) {
    std::uint32_t pid = 0;
    EXPECT_TRUE(parsePresentSessionName(presentSessionName(1234, 5678), pid));
    EXPECT_EQ(pid, 1234u);
    EXPECT_TRUE(
        parsePresentSessionName(presentSessionName(4294967295u, 18446744073709551615ull), pid));
    EXPECT_EQ(pid, 4294967295u);
    // Among the rejected names are missing or extra parts, a trailing space, different letter
    // case, a pid one above the 32-bit maximum and a tick count of 21 digits.
    for (const wchar_t* other :
         {L"", L"Zelk.Present.", L"Zelk.Present.12", L"Zelk.Present.12.", L"Zelk.Present..5",
          L"Zelk.Present.x.5", L"Zelk.Present.12.5.6", L"Zelk.Present.12.5 ",
          L"Zelk.Present.4294967296.1", L"zelk.present.1.2", L"NT Kernel Logger",
          L"Zelk.Present.1.123456789012345678901"}) {
        // The length in the message tells which name was wrongly accepted.
        EXPECT_FALSE(parsePresentSessionName(other, pid)) << std::wstring(other).size();
    }
}

}  // namespace
}  // namespace zelk
