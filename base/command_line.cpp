#include "base/command_line.h"

namespace zelk {

namespace {

// Characters that never need quotes: options, stream specifiers, numbers.
bool isPlainCharacter(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
           c == L'-' || c == L'_' || c == L'.' || c == L':' || c == L'=' || c == L'+' ||
           c == L',' || c == L'?';
}

}  // namespace

std::wstring quoteArgument(const std::wstring& argument) {
    bool plain = !argument.empty();
    for (wchar_t c : argument) {
        plain = plain && isPlainCharacter(c);
    }
    if (plain) {
        return argument;
    }
    // Backslashes are literal unless they precede a double quote: then 2n of
    // them read back as n, and 2n + 1 as n followed by a literal quote. The
    // closing quote counts too, so trailing backslashes are doubled.
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            quoted.append(backslashes * 2 + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

std::wstring commandLine(const std::wstring& program, const std::vector<std::wstring>& arguments) {
    std::wstring line = L"\"" + program + L"\"";
    for (const std::wstring& argument : arguments) {
        line += L" " + quoteArgument(argument);
    }
    return line;
}

}  // namespace zelk
