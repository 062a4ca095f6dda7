#pragma once

#include <functional>
#include <string>

namespace zelk {

// Shortens one line of text until `fits` takes it, putting "…" where text
// was dropped. Plain text loses its end. A path (pathEllipsis) keeps its
// beginning and its last name ("D:\Очень длин…\Записи экрана Зелк") and loses
// the middle; when not even the last name fits after "…", as much of the
// name's end as fits stays. A path without any separator loses its middle.
// The text itself when it fits; "…" when nothing else does.
std::wstring shortenText(const std::wstring& text, bool pathEllipsis,
                         const std::function<bool(const std::wstring&)>& fits);

}  // namespace zelk
