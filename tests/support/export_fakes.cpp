/*
 * Stands in for the encoders of an export. Both entry points log which encoder was asked for, then
 * pass its scripted behaviour to act(), which records the request and leaves the matching file in
 * the in-memory file system. Hardware and software transcoding share one script, while the two
 * FFmpeg variants have one each.
 */
#include "tests/support/export_fakes.h"

#include <cstdint>
#include <stdexcept>

#include "tests/support/mp4_fixture.h"

namespace zelk::test {

std::string minimalMp4() {
    return Mp4Fixture{}.file();
}

bool FakeExportPlatform::runFfmpegExport(const std::wstring& ffmpeg, const EncodeRequest& request,
                                         bool useNvenc, ExportControl& control) {
    calls.push_back(useNvenc ? "nvenc" : "x264");
    return act(useNvenc ? nvenc : x264, request);
}

bool FakeExportPlatform::transcode(const EncodeRequest& request, bool hardware,
                                   ExportControl& control) {
    calls.push_back(hardware ? "transcode hardware" : "transcode");
    const bool done = act(mediaFoundation, request);
    if (!done) {
        // Only a false result gets here: a scripted throw leaves act() early, so its partial file
        // stays. A failed FFmpeg export keeps its partial file too.
        fileSystem.deleteFile(request.output);  // the transcoder's own rule
    }
    return done;
}

bool FakeExportPlatform::act(FakeEncoder behaviour, const EncodeRequest& request) {
    requests.push_back(request);
    // Must be read before the hook and the switch below, which can both change the entry.
    outputExistedAtStart.push_back(fileSystem.exists(request.output));
    if (duringEncoder) {
        // The behaviour was passed by value, so a hook that changes the script affects only later
        // calls.
        duringEncoder();
    }
    switch (behaviour) {
        case FakeEncoder::Writes:
            fileSystem.entries[request.output] = {FakeFileSystem::Kind::File, minimalMp4()};
            return true;
        case FakeEncoder::Fails:
            fileSystem.entries[request.output] = {FakeFileSystem::Kind::File, "partial"};
            return false;
        case FakeEncoder::WritesNothing:
            return true;
        case FakeEncoder::WritesEmpty:
            fileSystem.entries[request.output] = {FakeFileSystem::Kind::File, {}};
            return true;
        case FakeEncoder::WritesJunk:
            // 300 bytes pass the 224-byte size limit, which leaves the missing boxes as the reason
            // to refuse the file.
            fileSystem.entries[request.output] = {FakeFileSystem::Kind::File,
                                                  std::string(300, 'x')};
            return true;
        case FakeEncoder::Throws:
            fileSystem.entries[request.output] = {FakeFileSystem::Kind::File, "partial"};
            throw std::runtime_error("encoder");
    }
    return false;
}

}  // namespace zelk::test
