/*
 * Gathers the X11, PulseAudio, libav, OpenSSL and curl implementations into one constant table and
 * hands out its address through a single C function.
 */
#include "cli/platform_module_linux.h"
#include "cli/selftest_cursor_linux.h"
#include "encoders/jpeg_encoder_linux.h"
#include "encoders/mp4_writer_ffmpeg_linux.h"
#include "engine/capture/capture_x11_linux.h"
#include "engine/capture/monitors_x11_linux.h"
#include "engine/sound/audio_source_pulse_linux.h"
#include "export/transcode_libav_linux.h"
#include "replay/sealer_linux.h"
#include "updates/crypto_linux.h"
#include "updates/fetcher_curl_linux.h"
#include "zelk_version.h"

namespace {

// Filled by position, so the entries must follow the field order of PlatformFunctions. The size
// and version come first and let the opener recognise its own build.
const zelk::cli::PlatformFunctions kFunctions = {
    sizeof(zelk::cli::PlatformFunctions),
    ZELK_VERSION_TEXT,
    zelk::listX11Monitors,
    zelk::createX11ScreenCapture,
    zelk::openPulseSource,
    zelk::encodeTurboJpeg,
    zelk::createLibavMp4Writer,
    zelk::makeOpenSslSealer,
    zelk::makeOpenSslSealerForKey,
    zelk::transcodeOnLibav,
    zelk::mediaDurationOnLibav,
    updates::makeCurlFetcher,
    updates::openSslSha256Status,
    updates::openSslSignatureStatus,
    zelk::cli::x11CursorLine,
};

}  // namespace

// What zelk-cli looks up after opening the module.
extern "C" __attribute__((visibility("default"))) const zelk::cli::PlatformFunctions*
zelkPlatformFunctions() {
    // The table has static storage: the pointer holds while the module stays loaded, and the
    // caller must not free it.
    return &kFunctions;
}
