#pragma once

#include <windows.h>

#include <audioclient.h>
#include <mmdeviceapi.h>
#include <wrl/client.h>

#include <memory>
#include <string>

#include "engine/sound/audio_source.h"

namespace zelk {

// The packet side of a WASAPI shared-mode capture stream. Only translates
// GetBuffer / ReleaseBuffer into AudioPacket; placing and mixing are portable.
class AudioSourceWasapi : public CaptureStream {
public:
    AudioSourceWasapi(Microsoft::WRL::ComPtr<IAudioClient> client,
                      Microsoft::WRL::ComPtr<IAudioCaptureClient> capture, std::wstring message);
    ~AudioSourceWasapi() override;

    AudioSourceWasapi(const AudioSourceWasapi&) = delete;
    AudioSourceWasapi& operator=(const AudioSourceWasapi&) = delete;

    void start() override;
    bool nextPacket(AudioPacket& packet) override;
    void releasePacket(const AudioPacket& packet) override;
    bool lost() const override { return lost_; }

private:
    bool deviceGone(HRESULT hr);

    Microsoft::WRL::ComPtr<IAudioClient> client_;
    Microsoft::WRL::ComPtr<IAudioCaptureClient> capture_;
    std::wstring message_;
    bool lost_ = false;
};

// The fields of a mix format that decide whether it can be mixed.
WaveFormatDescription describeWaveFormat(const WAVEFORMATEX& format);

// openSource on a given device enumerator (tests pass a fake one): the default
// render endpoint in loopback, or the default capture endpoint.
std::unique_ptr<AudioSource> openWasapiSource(IMMDeviceEnumerator& enumerator, bool loopback);

}  // namespace zelk
