/*
 * Turns facts gathered about top-level windows into entries for the game menu. Each window passes
 * through one filter that either drops it or yields its handle, process id and cleaned label; the
 * list keeps the input order. A titled window needs no further proof, while an untitled one must
 * have an engine class and a minimum size.
 */
#include "input/game_menu_labels.h"

#include "input/game_window_rules.h"

namespace zelk {

namespace {

constexpr std::size_t kLongestLabel = 65;

}  // namespace

std::wstring cleanMenuLabel(std::wstring_view label) {
    std::wstring cleaned;
    for (std::size_t i = 0; i < label.size(); ++i) {
        const wchar_t c = label[i];
        if (c == L'&') {
            // Both halves stay together: a lone "&" at the cut would underline the "…".
            cleaned += L"&&";
        } else {
            cleaned += c < 32 ? L' ' : c;
        }
        // The length counts doubled ampersands and is tested after each append. A plain
        // 66-character label ends here whole, while one of 67 keeps 66 characters and gains "…".
        if (cleaned.size() > kLongestLabel) {
            if (i + 1 < label.size()) {
                cleaned += L'…';
            }
            break;
        }
    }
    return cleaned;
}

std::wstring untitledGameLabel(std::wstring_view className, std::uint32_t pid) {
    return L"Игра без названия · " + std::wstring(className) + L" · " + std::to_wstring(pid);
}

std::optional<GameMenuEntry> gameMenuEntry(const MenuWindowFacts& facts, std::uint32_t ownPid) {
    if (!facts.window || !facts.visible || facts.desktopOrShell || facts.toolWindow ||
        facts.pid == 0 || facts.pid == ownPid) {
        return std::nullopt;
    }
    if (!facts.title.empty()) {
        return GameMenuEntry{facts.window, facts.pid, cleanMenuLabel(facts.title)};
    }
    // The size limits apply to untitled windows alone: an engine window of 159 × 600 is left out,
    // one of 160 × 120 is offered.
    if (!isGameEngineClass(facts.className) || facts.clientWidth < 160 ||
        facts.clientHeight < 120) {
        return std::nullopt;
    }
    return GameMenuEntry{facts.window, facts.pid,
                         cleanMenuLabel(untitledGameLabel(facts.className, facts.pid))};
}

std::vector<GameMenuEntry> gameMenuEntries(const std::vector<MenuWindowFacts>& windows,
                                           std::uint32_t ownPid) {
    std::vector<GameMenuEntry> entries;
    for (const MenuWindowFacts& facts : windows) {
        if (auto entry = gameMenuEntry(facts, ownPid)) {
            entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

}  // namespace zelk
