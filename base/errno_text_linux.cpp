#include "base/errno_text_linux.h"

#include <errno.h>
#include <string.h>

#include "base/text.h"

namespace zelk {

std::wstring errnoSuffix(int error) {
    const int saved = errno;
    char buffer[256] = {};
    // The GNU strerror_r: the text may be a static string rather than buffer,
    // and an unknown value still gets one ("Unknown error n").
    const char* text = strerror_r(error, buffer, sizeof buffer);
    std::wstring suffix = L" (" + fromUtf8(text) + L")";
    errno = saved;
    return suffix;
}

}  // namespace zelk
