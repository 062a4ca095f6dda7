#pragma once

#include <functional>
#include <string>
#include <vector>

#include "export/export_job.h"
#include "tests/support/fake_file_system.h"

namespace zelk::test {

// The smallest file the export accepts: larger than 224 bytes, with a
// "moov" whose one track indexes the "mdat".
std::string minimalMp4();

// What one encoder of the fake platform does when asked.
enum class FakeEncoder {
    Writes,         // writes a complete MP4 and succeeds
    Fails,          // writes a partial file and fails
    WritesNothing,  // succeeds without a file (exit code 0, no output)
    WritesEmpty,    // succeeds with an empty file
    WritesJunk,     // succeeds with 300 bytes that hold no MP4 boxes
    Throws,         // raises (an unexpected failure inside the encoder)
};

// The export's platform over an in-memory file system: every encoder call is
// logged ("nvenc", "transcode hardware", "transcode", "x264") with its request.
class FakeExportPlatform final : public ExportPlatform {
public:
    FakeFileSystem fileSystem;
    std::uint32_t pid = 4321;
    std::uint64_t tick = 987654;
    FakeEncoder nvenc = FakeEncoder::Fails;
    FakeEncoder mediaFoundation = FakeEncoder::Fails;
    FakeEncoder x264 = FakeEncoder::Fails;
    std::vector<std::string> calls;
    std::vector<EncodeRequest> requests;
    // Whether the output file existed when each encoder was started.
    std::vector<bool> outputExistedAtStart;
    std::function<void()> duringEncoder;  // runs inside each encoder call

    FileSystem& files() override { return fileSystem; }
    std::uint32_t processId() override { return pid; }
    std::uint64_t tickCount() override { return tick; }
    bool runFfmpegExport(const std::wstring& ffmpeg, const EncodeRequest& request, bool useNvenc,
                         ExportControl& control) override;
    bool transcode(const EncodeRequest& request, bool hardware, ExportControl& control) override;

private:
    bool act(FakeEncoder behaviour, const EncodeRequest& request);
};

}  // namespace zelk::test
