#include "engine/session/session.h"

#include <new>

#include "base/failure.h"
#include "base/file_size.h"
#include "engine/session/record.h"
#include "engine/session/recording_log.h"
#include "engine/session/recording_loop.h"
#include "engine/session/session_platform.h"

namespace zelk {

void Session::reset(const Settings& settings, WindowHandle window) {
    encoder = 0;
    bytesWritten = 0;
    fps = settings.fps;
    stopRequested = false;
    soundMuted = false;
    micMuted = false;
    micActive = false;
    monitorChanged = false;
    duration = 0;
    mp4Route = Mp4Route::Undecided;
    path.clear();
    message.clear();
    published = false;
    notifyWindow = window;
}

namespace {

std::wstring fileNameOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Whether the recording's file is (or, before its output was chosen, would
// be) an MP4 written by the media framework, for which AVI is the fallback.
bool mediaFrameworkMp4(const Session& session, const Settings& settings) {
    if (settings.avi) {
        return false;
    }
    switch (session.mp4Route) {
        case Mp4Route::MediaFramework:
            return true;
        case Mp4Route::FfmpegPipe:
            return false;
        case Mp4Route::Undecided:
            break;
    }
    return !settings.hardware || settings.ffmpegPath.empty();
}

}  // namespace

bool SessionPlatform::isEmptyFile(const std::wstring& path) {
    std::uint64_t bytes = 1;
    return readFileSize(path, bytes) && bytes == 0;
}

void Session::run(Settings settings) {
    runSession(*this, settings, &record);
}

void runSession(Session& session, const Settings& settings, const RecordBody& body) {
    SessionPlatform& platform = session.platform ? *session.platform : defaultSessionPlatform();
    logRecordingStart("recording.start", settings);
    HResult hr = platform.initializeApartment();
    session.mp4EncoderStarted = false;
    try {
        throwIfFailed(hr, kMessageComFailed);
        if (!session.stopRequested) {
            body(session, settings);
        }
    } catch (const Failure& failure) {
        session.message = failure.message;
    } catch (...) {
        session.message = kMessageOutOfResources;
    }
    session.micActive = false;
    if (session.published && !session.path.empty()) {
        // The file is finished and named: whatever ended the recording, the
        // user gets it like any other, and is told why it ended early.
        if (!session.message.empty()) {
            session.message += kHintSavedUpToThere + fileNameOf(session.path) + L".";
        }
        if (hr >= 0) {
            platform.uninitializeApartment();
        }
        logRecordingEnd(session, settings, lastLoopStatistics());
        platform.post(session.notifyWindow, kMessageSessionEnded);
        return;
    }
    session.published = false;
    const std::int64_t duration = session.duration;
    const bool failed = !session.message.empty();
    // An MP4 that holds nothing (ffmpeg ended at once) is no partial
    // recording to point at: it goes like the file of a failed open.
    const bool emptyMp4 =
        failed && !settings.avi && !session.path.empty() && platform.isEmptyFile(session.path);
    if (failed && !settings.avi && (!session.path.empty() || hr < 0) &&
        ((mediaFrameworkMp4(session, settings) && (duration == 0 || !session.mp4EncoderStarted)) ||
         emptyMp4)) {
        session.message += kHintAvi;
    }
    if (hr >= 0) {
        platform.uninitializeApartment();
    }
    if (!session.message.empty() && !session.path.empty()) {
        if (duration > 0 && !emptyMp4) {
            session.message += kHintPartial;
        } else {
            platform.deleteFile(session.path);
        }
        session.path.clear();
    }
    logRecordingEnd(session, settings, lastLoopStatistics());
    platform.post(session.notifyWindow, kMessageSessionEnded);
}

}  // namespace zelk
