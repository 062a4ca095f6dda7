/*
 * Turns a recording's settings and its final counters into named fields and hands them to
 * logEvent, one call at the start and one at the end. The caller chooses the start event's name,
 * while the end is logged as "recording.end". Small helpers convert ticks, seconds and rectangles
 * to text.
 */
#include "engine/session/recording_log.h"

#include <cstdio>

#include "base/diagnostics_log.h"
#include "base/encoder_kind.h"
#include "base/mix_buffer.h"
#include "base/ticks.h"

namespace zelk {

namespace {

// Ticks (100 ns) as milliseconds with one decimal.
LogField milliseconds(std::string_view key, std::int64_t ticks) {
    // For example, 166,667 ticks become "16.7".
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(ticks) / 10'000.0);
    return {key, text};
}

LogField seconds(std::string_view key, double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return {key, text};
}

// Writes the edges, not a size: a 1920 by 1080 monitor to the right of an equal one gives
// "1920,0,3840,1080".
std::wstring rectText(const Rect& rect) {
    return std::to_wstring(rect.left) + L"," + std::to_wstring(rect.top) + L"," +
           std::to_wstring(rect.right) + L"," + std::to_wstring(rect.bottom);
}

}  // namespace

void logRecordingStart(const char* event, const Settings& settings) {
    // The game flag is set when either a window or a process id is known.
    logEvent(
        event,
        {logNumber("height", settings.height), logNumber("fps", settings.fps),
         logText("container", settings.avi ? L"avi" : L"mp4"), logFlag("sound", settings.sound),
         logFlag("mic", settings.mic), logFlag("cursor", settings.cursor),
         logFlag("eco", settings.eco), logFlag("adaptive", settings.adaptive),
         logFlag("hardware", settings.hardware), logFlag("ffmpeg", !settings.ffmpegPath.empty()),
         logFlag("compatible_capture", settings.compatibleCapture), logFlag("mask", settings.mask),
         logFlag("game", settings.gameWindow != nullptr || settings.gamePid != 0),
         logText("monitor", rectText(settings.monitorRect)),
         logText("folder", settings.saveFolder)});
}

void logRecordingEnd(const Session& session, const Settings& settings,
                     const LoopStatistics& statistics) {
    // The loop counts only the grabs after the first frame, so one is added: 299 captures mean 300
    // frames. With no later capture the line shows 0.
    const std::int64_t frames = statistics.captures > 0 ? statistics.captures + 1 : 0;
    // A negative count means the sound length is not known and is logged as -1.000 if sound or
    // microphone was on; with both off, sound_s is 0.000.
    const double sound =
        statistics.soundFrames < 0 ? -1.0 : static_cast<double>(statistics.soundFrames) / mixRate;
    // An empty message is what marks the recording as saved. The lateness percentiles are upper
    // edges of histogram buckets, so they can exceed late_max_ms: if every frame was on time, the
    // maximum is 0.0 but the median is one bucket width.
    logEvent(
        "recording.end",
        {logText("result", session.message.empty() ? L"saved" : L"failed"),
         logText("message", session.message),
         logText("encoder", encoderLabel(session.encoder.load())), logNumber("frames", frames),
         logNumber("periods", statistics.periods), logNumber("dropped", statistics.droppedPeriods),
         logNumber("half_rate_windows", statistics.halfRateWindows),
         milliseconds("late_p50_ms", statistics.latenessPercentile(0.50)),
         milliseconds("late_p95_ms", statistics.latenessPercentile(0.95)),
         milliseconds("late_p99_ms", statistics.latenessPercentile(0.99)),
         milliseconds("late_max_ms", statistics.maxLateness),
         seconds("picture_s", static_cast<double>(session.duration.load()) / kTicksPerSecond),
         seconds("sound_s", settings.sound || settings.mic ? sound : 0.0),
         logNumber("bytes", static_cast<std::int64_t>(session.bytesWritten.load()))});
}

}  // namespace zelk
