/*
 * Answers the self-test's questions on Linux: fixed names and "absent" lines for what only Windows
 * has, a real probe of the temporary folder, and a search of PATH for ffmpeg. The folder probe
 * gathers two views of the same folder, the number statfs reports and the type from the mount
 * table, and passes both to the check that can refuse it.
 */
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "base/text.h"
#include "cli/selftest.h"
#include "replay/segment_file_linux.h"

namespace zelk::cli {

namespace {

// Reads to the end of the stream rather than asking for a size first, since files under /proc
// report a size of zero. A file that does not open gives an empty string.
std::string readWholeFile(const char* path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::vector<SelftestLine> duplicationLines(const std::vector<MonitorInfo>&) {
    return {absentLine(L"дублирование", L"только в Windows; здесь экран копирует X11")};
}

std::wstring screenCopyName() {
    return L"X11";
}

std::wstring jpegEncoderName() {
    return L"libjpeg-turbo (TurboJPEG)";
}

SelftestLine presentTraceLine() {
    return absentLine(L"трассировка кадров", L"только в Windows (ETW); в Linux не считается");
}

SelftestLine displayAffinityLine() {
    return absentLine(L"исключение из захвата",
                      L"только в Windows; у X11 такого свойства окна нет");
}

std::wstring cryptoProviderName() {
    return L"OpenSSL";
}

std::wstring temporaryFolder() {
    return fromUtf8(segmentFolder());
}

SelftestLine tempFolderLine() {
    const std::string folder = segmentFolder();
    const std::wstring name = L"временная папка";
    struct statfs info {};
    if (::statfs(folder.c_str(), &info) != 0) {
        return failedLine(name, L"statfs: errno " + std::to_wstring(errno), fromUtf8(folder));
    }
    // The type of f_type differs between architectures and may be signed. Keeping the low 32 bits
    // turns a sign-extended 0xFFFFFFFFFF534D42 into 0xFF534D42.
    const auto type = static_cast<unsigned long>(info.f_type) & 0xFFFFFFFFul;
    std::string mount;
    struct stat where {};
    if (::stat(folder.c_str(), &where) == 0) {
        mount = mountTypeOf(readWholeFile("/proc/self/mountinfo"), major(where.st_dev),
                            minor(where.st_dev));
    }
    // "fuse.sshfs" gives "sshfs"; any type without that prefix, or an unknown mount, gives an
    // empty subtype.
    const std::string subtype = mount.rfind("fuse.", 0) == 0 ? mount.substr(5) : std::string();
    const std::wstring facts =
        fromUtf8(folder) + L", файловая система " + (mount.empty() ? L"?" : fromUtf8(mount)) +
        L" (" + hexCode(static_cast<std::uint32_t>(type)) + L"), свободно " +
        gigabytes(static_cast<unsigned long long>(info.f_bavail) * info.f_bsize);
    if (isNetworkFileSystem(type, subtype)) {
        return failedLine(name, L"сетевая папка: буфер повтора её не примет", facts);
    }
    return okLine(name, facts);
}

std::vector<SelftestLine> settingsLines() {
    return {absentLine(L"настройки", L"реестр и файл клавиш есть только в Windows")};
}

std::wstring findFfmpegOnPath() {
    const char* path = std::getenv("PATH");
    if (path == nullptr) {
        return {};
    }
    std::stringstream folders(path);
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // An empty entry in PATH means the current folder, so "/usr/bin::/bin" tries "./ffmpeg"
        // second.
        const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/ffmpeg";
        struct stat info {};
        // X_OK also succeeds on a folder that may be searched, so the regular-file test has to
        // come with it.
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return fromUtf8(candidate);
        }
    }
    return {};
}

}  // namespace zelk::cli
