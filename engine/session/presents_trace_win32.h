#pragma once

#include <windows.h>

#include <evntcons.h>
#include <evntrace.h>

namespace zelk {

// The event-trace calls of the present-rate monitor, passed in so that tests
// can drive its start and stop sequence with fakes: Wine's ETW accepts a
// session but never opens it, so the counting path cannot run there.
struct TraceApi {
    decltype(&StartTraceW) startTrace;
    decltype(&OpenTraceW) openTrace;
    decltype(&EnableTraceEx2) enableTrace;
    decltype(&ProcessTrace) processTrace;
    decltype(&ControlTraceW) controlTrace;
    decltype(&CloseTrace) closeTrace;
    decltype(&GetCurrentProcessId) currentProcessId;
    decltype(&GetTickCount64) tickCount64;
    // For stopping the sessions a crashed recorder left behind; without them
    // (null) nothing is looked for.
    decltype(&QueryAllTracesW) queryAllTraces = nullptr;
    bool (*processExists)(DWORD pid) = nullptr;
};

// Stops every "Zelk.Present.<pid>.<tick>" session whose recorder process no
// longer exists: real-time sessions outlive their process until the next
// reboot, and the system has only a few dozen of them. Never fails.
void stopStalePresentSessions(const TraceApi& api);

// The system's functions (advapi32 and kernel32).
const TraceApi& systemTraceApi();

// The properties block: the structure followed by room for the session name
// of up to 96 wide characters.
constexpr ULONG kTracePropertiesBytes = 312;
static_assert(sizeof(EVENT_TRACE_PROPERTIES) == 120);

}  // namespace zelk
