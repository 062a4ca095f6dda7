#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "base/platform_types.h"
#include "engine/session/settings.h"

namespace zelk {

class SessionPlatform;

// What writes the MP4 of a recording: undecided until its output is chosen,
// then the media framework or an ffmpeg process fed through a pipe.
enum class Mp4Route { Undecided, MediaFramework, FfmpegPipe };

// The one recording-session object shared by the UI thread and the session
// thread: progress, requests and results.
class Session {
public:
    std::atomic<std::int32_t> encoder{0};
    std::atomic<std::uint64_t> bytesWritten{0};
    std::atomic<std::int32_t> fps{0};
    WindowHandle notifyWindow = nullptr;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> soundMuted{false};
    std::atomic<bool> micMuted{false};
    std::atomic<bool> micActive{false};
    std::atomic<std::int64_t> duration{0};
    std::wstring path;
    std::wstring message;
    // Set by the session thread once the file at path has been verified and
    // given its final name: with a message as well, the recording ended
    // before the stop (a failure, a full disk) and the file holds it up to
    // there.
    bool published = false;
    std::mutex monitorLock;
    Rect newMonitorRect;
    std::atomic<bool> monitorChanged{false};
    // Set by the session thread when it chooses the MP4 output; read by the
    // same thread at its end (the AVI hint follows what wrote the file).
    Mp4Route mp4Route = Mp4Route::Undecided;
    // Set by the MP4 open once the platform encoder has started (the open's
    // thread writes it before the session thread takes the open's result);
    // the AVI hint at the session's end reads it.
    std::atomic<bool> mp4EncoderStarted{false};

    // Where the session's notifications and apartment calls go; null means
    // the platform's own (PostMessageW to notifyWindow on Windows).
    SessionPlatform* platform = nullptr;

    // The controller's reset before each start.
    void reset(const Settings& settings, WindowHandle window);

    // The session thread's entry: runs the recording and always ends by
    // posting the end notification.
    void run(Settings settings);
};

// The body of a recording: zelk::record in the product, a fake in tests.
using RecordBody = std::function<void(Session&, const Settings&)>;

void runSession(Session& session, const Settings& settings, const RecordBody& body);

constexpr const wchar_t* kMessageComFailed = L"Не удалось открыть компоненты мультимедиа Windows.";
constexpr const wchar_t* kMessageOutOfResources =
    L"Недостаточно ресурсов для записи. Попробуйте снизить качество.";
constexpr const wchar_t* kHintAvi = L"\n\nВ меню «Качество» можно выбрать запасной режим AVI.";
constexpr const wchar_t* kHintPartial = L"\n\nПроверьте частичную запись в папке сохранения.";
// After a failure whose file was saved all the same, before its file name.
constexpr const wchar_t* kHintSavedUpToThere = L"\n\nЗапись до этого места сохранена: ";
constexpr const wchar_t* kMessageDiskAlmostFull =
    L"Запись остановлена: на диске заканчивается место.";

}  // namespace zelk
