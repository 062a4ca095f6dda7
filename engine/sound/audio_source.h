#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/audio_format.h"
#include "base/clock.h"
#include "base/mix_buffer.h"
#include "base/ticks.h"

namespace zelk {

inline constexpr std::wstring_view computerSoundMessage =
    L"Системный звук недоступен. Проверьте устройство вывода или отключите звук компьютера.";
inline constexpr std::wstring_view microphoneMessage =
    L"Микрофон недоступен. Проверьте разрешения Windows для классических приложений или "
    L"отключите микрофон.";

// The user message of every failure of a source (loopback = computer sound).
std::wstring sourceMessage(bool loopback);

// One packet as the capture device hands it out.
struct AudioPacket {
    const std::uint8_t* data = nullptr;  // null: the device gave no samples (a gap)
    std::int64_t frames = 0;
    std::int64_t time = 0;  // capture time of the first frame, on the clockNow clock
    bool silent = false;
    bool timestampError = false;
};

// The platform half of a source: a capture stream in the device's own format.
// Failures raise the source's message (with the platform's code where it has one).
class CaptureStream {
public:
    virtual ~CaptureStream() = default;  // stops and releases the stream; never fails

    virtual void start() = 0;
    // The next packet that is already waiting; false when none is. Never blocks.
    virtual bool nextPacket(AudioPacket& packet) = 0;
    // Hands the packet returned by nextPacket back to the device.
    virtual void releasePacket(const AudioPacket& packet) = 0;
    // The device went away (headphones unplugged, the sound server ended):
    // nextPacket gives nothing more, and the source opens the default
    // device of its kind again.
    virtual bool lost() const { return false; }
    // Waits, within a bound, until the device delivers: called once at the
    // start of a recording, before its clock starts.
    virtual void awaitFirstSound() {}
};

// How often a source whose device went away tries to open it again.
inline constexpr std::int64_t kReopenInterval = toTicks(std::chrono::seconds(1));

// One capture source (computer sound or microphone) of a recording.
struct AudioSource {
    std::unique_ptr<CaptureStream> stream;
    SampleFormat format;
    std::int64_t nextPos = -1;  // expected 48 kHz position of the next packet
    std::int64_t covered = -1;  // end of everything this source has placed
    // The time zero both positions are counted from: a reader that starts a
    // new timeline (the replay buffer starting over) starts them afresh.
    std::int64_t timelineZero = INT64_MIN;
    std::wstring message;
    std::function<std::int64_t()> clock = clockNow;
    // Opens the default device of the same kind again (not yet started); a
    // source without it ends the recording when its device goes away.
    std::function<std::unique_ptr<AudioSource>()> reopen;
    std::int64_t nextReopen = INT64_MIN;  // clock time of the next attempt
    bool reportedLost = false;            // the loss is in the diagnostics log
};

// Opens the default output device's loopback (loopback true) or the default
// microphone, in the device's mix format. Raises the source's message, or
// unsupportedFormatMessage for a mix format the mixer cannot read. Defined by
// the platform (WASAPI on Windows, PulseAudio on Linux).
std::unique_ptr<AudioSource> openSource(bool loopback);

// Starts capturing and waits (bounded) for the device's first sound; raises
// the source's message on failure.
void startSource(AudioSource& source);

// Takes every packet that is waiting, places it on the timeline of the
// recording that started at t0 (clockNow units) and mixes it unless muted.
// Muted packets are still taken, so unmuting resumes at the right time. A
// device that went away is opened again once a second; the recording has
// silence from it meanwhile.
void readSource(AudioSource& source, MixBuffer& mix, std::int64_t t0, bool muted);

// Stops and releases the source (if any) and empties the pointer. Never fails.
void closeSource(std::unique_ptr<AudioSource>& source);

}  // namespace zelk
