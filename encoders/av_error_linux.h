#pragma once

#include <string>

namespace zelk {

// " (No space left on device)" for AVERROR(ENOSPC): FFmpeg's own text for an
// error code, the technical suffix of a message from the Linux writer (the
// counterpart of hresultSuffix on Windows).
std::wstring avErrorSuffix(int error);

// Raises message followed by avErrorSuffix(error) when error is negative.
void throwIfAvFailed(int error, const std::wstring& message);

}  // namespace zelk
