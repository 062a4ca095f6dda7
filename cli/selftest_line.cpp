/*
 * Builds the report lines for the three outcomes and joins a line into text, such as "RSA: сбой:
 * причина — факты".
 */
#include "cli/selftest.h"

#include <utility>

namespace zelk::cli {

SelftestLine okLine(std::wstring name, std::wstring facts) {
    return {std::move(name), kSelftestOk, std::move(facts)};
}

SelftestLine failedLine(std::wstring name, std::wstring what, std::wstring facts) {
    return {std::move(name), L"сбой: " + what, std::move(facts)};
}

SelftestLine absentLine(std::wstring name, std::wstring facts) {
    return {std::move(name), L"нет", std::move(facts)};
}

std::wstring formatSelftestLine(const SelftestLine& line) {
    std::wstring text = line.name + L": " + line.outcome;
    // Without facts the dash is left out too, so the line ends with the outcome.
    if (!line.facts.empty()) {
        text += L" — " + line.facts;
    }
    return text;
}

}  // namespace zelk::cli
