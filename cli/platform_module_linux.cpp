#include "cli/platform_module_linux.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <cstring>

#include "base/failure.h"
#include "base/text.h"
#include "cli/cli.h"
#include "export/transcode_libav_linux.h"
#include "updates/crypto.h"
#include "zelk_version.h"

namespace zelk::cli {

namespace {

struct OpenedModule {
    const PlatformFunctions* functions = nullptr;
    std::wstring failure;  // why there are none
};

// The folder of the running program: the module lies beside it.
std::string programFolder() {
    std::string program;
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    if (length > 0 && static_cast<std::size_t>(length) < sizeof path) {
        program.assign(path, static_cast<std::size_t>(length));
    } else if (const auto* name = reinterpret_cast<const char*>(::getauxval(AT_EXECFN))) {
        program = name;  // without /proc: the path the program was started by
    }
    const std::size_t slash = program.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : program.substr(0, slash);
}

OpenedModule openModule() {
    const std::string path = programFolder() + "/" + kPlatformModuleFile;
    const std::wstring shown = L"«" + fromNativeBytes(path) + L"»";
    // Opened once and never closed: the objects it makes live until the end.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // The loader's reason, without the path it starts with.
        const char* error = ::dlerror();
        std::string reason = error ? error : "unknown error";
        if (reason.rfind(path + ": ", 0) == 0) {
            reason.erase(0, path.size() + 2);
        }
        return {nullptr, L"Не удалось загрузить модуль платформы " + shown + L": " +
                             fromNativeBytes(reason) +
                             L". Без него запись, повтор, экспорт, обновление и самопроверка "
                             L"недоступны; он должен лежать рядом с zelk-cli."};
    }
    const auto entry = reinterpret_cast<PlatformEntry>(::dlsym(handle, kPlatformEntryName));
    const PlatformFunctions* functions = entry ? entry() : nullptr;
    if (functions == nullptr || functions->size != sizeof(PlatformFunctions) ||
        std::strcmp(functions->version, ZELK_VERSION_TEXT) != 0) {
        return {nullptr, L"Модуль платформы " + shown +
                             L" не подходит к этой программе: он из другой сборки zelk-cli. "
                             L"Установите их вместе."};
    }
    return {functions, {}};
}

const OpenedModule& platformModule() {
    static const OpenedModule opened = openModule();
    return opened;
}

// The module's functions; raises the reason when it cannot be opened.
const PlatformFunctions& platform() {
    const OpenedModule& opened = platformModule();
    if (opened.functions == nullptr) {
        fail(opened.failure);
    }
    return *opened.functions;
}

}  // namespace

std::wstring preparePlatform() {
    return platformModule().failure;
}

SelftestLine cursorLine() {
    return platform().cursorLine();
}

std::uint32_t sha256(const std::uint8_t* bytes, std::size_t size, std::uint8_t* digest) {
    return platform().probeSha256(bytes, size, digest);
}

std::uint32_t verifyRsaSha256(const std::vector<std::uint8_t>& modulus,
                              const std::vector<std::uint8_t>& exponent,
                              const std::vector<std::uint8_t>& message,
                              const std::vector<std::uint8_t>& signature) {
    return platform().verifyRsaSha256(modulus, exponent, message, signature);
}

}  // namespace zelk::cli

// The program's side of the platform's entry points: each one opens the
// module at its first call and passes on. The commands that need the module
// open it first (preparePlatform), so that a missing module is one clear
// message instead of a failure in the middle of a recording.
namespace zelk {

std::vector<MonitorInfo> listMonitors() {
    return cli::platform().listMonitors();
}

std::unique_ptr<ScreenCapture> createScreenCapture(const Rect& source, OutputSize size,
                                                   bool compatible) {
    return cli::platform().createScreenCapture(source, size, compatible);
}

std::unique_ptr<AudioSource> openSource(bool loopback) {
    return cli::platform().openSource(loopback);
}

void encodeJpeg(const FrameBuffer& frame, std::int32_t quality, const JpegBytesUse& use) {
    cli::platform().encodeJpeg(frame, quality, use);
}

std::unique_ptr<Mp4Writer> createMp4Writer() {
    return cli::platform().createMp4Writer();
}

std::unique_ptr<Sealer> makeSealer() {
    return cli::platform().makeSealer();
}

std::unique_ptr<Sealer> makeSealerForKey(const std::array<std::uint8_t, kKeyBytes>& key) {
    return cli::platform().makeSealerForKey(key);
}

bool transcodeWithLibav(const EncodeRequest& request, ExportControl& control) {
    return cli::platform().transcodeWithLibav(request, control);
}

std::int64_t mediaDurationTicks(const std::wstring& path) {
    return cli::platform().mediaDurationTicks(path);
}

}  // namespace zelk

namespace updates {

std::unique_ptr<Fetcher> makeServerFetcher(const ServerAddress& server) {
    return zelk::cli::platform().makeServerFetcher(server);
}

bool sha256(const void* data, std::size_t size, Digest& out) {
    return zelk::cli::platform().sha256(data, size, out);
}

bool verifySignature(const PublicKeyBlob& key, const Digest& hash, const Signature& signature) {
    return zelk::cli::platform().verifySignature(key, hash, signature);
}

}  // namespace updates
