#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelk::test {

// A short recording of our own, made with the program's own writers: MJPEG
// AVI with PCM (AviWriter and the JPEG frames) or H.264/AAC MP4 (the MP4
// writer; not under Wine, which cannot write MP4). The picture is a moving bar over a fine random
// texture, so that the encoders have detail to spend their bit rate on.
struct TestRecording {
    bool mp4 = false;
    bool sound = true;
    std::int32_t width = 320;
    std::int32_t height = 240;
    std::int32_t fps = 15;
    std::int32_t seconds = 4;
};

void writeTestRecording(const std::wstring& path, const TestRecording& recording);

// The offsets of the first top-level "moov" and "mdat" boxes, −1 when missing.
struct BoxOrder {
    std::int64_t moov = -1;
    std::int64_t mdat = -1;
};
BoxOrder topLevelBoxes(const std::wstring& path);

// The names of the entries of a folder, sorted.
std::vector<std::wstring> filesInFolder(const std::wstring& folder);

}  // namespace zelk::test
