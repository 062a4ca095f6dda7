#pragma once

#include <string>

namespace zelk::test {

// A full decode of the file with Debian's ffmpeg must pass without a message
// (on Linux, where ffmpeg is installed; under Wine the Linux side of the
// end-to-end tests decodes the Windows build's files instead).
void expectDecodesCleanly(const std::wstring& path);

}  // namespace zelk::test
