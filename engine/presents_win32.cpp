/*
 * Runs a private real-time event trace and feeds its events to the present counter. start opens
 * the session, then a consumer on it, then enables the DXGI provider, and last launches a thread
 * that blocks in processTrace while onEventRecord passes each record to onEvent. stop undoes this
 * from whatever point start reached, judging by the handles and the thread kept in Trace. The
 * system calls go through the TraceApi table, so another table can stand in for them.
 */
#include <windows.h>

#include <evntcons.h>
#include <evntrace.h>

#include <cstring>
#include <thread>

#include "engine/presents.h"
#include "engine/presents_trace_win32.h"

namespace zelk {

const TraceApi& systemTraceApi() {
    static const TraceApi api{&StartTraceW,   &OpenTraceW, &EnableTraceEx2,      &ProcessTrace,
                              &ControlTraceW, &CloseTrace, &GetCurrentProcessId, &GetTickCount64};
    return api;
}

struct Presents::Trace {
    // Holds the properties structure with room behind it for the session name, which the system
    // writes at LoggerNameOffset.
    alignas(8) unsigned char properties[kTracePropertiesBytes] = {};
    TRACEHANDLE sessionHandle = 0;
    // A failed openTrace returns this value rather than 0, so it also marks that no trace is open.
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
    // UserContext is the Context pointer that start put into the log file structure.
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

void fillProperties(EVENT_TRACE_PROPERTIES& properties) {
    properties.Wnode.BufferSize = kTracePropertiesBytes;
    properties.Wnode.ClientContext = 1;  // QueryPerformanceCounter time stamps
    properties.Wnode.Flags = WNODE_FLAG_TRACED_GUID;
    properties.BufferSize = 16;  // KB
    properties.MinimumBuffers = 2;
    properties.MaximumBuffers = 8;
    // Without per-processor buffering all processors share one set of buffers, so 2 to 8 of them,
    // at most 128 KB, serve the session.
    properties.LogFileMode = EVENT_TRACE_REAL_TIME_MODE | EVENT_TRACE_NO_PER_PROCESSOR_BUFFERING;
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
    if (gamePid == 0) {
        return;
    }
    // onEvent reads pid on the trace thread without a lock, so an earlier thread must be joined
    // before pid changes.
    stop();
    pid = gamePid;
    count.store(0);
    Trace& trace = *trace_;
    // Earlier start and stop calls wrote their results into this block, so it is cleared before it
    // is filled again.
    std::memset(trace.properties, 0, sizeof(trace.properties));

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
    // The session already runs here. Its handle is stored, so stop or the destructor ends it; the
    // same holds when enabling the provider fails.
    if (trace.traceHandle == INVALID_PROCESSTRACE_HANDLE) {
        return;
    }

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
        // With no thread to consume events the session ends at once; the trace handle stays for
        // stop to close.
        api_.controlTrace(trace.sessionHandle, nullptr, trace.header(), EVENT_TRACE_CONTROL_STOP);
        trace.sessionHandle = 0;
    }
}

void Presents::stop() {
    Trace& trace = *trace_;
    // Ending the session and closing the trace come before the join, because they are what lets
    // processTrace return.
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
