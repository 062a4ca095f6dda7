#pragma once

#include <cstdint>
#include <string>

#include "encoders/avi_writer.h"
#include "tests/support/temp_folder.h"

namespace zelk::test {

// The bytes of a finished one-frame AVI as the recorder writes it.
inline std::string finishedAvi(const TempFolder& folder) {
    const std::wstring path = folder.file(L"written.avi");
    AviWriter writer;
    writer.open(path, 64, 48, 15, false);
    const std::string jpeg(301, '\x55');
    writer.writeChunk("00dc", jpeg.data(), static_cast<std::uint32_t>(jpeg.size()));
    writer.videoFrames += 1;
    writer.finish();
    return readFile(path);
}

}  // namespace zelk::test
