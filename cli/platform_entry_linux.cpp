/*
 * Offers the platform code to zelk-cli as one table of function pointers, fetched through a single
 * exported function.
 */
#include "cli/platform_module_linux.h"
#include "export/transcode_libav_linux.h"
#include "updates/crypto.h"
#include "zelk_version.h"

namespace {

using JpegEncode = void (*)(const zelk::FrameBuffer&, std::int32_t, const zelk::JpegBytesUse&);

// Filled by position, so the order has to match the fields of PlatformFunctions. openModule
// compares the size and version and refuses the table if either differs.
const zelk::cli::PlatformFunctions kFunctions = {
    sizeof(zelk::cli::PlatformFunctions),
    ZELK_VERSION_TEXT,
    zelk::listMonitors,
    zelk::createScreenCapture,
    zelk::openSource,
    static_cast<JpegEncode>(zelk::encodeJpeg),
    zelk::createMp4Writer,
    zelk::makeSealer,
    zelk::makeSealerForKey,
    zelk::transcodeWithLibav,
    zelk::mediaDurationTicks,
    updates::makeServerFetcher,
    updates::sha256,
    updates::verifySignature,
    zelk::cli::cursorLine,
    zelk::cli::sha256,
    zelk::cli::verifyRsaSha256,
};

}  // namespace

// What zelk-cli looks up after opening the module.
extern "C" __attribute__((visibility("default"))) const zelk::cli::PlatformFunctions*
zelkPlatformFunctions() {
    // The table is static, so the pointer stays valid while the module is loaded.
    return &kFunctions;
}
