#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/platform_types.h"

namespace zelk {

// The replay bar: a pill at the top centre of the recorded monitor that shows
// the buffered time and the key that saves it.
inline constexpr std::int32_t kReplayBarWidthUnits = 280;
inline constexpr std::int32_t kReplayBarHeightUnits = 32;
inline constexpr std::int32_t kReplayBarTopUnits = 12;
// The gap to a recording indicator that sits over the bar's home place.
inline constexpr std::int32_t kReplayBarIndicatorGapUnits = 8;
// The pill's colour (its text is #FFBE55).
inline constexpr std::uint32_t kReplayBarBackground = 0x141820;
inline constexpr const wchar_t* kReplayBarInitialTitle = L"Буфер";
// The title is read back for painting with at most this many characters.
inline constexpr int kReplayBarTitleLength = 89;

// Whole seconds for a number of buffered tenths, rounded up: 591 → 60.
std::int32_t replayBarSeconds(std::int32_t bufferedTenths);

// "●  Буфер  N с   ·   Ctrl + Shift + F8", or "… Сохранить" when another
// program holds the key and only a click on the bar saves.
std::wstring replayBarText(std::int32_t seconds, bool keyRegistered);

// The bar's home rectangle on a monitor: 280 × 32 units, centred, 12 units
// below the monitor's top.
Rect replayBarHome(const Rect& monitor, double uiScale);

// The bar's top: its home, unless the visible recording indicator overlaps
// the home rectangle; then 8 units below the indicator.
std::int32_t replayBarTop(const Rect& home, const std::optional<Rect>& visibleIndicator,
                          double uiScale);

}  // namespace zelk
