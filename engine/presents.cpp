/*
 * Picks out the trace events that are presents of the watched process, counts them, and names the
 * trace session.
 */
#include "engine/presents.h"

#include <cwchar>

namespace zelk {

bool isPresentOf(const PresentEvent& event, std::uint32_t pid) {
    if (pid == 0 || event.processId != pid || !(event.provider == kDxgiProvider)) {
        return false;
    }
    return event.eventId == kPresentStartEvent || event.eventId == kMultiPlanePresentStartEvent;
}

std::wstring presentSessionName(std::uint32_t recorderPid, std::uint64_t tickCount) {
    // The longest name is 13 + 10 + 1 + 20 = 44 characters, so it fits with its terminator.
    wchar_t buffer[96];
    std::swprintf(buffer, 96, L"Zelk.Present.%lu.%llu", static_cast<unsigned long>(recorderPid),
                  static_cast<unsigned long long>(tickCount));
    return buffer;
}

void Presents::onEvent(const PresentEvent& event) {
    if (isPresentOf(event, pid)) {
        count.fetch_add(1, std::memory_order_relaxed);
    }
}

}  // namespace zelk
