/*
 * Watches graphics presents through a private real-time Event Tracing for Windows session and
 * passes each event on to Presents::onEvent. Starting first sweeps away sessions of dead
 * recorders, then creates a named session, opens it for reading, enables the DXGI provider and
 * runs the blocking read loop on its own thread. Events therefore arrive on that thread, while
 * start and stop belong to the owner. Handles obtained before a failed step stay in Trace, where
 * stop releases them. The API calls in this sequence go through TraceApi.
 */
#include <windows.h>

#include <evntcons.h>
#include <evntrace.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_handle_win32.h"
#include "engine/session/presents.h"
#include "engine/session/presents_trace_win32.h"

namespace zelk {

namespace {

// A process that cannot be opened for another reason than its absence (it
// belongs to another user) counts as existing: its sessions stay.
bool processExists(DWORD pid) {
    const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) {
        // OpenProcess reports this error for an id that no process has; access denied, for
        // example, counts as existing.
        return GetLastError() != ERROR_INVALID_PARAMETER;
    }
    DWORD code = 0;
    // A process object outlives its process while someone holds a handle to it, so a successful
    // open is not enough: the exit code decides. If the code cannot be read, the process counts as
    // existing.
    return !GetExitCodeProcess(process.get(), &code) || code == STILL_ACTIVE;
}

}  // namespace

const TraceApi& systemTraceApi() {
    static const TraceApi api{
        &StartTraceW, &OpenTraceW,          &EnableTraceEx2, &ProcessTrace,    &ControlTraceW,
        &CloseTrace,  &GetCurrentProcessId, &GetTickCount64, &QueryAllTracesW, &processExists};
    return api;
}

void stopStalePresentSessions(const TraceApi& api) {
    if (!api.queryAllTraces || !api.processExists) {
        return;
    }
    // The system keeps at most 64 sessions (a few more on newer versions);
    // the first 64 hold the stale ones of all but an unusual machine.
    constexpr ULONG kSessions = 64;
    constexpr ULONG kNameChars = 1024;
    // Room for the structure and two names, the session's and the log file's: 120 + 2 * 1024 * 2 =
    // 4216 bytes. That is a multiple of 8, so with 64-bit storage every block starts aligned for
    // the structure.
    constexpr ULONG kBlockBytes = sizeof(EVENT_TRACE_PROPERTIES) + 2 * kNameChars * sizeof(wchar_t);
    std::vector<std::uint64_t> storage(kSessions * kBlockBytes / sizeof(std::uint64_t) + 1);
    auto* bytes = reinterpret_cast<unsigned char*>(storage.data());
    PEVENT_TRACE_PROPERTIES sessions[kSessions];
    for (ULONG i = 0; i < kSessions; ++i) {
        auto* properties = reinterpret_cast<EVENT_TRACE_PROPERTIES*>(bytes + i * kBlockBytes);
        properties->Wnode.BufferSize = kBlockBytes;
        properties->LoggerNameOffset = sizeof(EVENT_TRACE_PROPERTIES);
        // The session name starts at byte 120 and the log file name at 120 + 2048 = 2168.
        properties->LogFileNameOffset =
            sizeof(EVENT_TRACE_PROPERTIES) + kNameChars * sizeof(wchar_t);
        sessions[i] = properties;
    }
    ULONG count = 0;
    const ULONG result = api.queryAllTraces(sessions, kSessions, &count);
    // ERROR_MORE_DATA still fills the array; count may then exceed 64, which is why the loop below
    // checks both bounds.
    if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA) {
        return;
    }
    const DWORD self = api.currentProcessId();
    for (ULONG i = 0; i < count && i < kSessions; ++i) {
        const auto* name = reinterpret_cast<const wchar_t*>(
            reinterpret_cast<const unsigned char*>(sessions[i]) + sessions[i]->LoggerNameOffset);
        const std::wstring text(name, wcsnlen(name, kNameChars));
        std::uint32_t pid = 0;
        // Sessions with foreign names, those of this process and those of another recorder still
        // running are left alone.
        if (!parsePresentSessionName(text, pid) || pid == self || api.processExists(pid)) {
            continue;
        }
        // The call writes the stopped session's final properties back, so it needs a writable
        // block with room for the name. Handle 0 makes the system find the session by its name;
        // the result is ignored because the sweep is best effort.
        alignas(8) unsigned char stop[kTracePropertiesBytes] = {};
        auto* properties = reinterpret_cast<EVENT_TRACE_PROPERTIES*>(stop);
        properties->Wnode.BufferSize = kTracePropertiesBytes;
        properties->LoggerNameOffset = sizeof(EVENT_TRACE_PROPERTIES);
        api.controlTrace(0, text.c_str(), properties, EVENT_TRACE_CONTROL_STOP);
    }
}

struct Presents::Trace {
    alignas(8) unsigned char properties[kTracePropertiesBytes] = {};
    // 0 means no session and INVALID_PROCESSTRACE_HANDLE no open trace; stop relies on both to
    // release only what exists.
    TRACEHANDLE sessionHandle = 0;
    TRACEHANDLE traceHandle = INVALID_PROCESSTRACE_HANDLE;
    std::thread thread;

    EVENT_TRACE_PROPERTIES* header() {
        return reinterpret_cast<EVENT_TRACE_PROPERTIES*>(properties);
    }
};

namespace {

constexpr GUID kDxgiProviderGuid = {
    0xCA11C036, 0x0102, 0x4A2D, {0xA6, 0xAD, 0xF0, 0x3C, 0xFE, 0xD5, 0xD3, 0xC9}};

// Runs on the trace thread for every event of the session.
void WINAPI onEventRecord(PEVENT_RECORD record) {
    // The context is the Presents object that start put into the log file structure.
    auto* presents = static_cast<Presents*>(record->UserContext);
    if (!presents) {
        return;
    }
    const GUID& provider = record->EventHeader.ProviderId;
    PresentEvent event;
    event.processId = record->EventHeader.ProcessId;
    event.provider.data1 = provider.Data1;
    event.provider.data2 = provider.Data2;
    event.provider.data3 = provider.Data3;
    std::memcpy(event.provider.data4, provider.Data4, sizeof(provider.Data4));
    event.eventId = record->EventHeader.EventDescriptor.Id;
    presents->onEvent(event);
}

// Expects a zeroed block: the fields not set here, such as the log file name offset, must stay 0
// for a session without a file.
void fillProperties(EVENT_TRACE_PROPERTIES& properties) {
    properties.Wnode.BufferSize = kTracePropertiesBytes;
    properties.Wnode.ClientContext = 1;  // QueryPerformanceCounter time stamps
    properties.Wnode.Flags = WNODE_FLAG_TRACED_GUID;
    properties.BufferSize = 16;  // KB
    properties.MinimumBuffers = 2;
    properties.MaximumBuffers = 8;
    // All processors share one set of buffers, so the small counts above do not have to grow with
    // the number of processors.
    properties.LogFileMode = EVENT_TRACE_REAL_TIME_MODE | EVENT_TRACE_NO_PER_PROCESSOR_BUFFERING;
    // Hands over partly filled buffers every second; otherwise a few events could wait until 16 KB
    // had gathered.
    properties.FlushTimer = 1;  // seconds
    properties.LoggerNameOffset = sizeof(EVENT_TRACE_PROPERTIES);
}

}  // namespace

Presents::Presents() : Presents(systemTraceApi()) {}

Presents::Presents(const TraceApi& api) : api_(api), trace_(std::make_unique<Trace>()) {}

Presents::~Presents() {
    stop();
}

void Presents::start(std::uint32_t gamePid) {
    // Without a process id nothing starts, and a session already running is left as it is.
    if (gamePid == 0) {
        return;
    }
    // Joins the previous trace thread before the fields its callback may use are reset below.
    stop();
    pid = gamePid;
    count.store(0);
    Trace& trace = *trace_;
    // Earlier trace calls wrote their results into this block, so it is cleared before being
    // filled again.
    std::memset(trace.properties, 0, sizeof(trace.properties));

    stopStalePresentSessions(api_);
    name = presentSessionName(api_.currentProcessId(), api_.tickCount64());
    fillProperties(*trace.header());
    TRACEHANDLE session = 0;
    if (api_.startTrace(&session, name.c_str(), trace.header()) != ERROR_SUCCESS) {
        return;
    }
    trace.sessionHandle = session;

    EVENT_TRACE_LOGFILEW logFile{};
    logFile.LoggerName = name.data();
    logFile.ProcessTraceMode = PROCESS_TRACE_MODE_REAL_TIME | PROCESS_TRACE_MODE_EVENT_RECORD;
    logFile.EventRecordCallback = &onEventRecord;
    logFile.Context = this;
    trace.traceHandle = api_.openTrace(&logFile);
    if (trace.traceHandle == INVALID_PROCESSTRACE_HANDLE) {
        return;
    }

    // No process filter is passed, so events of other processes arrive too; each carries its
    // process id.
    if (api_.enableTrace(trace.sessionHandle, &kDxgiProviderGuid,
                         EVENT_CONTROL_CODE_ENABLE_PROVIDER, TRACE_LEVEL_VERBOSE, 0, 0, 0,
                         nullptr) != ERROR_SUCCESS) {
        return;
    }

    try {
        // The handle is copied: stop resets the field while the thread runs.
        trace.thread = std::thread([this, handle = trace.traceHandle] {
            // Returns once the session is stopped and the trace closed.
            TRACEHANDLE handles[1] = {handle};
            api_.processTrace(handles, 1, nullptr, nullptr);
        });
    } catch (...) {
        // Without a thread to read it the session is of no use, so it ends at once. The open trace
        // handle is left for stop to close, and the exception does not reach the caller.
        api_.controlTrace(trace.sessionHandle, nullptr, trace.header(), EVENT_TRACE_CONTROL_STOP);
        trace.sessionHandle = 0;
    }
}

// May be called repeatedly, but not from the trace thread, which it joins. Ending the session and
// closing the trace must come before the join, since ProcessTrace blocks until then.
void Presents::stop() {
    Trace& trace = *trace_;
    if (trace.sessionHandle != 0) {
        api_.controlTrace(trace.sessionHandle, nullptr, trace.header(), EVENT_TRACE_CONTROL_STOP);
        trace.sessionHandle = 0;
    }
    if (trace.traceHandle != INVALID_PROCESSTRACE_HANDLE) {
        api_.closeTrace(trace.traceHandle);
        trace.traceHandle = INVALID_PROCESSTRACE_HANDLE;
    }
    if (trace.thread.joinable()) {
        trace.thread.join();
    }
}

}  // namespace zelk
