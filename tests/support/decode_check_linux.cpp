/*
 * Passes quietly without the ffmpeg tools; otherwise an unclean decode is a non-fatal failure that
 * prints its errors.
 */
#include <gtest/gtest.h>

#include "tests/support/decode_check.h"
#include "tests/support/ffprobe_linux.h"

namespace zelk::test {

void expectDecodesCleanly(const std::wstring& path) {
    if (!ffmpegToolsAvailable()) {
        return;
    }
    const DecodeResult decoded = decodeFile(path);
    EXPECT_TRUE(decoded.clean()) << decoded.errors;
}

}  // namespace zelk::test
