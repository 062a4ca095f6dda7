#pragma once

#include <memory>
#include <string>

#include "engine/sound/audio_source.h"

namespace zelk {

// openSource on PulseAudio, reached through the platform's table.
std::unique_ptr<AudioSource> openPulseSource(bool loopback);

// Why a PulseAudio source cannot be had. On Linux the user has no Windows
// privacy settings to check: the message names the server or the device.
enum class PulseProblem {
    NoServer,  // no server answers (none runs, or PULSE_SERVER names none)
    NoDevice,  // the server has no output device, or no real input
    Other,     // the stream itself failed
};

// The message of a computer sound (loopback) or microphone source.
std::wstring pulseSourceMessage(bool loopback, PulseProblem problem);

inline constexpr const wchar_t* kMessagePulseUnsupportedFormat =
    L"Формат звука не поддерживается. Выберите стерео 48 кГц в настройках звукового сервера.";

}  // namespace zelk
