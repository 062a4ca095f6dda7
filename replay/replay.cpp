#include "replay/replay.h"

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

#include "base/diagnostics_log.h"
#include "base/mix_buffer.h"
#include "base/ticks.h"
#include "engine/session/recording_log.h"
#include "replay/replay_save.h"
#include "replay/replay_store.h"

namespace zelk {

namespace {

using Picture = std::shared_ptr<const std::vector<std::uint8_t>>;

// The mixer takes a packet more than 1 s old for one that ends now
// (placePacket), so no sound can reach a tick that ended longer ago.
constexpr std::int64_t kSoundFinalAge = toTicks(std::chrono::seconds(1));

// What the replay thread holds, released in a fixed order whatever happened:
// the microphone, the computer sound, the capture with its frame memory, and
// last the store, whose temporary files then disappear.
struct ReplayParts {
    std::unique_ptr<ReplayStore> store;
    std::unique_ptr<ReplayCapture> capture;
    std::unique_ptr<ReplaySoundSource> loopback;
    std::unique_ptr<ReplaySoundSource> microphone;

    ReplayParts() = default;
    ReplayParts(const ReplayParts&) = delete;
    ReplayParts& operator=(const ReplayParts&) = delete;
    ~ReplayParts() { release(); }

    void release() {
        microphone.reset();
        loopback.reset();
        capture.reset();
        store.reset();
    }
};

void tellResult(Replay& replay) {
    if (replay.onResult) {
        replay.onResult();
    }
}

class Buffering {
public:
    Buffering(Replay& replay, const Settings& settings, WindowHandle window,
              ReplayPlatform& platform, ReplayParts& parts)
        : replay_(replay),
          settings_(settings),
          window_(window),
          platform_(platform),
          parts_(parts) {}

    void prepare() {
        platform_.removeLeftovers(settings_.saveFolder);
        parts_.store = platform_.openStore();
        size_ = replayOutputSize(settings_.monitorRect, settings_.eco);
        parts_.capture = platform_.openCapture(settings_, size_);
        hasAudio_ = settings_.sound || settings_.mic;
        soundWait_ = hasAudio_ ? kReplaySoundWaitTicks : 0;
        if (settings_.sound) {
            parts_.loopback = platform_.openSoundSource(true);
        }
        if (settings_.mic) {
            parts_.microphone = platform_.openSoundSource(false);
        }
        if (parts_.loopback) {
            parts_.loopback->start();
        }
        if (parts_.microphone) {
            parts_.microphone->start();
        }
        t0_ = platform_.now();
    }

    void loop() {
        while (!replay_.replayStop.load()) {
            const std::int64_t o = (platform_.now() - t0_) / kReplayTick;
            if (o >= next_) {
                takePicture(o);
            }
            // A request is served when it comes, not at the next picture (a
            // picture due at the same moment goes in first). One that finds
            // the store empty (just after it started over) waits for the
            // first entry instead of being lost; one that came in while the
            // previous save was written waits until that save's path has
            // been taken, so the path is not replaced before the front end
            // reported it.
            const bool canSave = parts_.store->size() > 0 && !savedPathWaits();
            if (canSave && replay_.replaySaveRequest.exchange(false)) {
                save();
                continue;
            }
            if ((platform_.now() - t0_) / kReplayTick < next_) {
                platform_.waitUntil(t0_ + next_ * kReplayTick, canSave ? &replay_ : nullptr);
            }
        }
    }

private:
    // The picture of tick o (and of the ticks a slow pass missed) with the
    // sound heard so far.
    void takePicture(std::int64_t o) {
        if (o - next_ > kReplayMaxBehind) {
            startOver(o);
        }
        parts_.capture->captureFrame(settings_.cursor, settings_.mask);
        const Picture picture = encodePicture();
        // Every tick up to now shows this picture, also the ones a slow
        // pass missed; each keeps its own tenth of sound.
        for (; next_ <= o; ++next_) {
            waiting_.push_back(picture);
        }
        if (hasAudio_) {
            // After a stall, ticks whose sound is older than the mixer
            // still places (1 s) are complete as they are. They go first,
            // so that the mix's 2-s window starts near the present again
            // before the sound the devices kept meanwhile is read.
            const std::int64_t heard = platform_.now() - t0_ - kSoundFinalAge;
            storeHeardTicks(heard / kReplayTick - 1);
            readSound();
        }
        storeHeardTicks(o - soundWait_);
        replay_.replayBuffered = static_cast<std::int32_t>(parts_.store->size());
    }

    // The thread has fallen more than a minute behind: what is buffered no
    // longer joins on, so the buffer starts again from empty at tick o.
    void startOver(std::int64_t o) {
        parts_.store->clear();
        waiting_.clear();
        // The mix restarts with its read position at tick o. Its frame 0 is
        // tick o from now on, so the sources place their packets relative to
        // that moment.
        mix_ = MixBuffer();
        heardDuringSave_.clear();
        mixOrigin_ = o;
        next_ = o;
        stored_ = o;
    }

    void readSound() {
        const std::int64_t mixT0 = t0_ + mixOrigin_ * kReplayTick;
        if (parts_.loopback) {
            parts_.loopback->read(mix_, mixT0);
        }
        if (parts_.microphone) {
            parts_.microphone->read(mix_, mixT0);
        }
    }

    Picture encodePicture() {
        auto image = std::make_shared<std::vector<std::uint8_t>>();
        platform_.encodeJpeg(parts_.capture->frame(), kJpegQualityReplay,
                             [&image](const std::uint8_t* bytes, std::uint32_t length) {
                                 image->assign(bytes, bytes + length);
                             });
        return image;
    }

    // Pushes the waiting pictures of ticks up to `last` with their sound.
    void storeHeardTicks(std::int64_t last) {
        if (hasAudio_) {
            sound_.resize(static_cast<std::size_t>(kReplayTickFrames) * mixBytesPerFrame);
        }
        while (stored_ <= last && !waiting_.empty()) {
            const Picture& picture = waiting_.front();
            if (hasAudio_) {
                takeTickSound(sound_.data());
            }
            parts_.store->push(picture->data(), picture->size(), sound_.data(),
                               hasAudio_ ? sound_.size() : 0);
            waiting_.pop_front();
            ++stored_;
        }
    }

    // The sound of the next tick not yet in the store: what was set aside
    // during a save comes first, then the mix.
    void takeTickSound(std::uint8_t* out) {
        if (heardDuringSave_.empty()) {
            drain(mix_, kReplayTickFrames, out);
            return;
        }
        const std::vector<std::uint8_t>& tick = heardDuringSave_.front();
        std::copy(tick.begin(), tick.end(), out);
        heardDuringSave_.pop_front();
    }

    // Called between the entries of a save: reads the devices, which keep
    // only half a second themselves, and sets the complete ticks' sound
    // aside, since the mix holds no more than 2 s ahead of its read position.
    void listenDuringSave() {
        const std::int64_t now = platform_.now();
        if (!hasAudio_ || now - lastListen_ < kReplayListenInterval) {
            return;
        }
        lastListen_ = now;
        readSound();
        const std::int64_t heard = (now - t0_) / kReplayTick - soundWait_;
        while (mixOrigin_ + mix_.readPos() / kReplayTickFrames <= heard &&
               heardDuringSave_.size() < static_cast<std::size_t>(kReplayMaxBehind)) {
            heardDuringSave_.push_back(drain(mix_, kReplayTickFrames));
        }
    }

    // A save that fails at its destination (folder, disk, verification)
    // deletes its file and is reported; the buffer goes on, so that the user
    // can free space and save the same minute again. A broken store or
    // exhausted memory still ends the buffer.
    void save() {
        std::wstring path;
        try {
            path = platform_.makeRecordingPath(settings_.saveFolder);
            writeReplayAvi(*parts_.store, path, size_, hasAudio_, platform_.aviStreams(), [this] {
                try {
                    listenDuringSave();
                } catch (const Failure& failure) {
                    throw ReplayBufferFailure{failure};
                }
            });
            if (!platform_.verifySaved(path)) {
                fail(kMessageReplayNotSaved);
            }
            const std::wstring saved = platform_.publishSaved(path);
            if (saved.empty()) {
                fail(kMessageReplayNotSaved);
            }
            path = saved;
            logEvent("replay.saved", {logText("path", path)});
        } catch (const ReplayBufferFailure&) {
            discard(path);
            throw;
        } catch (const Failure& failure) {
            discard(path);
            logEvent("replay.save_failed", {logText("message", failure.message)});
            reportSaveFailure(failure.message);
            return;
        } catch (...) {
            discard(path);
            throw;
        }
        {
            std::lock_guard<std::mutex> lock(replay_.replayLock);
            replay_.replaySavedPath = path;
        }
        platform_.postResult(window_);
        tellResult(replay_);
    }

    bool savedPathWaits() {
        std::lock_guard<std::mutex> lock(replay_.replayLock);
        return !replay_.replaySavedPath.empty();
    }

    // The writer is closed by now, so the partial file can go.
    void discard(const std::wstring& path) {
        if (!path.empty()) {
            platform_.deleteFile(path);
        }
    }

    void reportSaveFailure(const std::wstring& message) {
        {
            std::lock_guard<std::mutex> lock(replay_.replayLock);
            replay_.replaySaveFailure = message.empty() ? kMessageReplayNotSaved : message;
        }
        platform_.postResult(window_);
        tellResult(replay_);
    }

    Replay& replay_;
    const Settings& settings_;
    WindowHandle window_;
    ReplayPlatform& platform_;
    ReplayParts& parts_;
    OutputSize size_;
    bool hasAudio_ = false;
    std::int64_t soundWait_ = 0;
    std::int64_t t0_ = 0;
    std::int64_t next_ = 0;        // the next tick to capture
    std::int64_t stored_ = 0;      // the next tick to push into the store
    std::deque<Picture> waiting_;  // pictures of ticks stored_ … next_ − 1
    MixBuffer mix_;
    std::int64_t mixOrigin_ = 0;  // the tick at the mix's frame 0
    std::vector<std::uint8_t> sound_;
    // The sound of ticks stored_ … that the devices delivered during a save.
    std::deque<std::vector<std::uint8_t>> heardDuringSave_;
    std::int64_t lastListen_ = 0;
};

}  // namespace

OutputSize replayOutputSize(const Rect& monitor, bool eco) {
    return eco ? fitOutputSize(monitor, 540, 960) : fitOutputSize(monitor, 720, 1280);
}

void Replay::reset() {
    replayStop = false;
    replaySaveRequest = false;
    replayEnded = false;
    replayBuffered = 0;
    std::lock_guard<std::mutex> lock(replayLock);
    replaySavedPath.clear();
    replaySaveFailure.clear();
    replayError.clear();
}

void Replay::run(Settings settings, WindowHandle window) {
    ReplayMachine machine;
    run(settings, window, machine);
}

void Replay::run(const Settings& settings, WindowHandle window, ReplayPlatform& platform) {
    std::wstring error;
    HResult hr = -1;
    logRecordingStart("replay.start", settings);
    try {
        hr = platform.initializeApartment();
        throwIfFailed(hr, kMessageMediaFailure);
        // Released in their order when this block is left, also by a failure.
        ReplayParts parts;
        Buffering buffering(*this, settings, window, platform, parts);
        buffering.prepare();
        buffering.loop();
    } catch (const Failure& failure) {
        error = failure.message.empty() ? std::wstring(kMessageReplayOutOfMemory) : failure.message;
    } catch (...) {
        error = kMessageReplayOutOfMemory;
    }
    if (hr >= 0) {
        platform.uninitializeApartment();
    }
    logEvent("replay.end", {logText("result", error.empty() ? L"stopped" : L"failed"),
                            logText("message", error)});
    replayError = std::move(error);
    replayEnded.exchange(true);
    platform.postResult(window);
    tellResult(*this);
}

void ReplayPlatform::waitUntil(std::int64_t time, Replay* replay) {
    if (now() < time && !(replay && replay->replaySaveRequest.load())) {
        sleepMilliseconds(kReplayIdleSleepMs);
    }
}

void Replay::waitForRequest(std::chrono::steady_clock::time_point until) {
    std::unique_lock<std::mutex> lock(wakeLock_);
    wakeUp_.wait_until(lock, until,
                       [this] { return replaySaveRequest.load() || replayStop.load(); });
}

bool Replay::requestSave() {
    if (replayEnded.load() || replayBuffered.load() == 0) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(replayLock);
        if (!replaySavedPath.empty()) {
            return false;
        }
    }
    {
        // Under the wait's lock, so that the thread either sees the request
        // before it waits or is woken by it.
        std::lock_guard<std::mutex> lock(wakeLock_);
        replaySaveRequest = true;
    }
    wakeUp_.notify_all();
    return true;
}

std::wstring Replay::takeSaveFailure() {
    std::wstring message;
    std::lock_guard<std::mutex> lock(replayLock);
    message.swap(replaySaveFailure);
    return message;
}

std::wstring Replay::takeSavedPath() {
    std::wstring path;
    std::lock_guard<std::mutex> lock(replayLock);
    path.swap(replaySavedPath);
    return path;
}

}  // namespace zelk
