#include "encoders/av_error_linux.h"

extern "C" {
#include <libavutil/error.h>
}

#include "base/failure.h"
#include "base/text.h"

namespace zelk {

std::wstring avErrorSuffix(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // A code without a description still gets one ("Error number -n occurred").
    av_strerror(error, text, sizeof text);
    return L" (" + fromUtf8(text) + L")";
}

void throwIfAvFailed(int error, const std::wstring& message) {
    if (error >= 0) {
        return;
    }
    fail(message + avErrorSuffix(error));
}

}  // namespace zelk
