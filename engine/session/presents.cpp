/*
 * Filters trace events down to the presents of one process and counts them. It also holds both
 * directions of the session name format: presentSessionName writes the recorder's process id into
 * a name and parsePresentSessionName reads it back. The two must change together.
 */
#include "engine/session/presents.h"

#include <cwchar>

namespace zelk {

bool isPresentOf(const PresentEvent& event, std::uint32_t pid) {
    if (pid == 0 || event.processId != pid || !(event.provider == kDxgiProvider)) {
        return false;
    }
    return event.eventId == kPresentStartEvent || event.eventId == kMultiPlanePresentStartEvent;
}

std::wstring presentSessionName(std::uint32_t recorderPid, std::uint64_t tickCount) {
    wchar_t buffer[96];
    std::swprintf(buffer, 96, L"Zelk.Present.%lu.%llu", static_cast<unsigned long>(recorderPid),
                  static_cast<unsigned long long>(tickCount));
    return buffer;
}

namespace {

// Reads 1 to maxDigits decimal digits at text[at…] and moves at past them.
bool readNumber(const std::wstring& text, std::size_t& at, std::size_t maxDigits,
                std::uint64_t& value) {
    const std::size_t first = at;
    value = 0;
    while (at < text.size() && text[at] >= L'0' && text[at] <= L'9') {
        // Checked before the digit is taken, so with maxDigits 10 an eleventh digit rejects the
        // number instead of being left for the caller.
        if (at - first == maxDigits) {
            return false;
        }
        value = value * 10 + static_cast<std::uint64_t>(text[at] - L'0');
        ++at;
    }
    return at > first;
}

}  // namespace

bool parsePresentSessionName(const std::wstring& name, std::uint32_t& recorderPid) {
    static const std::wstring prefix = L"Zelk.Present.";
    if (name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    std::size_t at = prefix.size();
    std::uint64_t pid = 0;
    std::uint64_t tick = 0;
    // Ten digits can exceed 32 bits, hence the range test: 4294967295 passes and 4294967296 fails.
    if (!readNumber(name, at, 10, pid) || pid > 0xFFFFFFFFu || at >= name.size() ||
        name[at] != L'.') {
        return false;
    }
    ++at;
    // The tick only has to be well formed and end the name; its value is not used.
    if (!readNumber(name, at, 20, tick) || at != name.size()) {
        return false;
    }
    recorderPid = static_cast<std::uint32_t>(pid);
    return true;
}

void Presents::onEvent(const PresentEvent& event) {
    if (isPresentOf(event, pid)) {
        count.fetch_add(1, std::memory_order_relaxed);
    }
}

}  // namespace zelk
