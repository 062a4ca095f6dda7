/*
 * Implements the parts of ReplayMachine that are the same on each platform, mostly by forwarding
 * to the engine, the clock and the file system. Screen captures and sound sources are wrapped in
 * small adapters that own the engine object, so the replay thread sees just the abstract
 * interfaces and releases a device by dropping its pointer. Times are in 100-ns units, and waiting
 * is the one place where they are converted for the standard library.
 */
#include <chrono>
#include <thread>
#include <utility>

#include "base/clock.h"
#include "base/file_system.h"
#include "base/ticks.h"
#include "encoders/jpeg_encoder.h"
#include "engine/capture/screen_capture.h"
#include "engine/outputs/recording_files.h"
#include "engine/sound/audio_source.h"
#include "replay/replay.h"
#include "replay/replay_store.h"

namespace zelk {

namespace {

class MachineCapture final : public ReplayCapture {
public:
    explicit MachineCapture(std::unique_ptr<ScreenCapture> capture)
        : capture_(std::move(capture)) {}

    FrameBuffer frame() override { return capture_->frame(); }
    void captureFrame(bool drawCursor, bool mask) override {
        capture_->captureFrame(drawCursor, mask);
    }

private:
    std::unique_ptr<ScreenCapture> capture_;
};

class MachineSoundSource final : public ReplaySoundSource {
public:
    explicit MachineSoundSource(std::unique_ptr<AudioSource> source) : source_(std::move(source)) {}
    // Runs before source_ itself is destroyed, so closeSource still gets the owning pointer with
    // its source in place.
    ~MachineSoundSource() override { closeSource(source_); }

    void start() override { startSource(*source_); }
    // The replay buffer has no mute: every packet is mixed.
    void read(MixBuffer& mix, std::int64_t t0) override { readSource(*source_, mix, t0, false); }

private:
    std::unique_ptr<AudioSource> source_;
};

}  // namespace

// The adapter class is local to this file, so this factory is how other code wraps a source of its
// own.
std::unique_ptr<ReplaySoundSource> replaySoundSource(std::unique_ptr<AudioSource> source) {
    return std::make_unique<MachineSoundSource>(std::move(source));
}

std::int64_t ReplayMachine::now() {
    return clockNow();
}

void ReplayMachine::sleepMilliseconds(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void ReplayMachine::waitUntil(std::int64_t time, Replay* replay) {
    const std::int64_t wait = time - clockNow();
    // A time already reached returns at once, so a thread that is behind does not sleep at all.
    if (wait <= 0) {
        return;
    }
    // The remaining distance, not the time itself, is carried over to the steady clock, which
    // waitForRequest expects. One unit is 100 ns: a full tick of 1,000,000 units becomes
    // 100,000,000 ns, or 100 ms.
    const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(wait * 100);
    if (replay) {
        replay->waitForRequest(until);
    } else {
        std::this_thread::sleep_until(until);
    }
}

std::unique_ptr<ReplayStore> ReplayMachine::openStore() {
    auto store = std::make_unique<ReplayStore>();
    // If init raises, the unique_ptr frees the store and the caller never receives a half-prepared
    // one.
    store->init();
    return store;
}

std::unique_ptr<ReplayCapture> ReplayMachine::openCapture(const Settings& settings,
                                                          OutputSize size) {
    // Eco mode always copies through GDI (or plain X11) and never smooths.
    auto capture =
        createScreenCapture(settings.monitorRect, size, settings.eco || settings.compatibleCapture);
    // Only eco decides the filter: compatibleCapture without eco takes the compatible path above
    // but still scales smoothly.
    capture->setScaleFilter(settings.eco ? ScaleFilter::Fast : ScaleFilter::Smooth);
    return std::make_unique<MachineCapture>(std::move(capture));
}

std::unique_ptr<ReplaySoundSource> ReplayMachine::openSoundSource(bool loopback) {
    return replaySoundSource(openSource(loopback));
}

void ReplayMachine::encodeJpeg(const FrameBuffer& frame, std::int32_t quality,
                               const JpegBytesUse& use) {
    // The namespace is needed: the bare name would find this member first and call itself without
    // end.
    zelk::encodeJpeg(frame, quality, use);
}

std::wstring ReplayMachine::makeRecordingPath(const std::wstring& saveFolder) {
    return makePartialAviPath(saveFolder);
}

FileStreamOpener ReplayMachine::aviStreams() {
    return FileStreamOpener(openSequentialFileStream);
}

bool ReplayMachine::verifySaved(const std::wstring& path) {
    // Qualified for the same reason as encodeJpeg, since the member hides the free function of
    // that name.
    return zelk::verifySaved(path);
}

std::wstring ReplayMachine::publishSaved(const std::wstring& path) {
    return publishPartialAvi(path, platformFileSystem());
}

void ReplayMachine::deleteFile(const std::wstring& path) {
    platformFileSystem().deleteFile(path);
}

void ReplayMachine::removeLeftovers(const std::wstring& saveFolder) {
    removeLeftoverPartialAvis(saveFolder, localTimeNow(), platformFileSystem());
}

}  // namespace zelk
