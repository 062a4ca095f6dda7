/*
 * Finds the platform module in the program's own folder, opens it on first use and checks that it
 * belongs to the same build. The outcome, good or bad, is kept for the rest of the run.
 * preparePlatform reports a failure as text, while platformFunctions raises it.
 */
#include "cli/platform_module_linux.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <cstring>

#include "base/failure.h"
#include "base/text.h"
#include "cli/cli.h"
#include "zelk_version.h"

namespace zelk::cli {

namespace {

// Either functions is set and failure is empty, or functions is null and failure holds the
// message; preparePlatform relies on this.
struct OpenedModule {
    const PlatformFunctions* functions = nullptr;
    std::wstring failure;  // why there are none
};

// The folder of the running program: the module lies beside it.
std::string programFolder() {
    std::string program;
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    // readlink cuts a long path silently and adds no terminator, so a result that fills the buffer
    // is not trusted.
    if (length > 0 && static_cast<std::size_t>(length) < sizeof path) {
        program.assign(path, static_cast<std::size_t>(length));
    } else if (const auto* name = reinterpret_cast<const char*>(::getauxval(AT_EXECFN))) {
        program = name;  // without /proc: the path the program was started by
    }
    const std::size_t slash = program.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    // "/opt/zelk/zelk-cli" gives "/opt/zelk"; a program directly under the root keeps "/" instead
    // of an empty folder.
    return slash == 0 ? "/" : program.substr(0, slash);
}

OpenedModule openModule() {
    const std::string path = programFolder() + "/" + kPlatformModuleFile;
    const std::wstring shown = L"«" + fromNativeBytes(path) + L"»";
    // Opened once and never closed: the objects it makes live until the end.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW resolves the module's functions while loading, so a missing one ends up here and
    // not in the middle of a command.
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
    // The size is compared before the version is read, because a table of another layout may not
    // hold the version pointer where this build expects it.
    if (functions == nullptr || functions->size != sizeof(PlatformFunctions) ||
        std::strcmp(functions->version, ZELK_VERSION_TEXT) != 0) {
        return {nullptr, L"Модуль платформы " + shown +
                             L" не подходит к этой программе: он из другой сборки zelk-cli. "
                             L"Установите их вместе."};
    }
    return {functions, {}};
}

const OpenedModule& platformModule() {
    // Initialised once, even with several threads calling; a failed opening is not tried again.
    static const OpenedModule opened = openModule();
    return opened;
}

}  // namespace

std::wstring preparePlatform() {
    return platformModule().failure;
}

const PlatformFunctions& platformFunctions() {
    const OpenedModule& opened = platformModule();
    if (opened.functions == nullptr) {
        // Raises the message, so the dereference below never meets a null table.
        fail(opened.failure);
    }
    return *opened.functions;
}

}  // namespace zelk::cli
