#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/selftest.h"
#include "encoders/jpeg_encoder.h"
#include "encoders/mp4_writer.h"
#include "engine/capture/monitors.h"
#include "engine/capture/screen_capture.h"
#include "engine/sound/audio_source.h"
#include "export/export_job.h"
#include "replay/sealer.h"
#include "updates/fetcher.h"
#include "updates/manifest.h"
#include "updates/public_key.h"

namespace zelk::cli {

// The file name of zelk-cli's platform module, which lies beside the program.
constexpr const char* kPlatformModuleFile = "libzelk-platform.so";

// The functions of the platform code that zelk-cli reaches through its
// module: the factories and entry points the engine, the export, the update
// check and the self-test call, each with the contract of its declaration.
struct PlatformFunctions {
    // Of the build that made the module: a module of another build is refused.
    std::size_t size;
    const char* version;

    std::vector<MonitorInfo> (*listMonitors)();
    std::unique_ptr<ScreenCapture> (*createScreenCapture)(const Rect& source, OutputSize size,
                                                          bool compatible);
    std::unique_ptr<AudioSource> (*openSource)(bool loopback);
    void (*encodeJpeg)(const FrameBuffer& frame, std::int32_t quality, const JpegBytesUse& use);
    std::unique_ptr<Mp4Writer> (*createMp4Writer)();
    std::unique_ptr<Sealer> (*makeSealer)();
    std::unique_ptr<Sealer> (*makeSealerForKey)(const std::array<std::uint8_t, kKeyBytes>& key);
    bool (*transcodeWithLibav)(const EncodeRequest& request, ExportControl& control);
    std::int64_t (*mediaDurationTicks)(const std::wstring& path);
    std::unique_ptr<updates::Fetcher> (*makeServerFetcher)(const updates::ServerAddress& server);
    bool (*sha256)(const void* data, std::size_t size, updates::Digest& out);
    bool (*verifySignature)(const updates::PublicKeyBlob& key, const updates::Digest& hash,
                            const updates::Signature& signature);
    SelftestLine (*cursorLine)();
    std::uint32_t (*probeSha256)(const std::uint8_t* bytes, std::size_t size, std::uint8_t* digest);
    std::uint32_t (*verifyRsaSha256)(const std::vector<std::uint8_t>& modulus,
                                     const std::vector<std::uint8_t>& exponent,
                                     const std::vector<std::uint8_t>& message,
                                     const std::vector<std::uint8_t>& signature);
};

// The name under which the module exports its table.
constexpr const char* kPlatformEntryName = "zelkPlatformFunctions";
using PlatformEntry = const PlatformFunctions* (*)();

}  // namespace zelk::cli
