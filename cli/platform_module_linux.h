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
#include "updates/crypto.h"
#include "updates/fetcher.h"
#include "updates/manifest.h"
#include "updates/public_key.h"

namespace zelk::cli {

// The file name of zelk-cli's platform module, which lies beside the program.
constexpr const char* kPlatformModuleFile = "libzelk-platform.so";

// The functions of the Linux platform code, in one table: the only way in.
// The portable names (listMonitors, createMp4Writer, updates::sha256Status,
// …) are defined once, in platform_calls_linux.cpp, and pass each call on to
// the table's entry, with the contract of their declaration. zelk-cli finds
// the table in its platform module, the tests and benchmarks link it in.
struct PlatformFunctions {
    // Of the build that made the table: a module of another build is refused.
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
    std::uint32_t (*sha256Status)(const void* data, std::size_t size, updates::Digest& out);
    std::uint32_t (*signatureStatus)(const updates::PublicKeyBlob& key, const updates::Digest& hash,
                                     const updates::Signature& signature);
    SelftestLine (*cursorLine)();
};

// The platform's table; raises why it cannot be had (zelk-cli: the module is
// missing or of another build).
const PlatformFunctions& platformFunctions();

// The name under which the module exports its table.
constexpr const char* kPlatformEntryName = "zelkPlatformFunctions";
using PlatformEntry = const PlatformFunctions* (*)();

}  // namespace zelk::cli

// The table, as the platform code defines it (platform_entry_linux.cpp).
extern "C" const zelk::cli::PlatformFunctions* zelkPlatformFunctions();
