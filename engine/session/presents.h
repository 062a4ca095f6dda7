#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace zelk {

// A GUID in its usual four-part form, so that portable code can name the
// event provider without the platform headers.
struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::uint8_t data4[8] = {};

    friend bool operator==(const Guid&, const Guid&) = default;
};

// Microsoft-Windows-DXGI, {CA11C036-0102-4A2D-A6AD-F03CFED5D3C9}.
inline constexpr Guid kDxgiProvider{
    0xCA11C036, 0x0102, 0x4A2D, {0xA6, 0xAD, 0xF0, 0x3C, 0xFE, 0xD5, 0xD3, 0xC9}};

// The DXGI provider's Present start and multi-plane-overlay present start.
inline constexpr std::uint16_t kPresentStartEvent = 42;
inline constexpr std::uint16_t kMultiPlanePresentStartEvent = 55;

// What the counter needs of one trace event.
struct PresentEvent {
    std::uint32_t processId = 0;
    Guid provider;
    std::uint16_t eventId = 0;
};

// True for a present of process pid: a DXGI Present start or multi-plane
// overlay present start raised by that process.
bool isPresentOf(const PresentEvent& event, std::uint32_t pid);

// "Zelk.Present.<recorder pid>.<tick count>": unique per recording, since the
// tick count in milliseconds never repeats within one recorder process.
std::wstring presentSessionName(std::uint32_t recorderPid, std::uint64_t tickCount);

// The recorder's process id of such a name; false for any other name.
bool parsePresentSessionName(const std::wstring& name, std::uint32_t& recorderPid);

// The platform's event-trace calls; the Windows definition lives in
// engine/presents_trace_win32.h so that tests can pass a fake.
struct TraceApi;

// Counts how often one game process presents frames, from a private real-time
// event trace with the DXGI provider, on a trace thread of its own. Silent on
// every failure: the counter then simply stays 0. On Linux it never counts.
class Presents {
public:
    Presents();
    explicit Presents(const TraceApi& api);
    Presents(const Presents&) = delete;
    Presents& operator=(const Presents&) = delete;
    ~Presents();

    // Starts counting the presents of pid; nothing for pid 0. Never raises;
    // whatever a failed step obtained is released by stop.
    void start(std::uint32_t pid);

    // Stops the trace session, closes the trace and joins the thread. Safe to
    // call more than once, and without start.
    void stop();

    // The presents since the last call (the counter is exchanged with 0).
    std::uint32_t takeCount() { return count.exchange(0); }

    // Called on the trace thread for every event.
    void onEvent(const PresentEvent& event);

    std::uint32_t pid = 0;
    std::wstring name;
    std::atomic<std::uint32_t> count{0};

private:
    // The platform's session and trace handles and the trace thread.
    struct Trace;
    const TraceApi& api_;
    std::unique_ptr<Trace> trace_;
};

}  // namespace zelk
