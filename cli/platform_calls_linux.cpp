#include "cli/platform_module_linux.h"
#include "export/transcode_libav_linux.h"

// The portable names of the platform's entry points, each passed on to the
// platform's table. In zelk-cli the first call opens the module; the commands
// that need it open it first (preparePlatform), so that a missing module is
// one clear message instead of a failure in the middle of a recording.
namespace zelk {

std::vector<MonitorInfo> listMonitors() {
    return cli::platformFunctions().listMonitors();
}

std::unique_ptr<ScreenCapture> createScreenCapture(const Rect& source, OutputSize size,
                                                   bool compatible) {
    return cli::platformFunctions().createScreenCapture(source, size, compatible);
}

std::unique_ptr<AudioSource> openSource(bool loopback) {
    return cli::platformFunctions().openSource(loopback);
}

void encodeJpeg(const FrameBuffer& frame, std::int32_t quality, const JpegBytesUse& use) {
    cli::platformFunctions().encodeJpeg(frame, quality, use);
}

std::unique_ptr<Mp4Writer> createMp4Writer() {
    return cli::platformFunctions().createMp4Writer();
}

std::unique_ptr<Sealer> makeSealer() {
    return cli::platformFunctions().makeSealer();
}

std::unique_ptr<Sealer> makeSealerForKey(const std::array<std::uint8_t, kKeyBytes>& key) {
    return cli::platformFunctions().makeSealerForKey(key);
}

bool transcodeWithLibav(const EncodeRequest& request, ExportControl& control) {
    return cli::platformFunctions().transcodeWithLibav(request, control);
}

std::int64_t mediaDurationTicks(const std::wstring& path) {
    return cli::platformFunctions().mediaDurationTicks(path);
}

}  // namespace zelk

namespace zelk::cli {

SelftestLine cursorLine() {
    return platformFunctions().cursorLine();
}

}  // namespace zelk::cli

namespace updates {

std::unique_ptr<Fetcher> makeServerFetcher(const ServerAddress& server) {
    return zelk::cli::platformFunctions().makeServerFetcher(server);
}

std::uint32_t sha256Status(const void* data, std::size_t size, Digest& out) {
    return zelk::cli::platformFunctions().sha256Status(data, size, out);
}

std::uint32_t signatureStatus(const PublicKeyBlob& key, const Digest& hash,
                              const Signature& signature) {
    return zelk::cli::platformFunctions().signatureStatus(key, hash, signature);
}

}  // namespace updates
