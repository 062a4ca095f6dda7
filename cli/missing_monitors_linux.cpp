#include <cstdlib>

#include "cli/capture_options.h"

namespace zelk::cli {

// X11 shows at least the whole screen once a server answers: no monitor at
// all means no server to ask.
std::wstring missingMonitorsReason() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        return L"переменная DISPLAY не задана, X-сервера нет";
    }
    return L"X-сервер, указанный в DISPLAY, не отвечает";
}

}  // namespace zelk::cli
