/*
 * Drives the Windows present monitor against a fake set of event-trace functions, so that no trace
 * rights are needed. Presents calls the functions in kFakeApi, which record their arguments in the
 * FakeTrace that the global pointer fake selects. fakeProcess plays the queued events into the
 * monitor's callback and then blocks until fakeControl or fakeClose ends it, as a real-time trace
 * would. A second fake, StaleSessions, supplies the running sessions for the clean-up of
 * leftovers, and the last test uses the system's own functions.
 */
#include <windows.h>

#include <evntcons.h>
#include <evntrace.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "engine/session/presents.h"
#include "engine/session/presents_trace_win32.h"

namespace zelk {
namespace {

constexpr GUID kDxgi = {
    0xCA11C036, 0x0102, 0x4A2D, {0xA6, 0xAD, 0xF0, 0x3C, 0xFE, 0xD5, 0xD3, 0xC9}};
constexpr GUID kD3d9 = {
    0x783ACA0A, 0x790E, 0x4D7F, {0x84, 0x51, 0xAA, 0x85, 0x05, 0x11, 0xC6, 0xB9}};
constexpr DWORD kGame = 5150;

// The event-trace calls the monitor makes, with the results a test asks
// for. ProcessTrace delivers the queued events and then blocks, as the real
// one does, until the session is stopped or the trace closed.
struct FakeTrace {
    // Guards calls, delivered and ended, which the test thread and the thread blocked in
    // fakeProcess both use.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> calls;

    ULONG startResult = ERROR_SUCCESS;
    bool openSucceeds = true;
    ULONG enableResult = ERROR_SUCCESS;
    // Handles count up from 100, so a test can tell a second session from the first.
    TRACEHANDLE nextSession = 100;
    ULONGLONG tick = 987654;

    // A byte copy of the whole block passed to the start call, including the name area behind the
    // structure.
    std::vector<unsigned char> properties;
    std::wstring startedName;
    std::vector<TRACEHANDLE> startedSessions;
    std::vector<TRACEHANDLE> stoppedSessions;
    std::vector<ULONG> controlCodes;
    EVENT_TRACE_LOGFILEW logFile{};
    std::wstring openedName;
    GUID enabledProvider{};
    std::vector<ULONGLONG> enableArguments;
    bool enableParameters = false;

    std::vector<EVENT_RECORD> events;
    // Two signals share the condition variable: delivered tells the test that the queued events
    // have been handled, and ended releases fakeProcess.
    bool delivered = false;
    bool ended = false;

    void note(const char* call) {
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back(call);
    }
};

// The trace functions are plain function pointers without a context argument, so they find the
// current test's state through this global.
FakeTrace* fake = nullptr;

ULONG WINAPI fakeStart(PTRACEHANDLE session, LPCWSTR name, PEVENT_TRACE_PROPERTIES properties) {
    fake->note("start");
    fake->startedName = name;
    const auto* bytes = reinterpret_cast<const unsigned char*>(properties);
    fake->properties.assign(bytes, bytes + properties->Wnode.BufferSize);
    if (fake->startResult != ERROR_SUCCESS) {
        return fake->startResult;
    }
    *session = fake->nextSession++;
    fake->startedSessions.push_back(*session);
    // Clears the end signal of an earlier session; otherwise fakeProcess would return at once in a
    // second recording.
    fake->ended = false;
    return ERROR_SUCCESS;
}

TRACEHANDLE WINAPI fakeOpen(PEVENT_TRACE_LOGFILEW logFile) {
    fake->note("open");
    fake->logFile = *logFile;
    // Copied as a string because the pointer kept in logFile may not outlive the caller's buffer.
    fake->openedName = logFile->LoggerName;
    // fakeProcess and fakeClose compare against this 77 to see that the opened handle was passed
    // on.
    return fake->openSucceeds ? 77 : INVALID_PROCESSTRACE_HANDLE;
}

ULONG WINAPI fakeEnable(TRACEHANDLE session, LPCGUID provider, ULONG code, UCHAR level,
                        ULONGLONG any, ULONGLONG all, ULONG timeout,
                        PENABLE_TRACE_PARAMETERS parameters) {
    fake->note("enable");
    fake->enabledProvider = *provider;
    // Widened into one list so that a test can compare the arguments in a single check, in the
    // order session, code, level, any mask, all mask, timeout.
    fake->enableArguments = {session, code, level, any, all, timeout};
    fake->enableParameters = parameters != nullptr;
    return fake->enableResult;
}

ULONG WINAPI fakeProcess(PTRACEHANDLE handles, ULONG count, LPFILETIME start, LPFILETIME end) {
    fake->note("process");
    if (count != 1 || handles[0] != 77 || start || end) {
        return ERROR_INVALID_PARAMETER;
    }
    // Works on a copy, since UserContext must hold the context given at open. That is how the
    // callback finds its Presents object.
    for (EVENT_RECORD record : fake->events) {
        record.UserContext = fake->logFile.Context;
        fake->logFile.EventRecordCallback(&record);
    }
    std::unique_lock<std::mutex> guard(fake->lock);
    // Set after the callbacks have returned, so a test that waited for it sees the final count.
    fake->delivered = true;
    fake->changed.notify_all();
    // The predicate also covers a stop that arrived before this wait began, when the notification
    // itself would have been missed.
    fake->changed.wait(guard, [] { return fake->ended; });
    return ERROR_SUCCESS;
}

ULONG WINAPI fakeControl(TRACEHANDLE session, LPCWSTR name, PEVENT_TRACE_PROPERTIES properties,
                         ULONG code) {
    std::lock_guard<std::mutex> guard(fake->lock);
    fake->calls.push_back("control");
    fake->stoppedSessions.push_back(session);
    fake->controlCodes.push_back(code);
    // This fake accepts a stop by handle only. The call is recorded before the check, so a stop by
    // name still shows up in calls but returns an error and does not release fakeProcess.
    if (name != nullptr || properties == nullptr ||
        properties->Wnode.BufferSize != kTracePropertiesBytes) {
        return ERROR_INVALID_PARAMETER;
    }
    fake->ended = true;
    fake->changed.notify_all();
    return ERROR_SUCCESS;
}

ULONG WINAPI fakeClose(TRACEHANDLE trace) {
    std::lock_guard<std::mutex> guard(fake->lock);
    // An unexpected handle is recorded as "close?", which makes the comparison of the call list
    // fail.
    fake->calls.push_back(trace == 77 ? "close" : "close?");
    fake->ended = true;
    fake->changed.notify_all();
    return ERROR_SUCCESS;
}

// Differs from kGame, so a session name built from the game's pid instead of the recorder's would
// be noticed.
DWORD WINAPI fakePid() {
    return 4321;
}
ULONGLONG WINAPI fakeTick() {
    return fake->tick;
}

// The initializers are positional and must follow the member order of TraceApi. queryAllTraces and
// processExists are not set here; the tests of stale sessions assign them on a copy.
const TraceApi kFakeApi{&fakeStart,   &fakeOpen,  &fakeEnable, &fakeProcess,
                        &fakeControl, &fakeClose, &fakePid,    &fakeTick};

EVENT_RECORD eventOf(DWORD pid, const GUID& provider, USHORT id) {
    EVENT_RECORD record{};
    record.EventHeader.ProcessId = pid;
    record.EventHeader.ProviderId = provider;
    record.EventHeader.EventDescriptor.Id = id;
    return record;
}

class PresentsTrace : public ::testing::Test {
protected:
    // trace_ belongs to the fixture, so it outlives a Presents object declared in the test body.
    void SetUp() override { fake = &trace_; }
    void TearDown() override { fake = nullptr; }

    // Returns at once if delivery has already happened. It must not be used where fakeProcess is
    // never reached, as it would wait forever.
    void waitForDelivery() {
        std::unique_lock<std::mutex> guard(trace_.lock);
        trace_.changed.wait(guard, [this] { return trace_.delivered; });
    }

    // Returns a copy made under the lock, so the caller can compare it while the other thread may
    // still add calls.
    std::vector<std::string> calls() {
        std::lock_guard<std::mutex> guard(trace_.lock);
        return trace_.calls;
    }

    FakeTrace trace_;
};

TEST_F(PresentsTrace, SessionIsSetUpAsAPrivateRealTimeDxgiTrace) {
    Presents presents(kFakeApi);
    presents.start(kGame);
    // Without this wait, stop could run before the trace thread has entered fakeProcess.
    waitForDelivery();
    presents.stop();

    EXPECT_EQ(presents.name, L"Zelk.Present.4321.987654");
    EXPECT_EQ(trace_.startedName, presents.name);
    ASSERT_EQ(trace_.properties.size(), kTracePropertiesBytes);
    EVENT_TRACE_PROPERTIES properties;
    // Copied out of the byte vector instead of casting, which avoids reading the structure through
    // a pointer to unrelated storage.
    std::memcpy(&properties, trace_.properties.data(), sizeof(properties));
    EXPECT_EQ(properties.Wnode.ClientContext, 1u);
    EXPECT_EQ(properties.Wnode.Flags, static_cast<ULONG>(WNODE_FLAG_TRACED_GUID));
    EXPECT_EQ(properties.BufferSize, 16u);
    EXPECT_EQ(properties.MinimumBuffers, 2u);
    EXPECT_EQ(properties.MaximumBuffers, 8u);
    EXPECT_EQ(properties.LogFileMode, static_cast<ULONG>(EVENT_TRACE_REAL_TIME_MODE |
                                                         EVENT_TRACE_NO_PER_PROCESSOR_BUFFERING));
    EXPECT_EQ(properties.FlushTimer, 1u);
    EXPECT_EQ(properties.LoggerNameOffset, 120u);
    // Everything else is zero, the name area included (StartTraceW fills it).
    properties.Wnode.BufferSize = 0;
    // The fields checked above are blanked, so the byte comparison below finds whichever other
    // field is not zero.
    properties.Wnode.ClientContext = 0;
    properties.Wnode.Flags = 0;
    properties.BufferSize = properties.MinimumBuffers = properties.MaximumBuffers = 0;
    properties.LogFileMode = properties.FlushTimer = properties.LoggerNameOffset = 0;
    // The bytes behind the structure, where the session name will go.
    std::vector<unsigned char> rest(trace_.properties.begin() + sizeof(properties),
                                    trace_.properties.end());
    EXPECT_EQ(std::memcmp(&properties, std::vector<unsigned char>(sizeof(properties)).data(),
                          sizeof(properties)),
              0);
    EXPECT_EQ(rest, std::vector<unsigned char>(rest.size()));

    EXPECT_EQ(trace_.openedName, presents.name);
    EXPECT_EQ(trace_.logFile.ProcessTraceMode,
              static_cast<ULONG>(PROCESS_TRACE_MODE_REAL_TIME | PROCESS_TRACE_MODE_EVENT_RECORD));
    // The object itself is the context, which lets a plain callback function reach it.
    EXPECT_EQ(trace_.logFile.Context, &presents);
    EXPECT_TRUE(IsEqualGUID(trace_.enabledProvider, kDxgi));
    // 100 is the first handle given out by fakeStart, which shows that the provider is enabled on
    // the session just created.
    EXPECT_EQ(trace_.enableArguments,
              (std::vector<ULONGLONG>{100, EVENT_CONTROL_CODE_ENABLE_PROVIDER, 5, 0, 0, 0}));
    EXPECT_FALSE(trace_.enableParameters);
}

TEST_F(PresentsTrace, CountsTheGamesPresentsAndStopsInTheReleaseOrder) {
    // Three of the six count: the first 42, the 55 and the last 42. The others fail on the event
    // id, the process and the provider in turn.
    trace_.events = {eventOf(kGame, kDxgi, 42), eventOf(kGame, kDxgi, 55),
                     eventOf(kGame, kDxgi, 43), eventOf(kGame + 1, kDxgi, 42),
                     eventOf(kGame, kD3d9, 42), eventOf(kGame, kDxgi, 42)};
    Presents presents(kFakeApi);
    presents.start(kGame);
    waitForDelivery();
    EXPECT_EQ(presents.takeCount(), 3u);
    EXPECT_EQ(presents.takeCount(), 0u);
    presents.stop();

    // The session is stopped before the trace handle is closed; the stop is what lets fakeProcess
    // return.
    EXPECT_EQ(calls(),
              (std::vector<std::string>{"start", "open", "enable", "process", "control", "close"}));
    EXPECT_EQ(trace_.stoppedSessions, std::vector<TRACEHANDLE>{100});
    EXPECT_EQ(trace_.controlCodes, std::vector<ULONG>{EVENT_TRACE_CONTROL_STOP});
    presents.stop();
    EXPECT_EQ(calls().size(), 6u) << "a second stop has nothing left to release";
}

// The results forced on the fake and the exact calls expected once the monitor has stopped and
// been destroyed.
struct FailureCase {
    const char* what;
    ULONG startResult;
    bool openSucceeds;
    ULONG enableResult;
    std::vector<std::string> callsAfterStop;
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.what;
}

class PresentsTraceFailure : public PresentsTrace,
                             public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PresentsTraceFailure, StaysSilentAndReleasesWhatItObtained) {
    const FailureCase& c = GetParam();
    trace_.startResult = c.startResult;
    trace_.openSucceeds = c.openSucceeds;
    trace_.enableResult = c.enableResult;
    // An event is queued, but none of the cases gets as far as processing, so the count must stay
    // 0. For the same reason the test does not wait for delivery.
    trace_.events = {eventOf(kGame, kDxgi, 42)};
    {
        // The inner scope runs the destructor before the calls are compared, so a second release
        // there would be caught too.
        Presents presents(kFakeApi);
        presents.start(kGame);
        EXPECT_EQ(presents.takeCount(), 0u);
        presents.stop();
    }
    EXPECT_EQ(calls(), c.callsAfterStop) << c.what;
}

// The clean-up matches what was obtained: a refused start leaves nothing to release, a failed open
// leaves the session to stop, and a failed enable leaves both the session and the trace handle.
INSTANTIATE_TEST_SUITE_P(
    Cases, PresentsTraceFailure,
    ::testing::Values(
        FailureCase{"no rights for a session", ERROR_ACCESS_DENIED, true, ERROR_SUCCESS, {"start"}},
        FailureCase{"trace cannot be opened",
                    ERROR_SUCCESS,
                    false,
                    ERROR_SUCCESS,
                    {"start", "open", "control"}},
        FailureCase{"provider cannot be enabled",
                    ERROR_SUCCESS,
                    true,
                    ERROR_ACCESS_DENIED,
                    {"start", "open", "enable", "control", "close"}}));

// There is no explicit stop here, so the destructor must perform the same release sequence.
TEST_F(PresentsTrace, DestructionStopsARunningTrace) {
    {
        Presents presents(kFakeApi);
        presents.start(kGame);
        waitForDelivery();
    }
    EXPECT_EQ(calls(),
              (std::vector<std::string>{"start", "open", "enable", "process", "control", "close"}));
}

TEST_F(PresentsTrace, TwoRecordingsInARowUseTwoSessionsAndStopBoth) {
    std::vector<std::wstring> names;
    for (ULONGLONG tick : {1000ull, 61000ull}) {
        trace_.tick = tick;
        // Left over as true from the first round, it would let waitForDelivery return before the
        // second trace has run.
        trace_.delivered = false;
        Presents presents(kFakeApi);
        presents.start(kGame);
        waitForDelivery();
        names.push_back(presents.name);
        presents.stop();
    }
    EXPECT_EQ(names,
              (std::vector<std::wstring>{L"Zelk.Present.4321.1000", L"Zelk.Present.4321.61000"}));
    EXPECT_EQ(trace_.startedSessions, (std::vector<TRACEHANDLE>{100, 101}));
    // The handles 100 and 101 must come back in the same order, so neither session is left
    // running.
    EXPECT_EQ(trace_.stoppedSessions, trace_.startedSessions);
}

TEST_F(PresentsTrace, NoGameMeansNoTrace) {
    Presents presents(kFakeApi);
    presents.start(0);
    presents.stop();
    EXPECT_TRUE(calls().empty());
}

// What a recorder that crashed left behind, and sessions of others.
struct StaleSessions {
    std::vector<std::wstring> names;
    // The pids that fakeExists reports as running; any other pid counts as gone.
    std::vector<DWORD> alive;
    std::vector<std::wstring> stopped;
    std::vector<TRACEHANDLE> stopHandles;
    // Handed back after the buffers have been filled, so a failing query still leaves names in
    // them and the caller has to look at the result.
    ULONG queryResult = ERROR_SUCCESS;
};
// Like fake, it gives the plain functions below their state, and a test must set it before they
// are called.
StaleSessions* stale = nullptr;

ULONG WINAPI fakeQueryAll(PEVENT_TRACE_PROPERTIES* sessions, ULONG capacity, PULONG count) {
    *count = 0;
    for (const std::wstring& name : stale->names) {
        // With names left over and no buffer free, the count equals the capacity and the result is
        // ERROR_MORE_DATA.
        if (*count == capacity) {
            return ERROR_MORE_DATA;
        }
        EVENT_TRACE_PROPERTIES* properties = sessions[*count];
        // The caller must have set the name offset and left room for the name and its terminator
        // at two bytes per character: L"Zelk.Present.111.5000" has 21 characters and needs 44
        // bytes.
        if (properties->LoggerNameOffset == 0 ||
            properties->Wnode.BufferSize < properties->LoggerNameOffset + (name.size() + 1) * 2) {
            return ERROR_INVALID_PARAMETER;
        }
        auto* text = reinterpret_cast<wchar_t*>(reinterpret_cast<unsigned char*>(properties) +
                                                properties->LoggerNameOffset);
        std::memcpy(text, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
        ++*count;
    }
    return stale->queryResult;
}

bool fakeExists(DWORD pid) {
    for (DWORD live : stale->alive) {
        if (live == pid) {
            return true;
        }
    }
    return false;
}

ULONG WINAPI fakeStopByName(TRACEHANDLE session, LPCWSTR name, PEVENT_TRACE_PROPERTIES properties,
                            ULONG code) {
    // A wrong call is refused without being recorded, so it appears in the test as a name missing
    // from stopped.
    if (code != EVENT_TRACE_CONTROL_STOP || !name || !properties ||
        properties->Wnode.BufferSize != kTracePropertiesBytes ||
        properties->LoggerNameOffset != sizeof(EVENT_TRACE_PROPERTIES)) {
        return ERROR_INVALID_PARAMETER;
    }
    stale->stopped.push_back(name);
    stale->stopHandles.push_back(session);
    return ERROR_SUCCESS;
}

TEST(PresentsStaleSessions, OnlyThoseOfRecordersThatNoLongerRunAreStopped) {
    StaleSessions sessions;
    stale = &sessions;
    sessions.names = {L"NT Kernel Logger",      L"Zelk.Present.111.5000", L"Zelk.Present.222.6000",
                      L"Zelk.Present.4321.700", L"Zelk.Present.333.1.2",  L"Zelk.Present.333.9"};
    // 4321 is deliberately absent: fakeExists would call it gone, so the current process must be
    // spared by comparing it with the recorder's own pid.
    sessions.alive = {222};
    TraceApi api = kFakeApi;
    api.controlTrace = &fakeStopByName;
    api.queryAllTraces = &fakeQueryAll;
    api.processExists = &fakeExists;
    stopStalePresentSessions(api);
    // 4321 is this process; 222 still runs; "….1.2" is no recorder's name.
    EXPECT_EQ(sessions.stopped,
              (std::vector<std::wstring>{L"Zelk.Present.111.5000", L"Zelk.Present.333.9"}));
    // With a handle of 0, the name alone selects the session to stop.
    EXPECT_EQ(sessions.stopHandles, (std::vector<TRACEHANDLE>{0, 0})) << "stopped by name";

    // More sessions than asked for: those returned are still looked at.
    sessions.stopped.clear();
    sessions.names.assign(70, L"Other");
    // Placed near the front, so it is among the sessions that were returned before the buffers ran
    // out.
    sessions.names[3] = L"Zelk.Present.111.5000";
    stopStalePresentSessions(api);
    EXPECT_EQ(sessions.stopped, std::vector<std::wstring>{L"Zelk.Present.111.5000"});

    // A failed query stops nothing.
    sessions.stopped.clear();
    sessions.names = {L"Zelk.Present.111.5000"};
    sessions.queryResult = ERROR_ACCESS_DENIED;
    stopStalePresentSessions(api);
    EXPECT_TRUE(sessions.stopped.empty());
    // The pointer refers to a local object and must not outlast the test.
    stale = nullptr;
}

// Keeps fakeControl from kFakeApi, so the clean-up and the recording write into one call list and
// their order can be compared.
TEST_F(PresentsTrace, AStartFirstStopsStaleSessions) {
    StaleSessions sessions;
    stale = &sessions;
    sessions.names = {L"Zelk.Present.111.5000"};
    TraceApi api = kFakeApi;
    api.queryAllTraces = &fakeQueryAll;
    api.processExists = &fakeExists;
    {
        Presents presents(api);
        presents.start(kGame);
        waitForDelivery();
    }
    // The stale session's stop comes before the new session's start.
    const std::vector<std::string> expected = {"control", "start",   "open", "enable",
                                               "process", "control", "close"};
    EXPECT_EQ(calls(), expected);
    // The first stop has handle 0 because it names the stale session; the later one uses the new
    // session's handle.
    EXPECT_EQ(trace_.stoppedSessions.front(), 0u);
    stale = nullptr;
}

// The system's own ETW. Wine accepts the session with a fake handle and
// cannot open it; a real Windows without the rights refuses the session.
// Either way the monitor must stay silent and count nothing.
TEST(PresentsSystemTrace, StartAndStopAreSilentWhereTheTraceCannotRun) {
    // Built without a TraceApi argument, the monitor uses its default functions instead of the
    // fakes.
    Presents presents;
    presents.start(GetCurrentProcessId());
    const std::wstring prefix = L"Zelk.Present." + std::to_wstring(GetCurrentProcessId()) + L".";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The tick count that follows cannot be predicted.
    EXPECT_EQ(presents.name.rfind(prefix, 0), 0u);
    presents.stop();
    EXPECT_EQ(presents.takeCount(), 0u);
    presents.stop();
}

}  // namespace
}  // namespace zelk
