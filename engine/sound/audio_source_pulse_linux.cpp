#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/clock.h"
#include "base/failure.h"
#include "base/ticks.h"
#include "engine/sound/audio_source.h"
#include "engine/sound/audio_source_pulse_linux.h"

namespace zelk {

std::wstring pulseSourceMessage(bool loopback, PulseProblem problem) {
    switch (problem) {
        case PulseProblem::NoServer:
            return loopback ? L"Системный звук недоступен: звуковой сервер PulseAudio не запущен "
                              L"или не отвечает. Запустите его или отключите звук компьютера."
                            : L"Микрофон недоступен: звуковой сервер PulseAudio не запущен или "
                              L"не отвечает. Запустите его или отключите микрофон.";
        case PulseProblem::NoDevice:
            return loopback ? L"Системный звук недоступен: в звуковом сервере нет устройства "
                              L"вывода. Проверьте устройство вывода или отключите звук компьютера."
                            : L"Микрофон недоступен: в звуковом сервере нет устройства записи. "
                              L"Подключите микрофон или отключите его.";
        case PulseProblem::Other:
            break;
    }
    return loopback ? std::wstring(computerSoundMessage)
                    : L"Микрофон недоступен. Проверьте устройство записи в звуковом сервере или "
                      L"отключите микрофон.";
}

namespace {

// Opening never hangs the recording start: a server that does not answer
// within this time counts as absent.
constexpr std::int64_t openTimeout = 50'000'000;  // 5 s in 100-ns units
// Like the WASAPI stream: the server keeps up to 0.5 s for us and hands it out
// in fragments of about 10 ms.
constexpr std::uint64_t bufferMicroseconds = 500'000;
constexpr std::uint64_t fragmentMicroseconds = 10'000;
constexpr std::int64_t reanchorLimit = 200'000;         // 20 ms
constexpr std::int64_t firstSoundTimeout = 25'000'000;  // 2.5 s

struct MainloopDeleter {
    void operator()(pa_mainloop* mainloop) const { pa_mainloop_free(mainloop); }
};
struct ContextDeleter {
    void operator()(pa_context* context) const {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
};
struct StreamDeleter {
    void operator()(pa_stream* stream) const {
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
};
// An operation still running when we stop waiting (time-out, broken
// connection) is cancelled, so that its callback never writes into the
// caller's finished stack frame.
struct OperationDeleter {
    void operator()(pa_operation* operation) const {
        if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
            pa_operation_cancel(operation);
        }
        pa_operation_unref(operation);
    }
};
using OperationPtr = std::unique_ptr<pa_operation, OperationDeleter>;

// What the server says about the default device.
struct DeviceQuery {
    bool done = false;
    bool found = false;
    pa_sample_spec sampleSpec{};
    std::string recordFrom;  // the source to record: the device itself or the sink's monitor
};

void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
    auto& query = *static_cast<DeviceQuery*>(userdata);
    if (info != nullptr && info->monitor_source_name != nullptr) {
        query.found = true;
        query.sampleSpec = info->sample_spec;
        query.recordFrom = info->monitor_source_name;
    }
    if (eol != 0) {
        query.done = true;
    }
}

void onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* userdata) {
    auto& query = *static_cast<DeviceQuery*>(userdata);
    // Without a real input the server's default source is the monitor of an
    // output; taking it as the microphone would record the computer sound twice.
    if (info != nullptr && info->name != nullptr && info->monitor_of_sink == PA_INVALID_INDEX) {
        query.found = true;
        query.sampleSpec = info->sample_spec;
        query.recordFrom = info->name;
    }
    if (eol != 0) {
        query.done = true;
    }
}

struct CorkResult {
    bool done = false;
    bool success = false;
};

void onCork(pa_stream*, int success, void* userdata) {
    auto& result = *static_cast<CorkResult*>(userdata);
    result.done = true;
    result.success = success != 0;
}

// The device's own sample format where the mixer reads it directly; anything
// else (8-bit, A-law, big-endian, 24 in 32) is converted by the server to float.
WaveFormatDescription chooseFormat(pa_sample_spec& sampleSpec) {
    WaveFormatDescription format;
    switch (sampleSpec.format) {
        case PA_SAMPLE_S16LE:
            format.formatTag = waveFormatPcm;
            format.bitsPerSample = 16;
            break;
        case PA_SAMPLE_S24LE:
            format.formatTag = waveFormatPcm;
            format.bitsPerSample = 24;
            break;
        case PA_SAMPLE_S32LE:
            format.formatTag = waveFormatPcm;
            format.bitsPerSample = 32;
            break;
        default:
            sampleSpec.format = PA_SAMPLE_FLOAT32LE;
            format.formatTag = waveFormatIeeeFloat;
            format.bitsPerSample = 32;
            break;
    }
    format.channels = sampleSpec.channels;
    format.samplesPerSec = sampleSpec.rate;
    format.blockAlign =
        static_cast<std::uint16_t>(sampleSpec.channels * (format.bitsPerSample / 8));
    return format;
}

class AudioSourcePulse : public CaptureStream {
public:
    AudioSourcePulse(bool loopback, std::wstring message)
        : loopback_(loopback), message_(std::move(message)) {
        connect();
        DeviceQuery query = queryDevice(loopback);
        pa_sample_spec sampleSpec = query.sampleSpec;
        try {
            format_ = acceptMixFormat(chooseFormat(sampleSpec));
        } catch (const Failure&) {
            fail(kMessagePulseUnsupportedFormat);
        }
        if (!pa_sample_spec_valid(&sampleSpec)) {
            fail(kMessagePulseUnsupportedFormat);
        }
        connectStream(sampleSpec, query.recordFrom);
    }

    const SampleFormat& format() const { return format_; }

    void start() override {
        CorkResult result;
        OperationPtr operation(pa_stream_cork(stream_.get(), 0, onCork, &result));
        if (!operation) {
            fail(message_);
        }
        waitFor([&] { return result.done; });
        if (!result.success) {
            fail(message_);
        }
    }

    bool nextPacket(AudioPacket& packet) override {
        if (lost_) {
            return false;
        }
        pump();
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_.get())) ||
            !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_.get()))) {
            lost_ = true;  // the server went away or the device was removed
            return false;
        }
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(stream_.get(), &data, &bytes) < 0) {
            lost_ = true;
            return false;
        }
        if (bytes == 0) {
            return false;
        }
        const std::size_t frameBytes =
            static_cast<std::size_t>(format_.channels) * format_.bytesPerSample;
        packet.data = static_cast<const std::uint8_t*>(data);  // null for a hole
        packet.frames = static_cast<std::int64_t>(bytes / frameBytes);
        packet.time =
            captureTime(pa_stream_readable_size(stream_.get()) / frameBytes, packet.frames);
        return true;
    }

    void releasePacket(const AudioPacket&) override {
        if (pa_stream_drop(stream_.get()) < 0) {
            lost_ = true;
        }
    }

    bool lost() const override { return lost_; }

private:
    void connect() {
        mainloop_.reset(pa_mainloop_new());
        if (!mainloop_) {
            fail(message_);
        }
        context_.reset(pa_context_new(pa_mainloop_get_api(mainloop_.get()), "Zelk"));
        if (!context_) {
            fail(message_);
        }
        const std::wstring noServer = pulseSourceMessage(loopback_, PulseProblem::NoServer);
        // No autospawn: without a running server the source is simply unavailable.
        if (pa_context_connect(context_.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            fail(noServer);
        }
        waitFor(
            [&] {
                const pa_context_state_t state = pa_context_get_state(context_.get());
                return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
            },
            noServer);
        if (pa_context_get_state(context_.get()) != PA_CONTEXT_READY) {
            fail(noServer);
        }
    }

    DeviceQuery queryDevice(bool loopback) {
        DeviceQuery query;
        OperationPtr operation(loopback
                                   ? pa_context_get_sink_info_by_name(
                                         context_.get(), "@DEFAULT_SINK@", onSinkInfo, &query)
                                   : pa_context_get_source_info_by_name(
                                         context_.get(), "@DEFAULT_SOURCE@", onSourceInfo, &query));
        if (!operation) {
            fail(message_);
        }
        waitFor([&] { return query.done; });
        if (!query.found) {
            fail(pulseSourceMessage(loopback_, PulseProblem::NoDevice));
        }
        return query;
    }

    void connectStream(const pa_sample_spec& sampleSpec, const std::string& device) {
        // Microsoft's channel order, so that channels 0 and 1 are front left and
        // right whatever the device's own map is.
        pa_channel_map map;
        if (pa_channel_map_init_auto(&map, sampleSpec.channels, PA_CHANNEL_MAP_WAVEEX) == nullptr) {
            pa_channel_map_init_extend(&map, sampleSpec.channels, PA_CHANNEL_MAP_DEFAULT);
        }
        stream_.reset(pa_stream_new(context_.get(), "Zelk", &sampleSpec, &map));
        if (!stream_) {
            fail(message_);
        }
        pa_buffer_attr attr;
        attr.maxlength =
            static_cast<std::uint32_t>(pa_usec_to_bytes(bufferMicroseconds, &sampleSpec));
        attr.fragsize =
            static_cast<std::uint32_t>(pa_usec_to_bytes(fragmentMicroseconds, &sampleSpec));
        attr.tlength = static_cast<std::uint32_t>(-1);
        attr.prebuf = static_cast<std::uint32_t>(-1);
        attr.minreq = static_cast<std::uint32_t>(-1);
        const auto flags = static_cast<pa_stream_flags_t>(
            PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE);
        if (pa_stream_connect_record(stream_.get(), device.c_str(), &attr, flags) < 0) {
            fail(message_);
        }
        waitFor([&] {
            const pa_stream_state_t state = pa_stream_get_state(stream_.get());
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        });
        if (pa_stream_get_state(stream_.get()) != PA_STREAM_READY) {
            fail(message_);
        }
    }

    // When the first of `queuedFrames` frames waiting in our local queue was
    // captured, on the clockNow clock. The newest queued frame was captured
    // about now, less the server's own delay. The library's interpolated
    // latency is not used: it needs a second or more to settle after the
    // stream starts. Arrival is only seen once per loop pass, so raw stamps
    // jitter by a few milliseconds — beyond the mixer's 2.5 ms snapping. A
    // capture device runs at a steady rate, so the stamps follow the stream's
    // own sample count and are only pulled slowly toward the measurement;
    // a jump of more than 20 ms (an overrun, a suspended device) re-anchors them.
    std::int64_t captureTime(std::size_t queuedFrames, std::int64_t packetFrames) {
        std::int64_t age = framesToTicks(static_cast<std::int64_t>(queuedFrames), format_.rate);
        // The transport time is not the sound's age: it is half the round
        // trip of the last timing request, which grows to 100 ms and more
        // whenever the reader was busy when the answer came (a replay pass
        // encoding its picture) and made the stamps jump by as much.
        if (const pa_timing_info* timing = pa_stream_get_timing_info(stream_.get())) {
            age += static_cast<std::int64_t>(timing->source_usec) * 10;
        }
        const std::int64_t measured = clockNow() - age;
        std::int64_t time = measured;
        if (expectedTime_ && std::abs(measured - *expectedTime_) <= reanchorLimit) {
            time = *expectedTime_ + (measured - *expectedTime_) / 16;
        }
        expectedTime_ = time + framesToTicks(packetFrames, format_.rate);
        return time;
    }

    // A sink that was rendering in long blocks (a player that asked for a
    // large buffer) takes up to its old block length, about 2 s, to follow
    // the short fragments this stream asks for; until then its monitor gives
    // nothing. The recording's clock starts after this, so that its sound
    // starts with its first picture. A server that stays silent longer is
    // not waited for.
    void awaitFirstSound() override {
        const std::int64_t deadline = clockNow() + firstSoundTimeout;
        while (pa_stream_readable_size(stream_.get()) == 0 && clockNow() < deadline &&
               PA_CONTEXT_IS_GOOD(pa_context_get_state(context_.get())) &&
               PA_STREAM_IS_GOOD(pa_stream_get_state(stream_.get()))) {
            if (pa_mainloop_prepare(mainloop_.get(), 10'000) < 0 ||
                pa_mainloop_poll(mainloop_.get()) < 0 ||
                pa_mainloop_dispatch(mainloop_.get()) < 0) {
                return;  // the next read reports a broken connection
            }
        }
    }

    // Dispatches whatever the server has sent, without waiting.
    void pump() {
        for (int i = 0; i < 64; ++i) {
            if (pa_mainloop_iterate(mainloop_.get(), 0, nullptr) <= 0) {
                break;
            }
        }
    }

    // Runs the main loop until done() holds, the connection breaks or the
    // open timeout passes (the last two raise timedOut, by default the
    // source's message).
    template <typename Done>
    void waitFor(Done done) {
        waitFor(done, message_);
    }

    template <typename Done>
    void waitFor(Done done, const std::wstring& timedOut) {
        const std::int64_t deadline = clockNow() + openTimeout;
        while (!done()) {
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_.get()))) {
                return;  // the caller checks the state and reports it
            }
            const std::int64_t remaining = deadline - clockNow();
            if (remaining <= 0) {
                fail(timedOut);
            }
            const int timeoutMs =
                static_cast<int>(std::min<std::int64_t>(remaining / kTicksPerMillisecond, 100));
            if (pa_mainloop_prepare(mainloop_.get(), std::max(timeoutMs, 1) * 1000) < 0 ||
                pa_mainloop_poll(mainloop_.get()) < 0 ||
                pa_mainloop_dispatch(mainloop_.get()) < 0) {
                fail(timedOut);
            }
        }
    }

    const bool loopback_;
    std::wstring message_;
    SampleFormat format_;
    std::optional<std::int64_t> expectedTime_;  // capture time of the next packet
    bool lost_ = false;
    // Released in reverse order: stream, context, main loop.
    std::unique_ptr<pa_mainloop, MainloopDeleter> mainloop_;
    std::unique_ptr<pa_context, ContextDeleter> context_;
    std::unique_ptr<pa_stream, StreamDeleter> stream_;
};

}  // namespace

std::unique_ptr<AudioSource> openPulseSource(bool loopback) {
    auto source = std::make_unique<AudioSource>();
    source->message = pulseSourceMessage(loopback, PulseProblem::Other);
    auto stream = std::make_unique<AudioSourcePulse>(loopback, source->message);
    source->format = stream->format();
    source->stream = std::move(stream);
    source->nextPos = -1;
    // A server that ended (or restarted) is connected to again.
    source->reopen = [loopback] { return openPulseSource(loopback); };
    return source;
}

}  // namespace zelk
