#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/failure.h"
#include "base/frame_buffer.h"
#include "base/platform_types.h"
#include "encoders/file_stream.h"
#include "encoders/jpeg_encoder.h"
#include "engine/capture/output_size.h"
#include "engine/session/settings.h"

namespace zelk {

class MixBuffer;
class Replay;
class ReplayStore;
struct AudioSource;

// The grid of the replay buffer: one picture and one tenth of a second of
// sound per tick, counted from the start so that the grid never drifts.
constexpr std::int64_t kReplayTick = 1'000'000;    // 100 ms in 100-ns units
constexpr std::int64_t kReplayTickFrames = 4'800;  // 48 kHz sample frames per tick
constexpr std::int32_t kReplayFps = 10;
// Falling further behind than this (a minute, for example after the computer
// slept) discards the buffer instead of filling it with one picture.
constexpr std::int64_t kReplayMaxBehind = 600;
constexpr int kReplayIdleSleepMs = 10;
// A tick's tenth of sound is complete only once the devices have handed it
// over, which happens in packets of about 10 ms after the fact. So pictures
// wait this many ticks for their sound before they go into the store
// together; the saved minute then ends 0.1 to 0.2 s before the request.
constexpr std::int64_t kReplaySoundWaitTicks = 2;
// While a save writes, the sound devices are read this often: they keep only
// about half a second of sound themselves.
constexpr std::int64_t kReplayListenInterval = 500'000;  // 50 ms

constexpr const wchar_t* kMessageReplayNotSaved = L"Не удалось сохранить повтор.";
constexpr const wchar_t* kMessageReplayOutOfMemory = L"Недостаточно памяти для повтора.";

// The size pictures are stored at: the short side at most 720 and the long side
// at most 1280 (540 and 960 in eco mode), both even, never enlarged.
OutputSize replayOutputSize(const Rect& monitor, bool eco);

// The replay buffer's screen: a frame of fixed size that each capture fills.
class ReplayCapture {
public:
    virtual ~ReplayCapture() = default;  // releases the capture and its frame memory
    virtual FrameBuffer frame() = 0;
    virtual void captureFrame(bool drawCursor, bool mask) = 0;
};

// One sound source of the replay buffer; closed when destroyed.
class ReplaySoundSource {
public:
    virtual ~ReplaySoundSource() = default;
    virtual void start() = 0;
    // Mixes every waiting packet into mix, whose frame 0 lies at t0.
    virtual void read(MixBuffer& mix, std::int64_t t0) = 0;
};

// An opened source as the platform makes it (openSource), started and read
// through the engine's readSource, never muted.
std::unique_ptr<ReplaySoundSource> replaySoundSource(std::unique_ptr<AudioSource> source);

// What the replay thread needs from the machine, so that tests run it on a
// fake clock with fake devices. Every call may raise the user's message.
class ReplayPlatform {
public:
    virtual ~ReplayPlatform() = default;
    // COM on Windows (multithreaded); uninitialize only after a success (≥ 0).
    virtual HResult initializeApartment() = 0;
    virtual void uninitializeApartment() = 0;
    virtual std::int64_t now() = 0;
    virtual void sleepMilliseconds(int milliseconds) = 0;
    // Waits until now() reads `time` or, when `replay` is given, until a save
    // is asked of it, whichever comes first. Here: short naps, which suits
    // a fake clock; the machine waits for the request itself.
    virtual void waitUntil(std::int64_t time, Replay* replay);
    // Created and keyed.
    virtual std::unique_ptr<ReplayStore> openStore() = 0;
    virtual std::unique_ptr<ReplayCapture> openCapture(const Settings& settings,
                                                       OutputSize size) = 0;
    // Opened, not yet started.
    virtual std::unique_ptr<ReplaySoundSource> openSoundSource(bool loopback) = 0;
    virtual void encodeJpeg(const FrameBuffer& frame, std::int32_t quality,
                            const JpegBytesUse& use) = 0;
    // A new, empty file in the day folder under a temporary name that is no
    // recording's ("….avi.partial").
    virtual std::wstring makeRecordingPath(const std::wstring& saveFolder) = 0;
    virtual FileStreamOpener aviStreams() = 0;
    virtual bool verifySaved(const std::wstring& path) = 0;
    // Gives the verified file its recording's name without replacing anything;
    // the final path, or empty when the move failed.
    virtual std::wstring publishSaved(const std::wstring& path) = 0;
    virtual void deleteFile(const std::wstring& path) = 0;
    // Deletes what saves that were cut short (the process died) left in the
    // day folders of today and yesterday, leaving files still being written.
    virtual void removeLeftovers(const std::wstring& saveFolder) = 0;
    // kMessageReplayResult to the main window (nothing without a window).
    virtual void postResult(WindowHandle window) = 0;
};

// The real machine: the recording's screen capture, WASAPI or PulseAudio,
// WIC or libjpeg-turbo, the recordings folder and the system's temporary
// folder for the store. Tests override single steps.
class ReplayMachine : public ReplayPlatform {
public:
    HResult initializeApartment() override;
    void uninitializeApartment() override;
    std::int64_t now() override;
    void sleepMilliseconds(int milliseconds) override;
    void waitUntil(std::int64_t time, Replay* replay) override;
    std::unique_ptr<ReplayStore> openStore() override;
    std::unique_ptr<ReplayCapture> openCapture(const Settings& settings, OutputSize size) override;
    std::unique_ptr<ReplaySoundSource> openSoundSource(bool loopback) override;
    void encodeJpeg(const FrameBuffer& frame, std::int32_t quality,
                    const JpegBytesUse& use) override;
    std::wstring makeRecordingPath(const std::wstring& saveFolder) override;
    FileStreamOpener aviStreams() override;
    bool verifySaved(const std::wstring& path) override;
    std::wstring publishSaved(const std::wstring& path) override;
    void deleteFile(const std::wstring& path) override;
    void removeLeftovers(const std::wstring& saveFolder) override;
    void postResult(WindowHandle window) override;
};

// The replay control block, shared between the main window's thread and the
// replay thread. The flags and the counter are atomic; the saved path is
// guarded by replayLock; replayError is written before replayEnded is set and
// read only after the thread was joined.
class Replay {
public:
    std::atomic<bool> replayStop{false};          // controller: end the thread
    std::atomic<bool> replaySaveRequest{false};   // controller sets, thread clears
    std::atomic<bool> replayEnded{false};         // thread: set last, for every ending
    std::atomic<std::int32_t> replayBuffered{0};  // entries in the store, 0…600
    std::mutex replayLock;
    std::wstring replaySavedPath;  // the last saved replay, empty once taken
    // Why the last save failed (buffering goes on), empty once taken; also
    // guarded by replayLock.
    std::wstring replaySaveFailure;
    std::wstring replayError;  // what ended the thread; empty after a requested stop

    // Clears the block for the next start of the thread.
    void reset();

    // The thread body: buffers the settings' monitor and sound until
    // replayStop, saving on each request; posts kMessageReplayResult to window after
    // each save (saved or failed) and once at the end. A save that fails at
    // the destination (folder, disk, verification) leaves replaySaveFailure
    // and buffering goes on. Never raises.
    void run(Settings settings, WindowHandle window);
    void run(const Settings& settings, WindowHandle window, ReplayPlatform& platform);

    // Asks for a save when something is buffered, the thread still runs and
    // no saved path is waiting to be taken, and wakes the thread for it. True
    // when the request was made.
    bool requestSave();

    // Called on the replay thread as soon as a save produced its path or its
    // failure, and when the thread ends: a front end without a window (the
    // command line) reports it at once instead of polling. Set before run.
    std::function<void()> onResult;

    // The thread's wait between two pictures: until the steady clock reaches
    // `until` or a save is asked for.
    void waitForRequest(std::chrono::steady_clock::time_point until);

    // The saved path, emptied under replayLock.
    std::wstring takeSavedPath();
    // The message of a failed save, emptied under replayLock.
    std::wstring takeSaveFailure();

private:
    std::mutex wakeLock_;
    std::condition_variable wakeUp_;
};

}  // namespace zelk
