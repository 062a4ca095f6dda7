/*
 * Runs one recording on the calling thread, from COM setup to the SessionEnded message. Exceptions
 * from the record body become the session's message, so cleanup follows on failure too. reset
 * prepares the fields that a run then fills.
 */
#include "engine/session.h"

#include <new>

#include "engine/failure.h"
#include "engine/record.h"
#include "engine/session_platform.h"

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
    path.clear();
    message.clear();
    notifyWindow = window;
}

void Session::run(Settings settings) {
    runSession(*this, settings, &record);
}

void runSession(Session& session, const Settings& settings, const RecordBody& body) {
    SessionPlatform& platform = session.platform ? *session.platform : defaultSessionPlatform();
    HResult hr = platform.initializeApartment();
    bool mfStarted = false;
    try {
        throwIfFailed(hr, kMessageComFailed);
        if (!session.stopRequested) {
            body(session, settings, mfStarted);
        }
    } catch (const Failure& failure) {
        session.message = failure.message;
    } catch (...) {
        session.message = kMessageOutOfResources;
    }
    session.micActive = false;
    if (mfStarted) {
        platform.shutdownMediaFoundation();
    }
    const std::int64_t duration = session.duration;
    // An MP4 run without ffmpeg that fails with a path set and duration 0 gets the AVI hint; with
    // a positive duration and Media Foundation started it does not.
    if (!settings.avi && settings.ffmpegPath.empty() && !session.message.empty() &&
        (!session.path.empty() || hr < 0) && (duration == 0 || !mfStarted)) {
        session.message += kHintAvi;
    }
    // S_FALSE, meaning COM was already initialized on this thread, also needs its matching
    // uninitialize call.
    if (hr >= 0) {
        platform.uninitializeApartment();
    }
    // After a failure, a file with recorded time is kept and mentioned; one with duration 0 is
    // deleted.
    if (!session.message.empty() && !session.path.empty()) {
        if (duration > 0) {
            session.message += kHintPartial;
        } else {
            platform.deleteFile(session.path);
        }
        session.path.clear();
    }
    platform.post(session.notifyWindow, AppMessage::SessionEnded);
}

}  // namespace zelk
