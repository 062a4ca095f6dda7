#pragma once

#include <string>
#include <string_view>

namespace zelk::cli {

// A name as a terminal may show it: unchanged when it holds no control
// character, else the whole name in the shell's $'…' quotes, the way ls shows
// such names: \n, \t, \r, \\, \' and the other controls as \ooo or \uXXXX
// (Unicode line separators and direction overrides), so that no escape
// sequence reaches the terminal and one name stays one line. The shell reads
// the quoted form back as the name. Bytes that are not UTF-8 stay as they are
// (the path must reach scripts byte for byte), unless the name is quoted for
// a control character: then they are \ooo too.
std::wstring quotedForTerminal(std::wstring_view name);

// Whether quotedForTerminal changes the name.
bool needsTerminalQuotes(std::wstring_view name);

}  // namespace zelk::cli
