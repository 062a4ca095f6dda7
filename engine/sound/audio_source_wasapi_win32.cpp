/*
 * Opens the default output device in loopback, or the default input device, as a shared-mode
 * WASAPI stream and turns its buffers into AudioPacket values. openSource creates the device
 * enumerator, openWasapiSource builds the stream from it, and the caller then runs start() and
 * pairs each successful nextPacket() with a releasePacket(). A vanished device is no exception
 * once the stream exists and is read: it sets lost_, and reading just yields nothing more. Other
 * failures throw with the message chosen for the kind of source.
 */
#include "engine/sound/audio_source_wasapi_win32.h"

#include <objbase.h>

#include <cstdint>
#include <cstring>
#include <utility>

#include "base/failure.h"

namespace zelk {

using Microsoft::WRL::ComPtr;

namespace {

// Shared-mode buffer of 0.5 s: reads happen every few milliseconds, so even a
// long stall of the recording thread does not overrun the device buffer.
constexpr REFERENCE_TIME bufferDuration = 5'000'000;

struct CoTaskMemDeleter {
    void operator()(void* memory) const { CoTaskMemFree(memory); }
};

}  // namespace

AudioSourceWasapi::AudioSourceWasapi(ComPtr<IAudioClient> client,
                                     ComPtr<IAudioCaptureClient> capture, std::wstring message)
    : client_(std::move(client)), capture_(std::move(capture)), message_(std::move(message)) {}

// The capture service is let go before the client it was obtained from, and only after the stream
// has stopped.
AudioSourceWasapi::~AudioSourceWasapi() {
    if (client_) {
        client_->Stop();  // stopping a stream that never started is harmless
    }
    capture_.Reset();
    client_.Reset();
}

void AudioSourceWasapi::start() {
    throwIfFailed(client_->Start(), message_);
}

// AUDCLNT_E_DEVICE_INVALIDATED: the endpoint was removed or disabled (or its
// format changed); every call on the stream fails from then on.
bool AudioSourceWasapi::deviceGone(HRESULT hr) {
    if (hr == AUDCLNT_E_DEVICE_INVALIDATED) {
        lost_ = true;
    }
    // Returns the sticky flag, not the test of this hr: after one invalidated call, any later
    // result counts as gone too, so no caller goes on to throw for it.
    return lost_;
}

// False means either that no packet waits or that the device is gone; lost() tells the two apart.
// After true, packet.data points into the device buffer and holds only until releasePacket(),
// which must come before the next GetBuffer.
bool AudioSourceWasapi::nextPacket(AudioPacket& packet) {
    if (lost_) {
        return false;
    }
    UINT32 waiting = 0;
    HRESULT hr = capture_->GetNextPacketSize(&waiting);
    if (deviceGone(hr)) {
        return false;
    }
    throwIfFailed(hr, message_);
    if (waiting == 0) {
        return false;
    }
    BYTE* data = nullptr;
    UINT32 frames = 0;
    DWORD flags = 0;
    UINT64 qpcPosition = 0;
    hr = capture_->GetBuffer(&data, &frames, &flags, nullptr, &qpcPosition);
    // AUDCLNT_S_BUFFER_EMPTY is a success code, so throwIfFailed would let it pass with no data to
    // read. Nothing was acquired here, hence nothing needs releasing.
    if (hr == AUDCLNT_S_BUFFER_EMPTY || deviceGone(hr)) {
        return false;
    }
    throwIfFailed(hr, message_);
    packet.data = data;
    packet.frames = frames;
    // The QPC position is already converted to 100-ns units, the clockNow
    // scale. A value beyond the signed range can only be garbage.
    const bool representable = qpcPosition <= static_cast<UINT64>(INT64_MAX);
    // A position of INT64_MAX + 1 would turn negative in the cast; it becomes 0 with
    // timestampError set, so a 0 under that flag is not a time.
    packet.time = representable ? static_cast<std::int64_t>(qpcPosition) : 0;
    packet.silent = (flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0;
    packet.timestampError = (flags & AUDCLNT_BUFFERFLAGS_TIMESTAMP_ERROR) != 0 || !representable;
    return true;
}

// ReleaseBuffer expects the frame count that GetBuffer gave, so packet.frames must come back
// unchanged. A device lost while the packet was held is recorded, not thrown.
void AudioSourceWasapi::releasePacket(const AudioPacket& packet) {
    const HRESULT hr = capture_->ReleaseBuffer(static_cast<UINT32>(packet.frames));
    if (!deviceGone(hr)) {
        throwIfFailed(hr, message_);
    }
}

WaveFormatDescription describeWaveFormat(const WAVEFORMATEX& format) {
    WaveFormatDescription description;
    description.formatTag = format.wFormatTag;
    description.channels = format.nChannels;
    description.samplesPerSec = format.nSamplesPerSec;
    description.blockAlign = format.nBlockAlign;
    description.bitsPerSample = format.wBitsPerSample;
    description.extensionSize = format.cbSize;
    // The subformat lies beyond the plain WAVEFORMATEX, so the tag alone does not permit the cast:
    // cbSize must show that the extension is really there. Otherwise subFormat keeps its default
    // value.
    if (format.wFormatTag == WAVE_FORMAT_EXTENSIBLE && format.cbSize >= waveFormatExtensionSize) {
        const auto& extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format);
        const GUID& guid = extensible.SubFormat;
        description.subFormat.data1 = guid.Data1;
        description.subFormat.data2 = guid.Data2;
        description.subFormat.data3 = guid.Data3;
        std::memcpy(description.subFormat.data4.data(), guid.Data4, 8);
    }
    return description;
}

std::unique_ptr<AudioSource> openWasapiSource(IMMDeviceEnumerator& enumerator, bool loopback) {
    auto source = std::make_unique<AudioSource>();
    source->message = sourceMessage(loopback);
    const std::wstring& message = source->message;

    ComPtr<IMMDevice> device;
    throwIfFailed(enumerator.GetDefaultAudioEndpoint(loopback ? eRender : eCapture, eConsole,
                                                     device.GetAddressOf()),
                  message);
    ComPtr<IAudioClient> client;
    throwIfFailed(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                   reinterpret_cast<void**>(client.GetAddressOf())),
                  message);
    WAVEFORMATEX* rawFormat = nullptr;
    throwIfFailed(client->GetMixFormat(&rawFormat), message);
    // GetMixFormat allocates the format with the COM task allocator. Owning it at once frees it
    // even when acceptMixFormat or Initialize throws.
    std::unique_ptr<WAVEFORMATEX, CoTaskMemDeleter> mixFormat(rawFormat);
    if (!mixFormat) {
        fail(std::wstring(unsupportedFormatMessage));
    }
    source->format = acceptMixFormat(describeWaveFormat(*mixFormat));

    throwIfFailed(
        client->Initialize(AUDCLNT_SHAREMODE_SHARED, loopback ? AUDCLNT_STREAMFLAGS_LOOPBACK : 0,
                           bufferDuration, 0, mixFormat.get(), nullptr),
        message);
    // GetService works only on an initialized client, so this cannot move above Initialize.
    ComPtr<IAudioCaptureClient> capture;
    throwIfFailed(client->GetService(__uuidof(IAudioCaptureClient),
                                     reinterpret_cast<void**>(capture.GetAddressOf())),
                  message);
    mixFormat.reset();
    source->stream =
        std::make_unique<AudioSourceWasapi>(std::move(client), std::move(capture), message);
    source->nextPos = -1;
    return source;
}

// COM must already be initialized on the calling thread. The reopen callback keeps only the
// loopback flag and comes back through here, so it looks up the default device afresh and the new
// source can be reopened in turn.
std::unique_ptr<AudioSource> openSource(bool loopback) {
    ComPtr<IMMDeviceEnumerator> enumerator;
    throwIfFailed(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                   __uuidof(IMMDeviceEnumerator),
                                   reinterpret_cast<void**>(enumerator.GetAddressOf())),
                  sourceMessage(loopback));
    std::unique_ptr<AudioSource> source = openWasapiSource(*enumerator.Get(), loopback);
    // Unplugged headphones: the new default device of the same kind.
    source->reopen = [loopback] { return openSource(loopback); };
    return source;
}

}  // namespace zelk
