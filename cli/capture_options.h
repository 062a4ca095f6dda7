#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/platform_types.h"
#include "engine/session/settings.h"

namespace zelk::cli {

// The options that every command capturing the screen takes.
struct CaptureOptions {
    std::wstring folder;
    bool eco = false;
    bool sound = true;
    bool mic = false;
    bool cursor = true;
    bool mask = false;
    bool gdi = false;
    std::size_t monitor = 0;
};

// Sets field for `on` (true) or `off` (false, when given); false for any other argument.
bool takeFlag(const std::wstring& arg, const wchar_t* on, const wchar_t* off, bool& field);

// A whole decimal number, nothing before or after it.
bool parseNumber(const std::wstring& text, double& value);

// Takes args[i] (and the value after it) when it is one of the shared
// options; i is left on the last argument taken. A bad value sets reason.
bool takeCaptureOption(const std::vector<std::wstring>& args, std::size_t& i,
                       CaptureOptions& options, std::wstring& reason);

// The monitor and the recordings folder the options name, checked (the
// folder is created when missing).
struct CaptureTarget {
    Rect monitorRect;
    std::wstring folder;
};

// Why the platform shows no monitor at all, where it can tell; empty otherwise.
std::wstring missingMonitorsReason();

// Fills target, or prints why it cannot and returns the exit code.
std::optional<int> resolveCaptureTarget(const CaptureOptions& options, CaptureTarget& target);

// Sound, microphone, cursor, mask, monitor and folder into the settings.
void applyCaptureOptions(const CaptureOptions& options, const CaptureTarget& target,
                         Settings& settings);

}  // namespace zelk::cli
