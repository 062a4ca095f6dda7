/*
 * Finds or creates the folder for recordings on Linux. defaultRecordingsFolder tries the
 * XDG_VIDEOS_DIR variable, then user-dirs.dirs, then $HOME/Videos, and puts its own subfolder
 * there; ensureFolder takes a path from the caller. Both create missing levels through makeFolders
 * and report failure by their result, an empty string or false.
 */
#include <errno.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "base/text.h"
#include "cli/recordings_folder.h"

namespace zelk::cli {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The XDG_VIDEOS_DIR line of user-dirs.dirs, as xdg-user-dir reads it:
// XDG_VIDEOS_DIR="$HOME/Videos", where only a leading $HOME is expanded.
std::string videosFromUserDirs(const std::string& home) {
    std::string config = environment("XDG_CONFIG_HOME");
    if (config.empty()) {
        config = home + "/.config";
    }
    std::ifstream file(config + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_VIDEOS_DIR=";
    while (std::getline(file, line)) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) {
            continue;
        }
        std::string value = line.substr(start + key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        if (value.rfind("$HOME", 0) == 0) {
            value = home + value.substr(5);
        }
        // A relative or empty value is passed over and the search goes on with later lines.
        if (!value.empty() && value.front() == '/') {
            return value;
        }
    }
    return {};
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// mkdir -p: every missing folder on the way.
bool makeFolders(const std::string& path) {
    // Starting at 1 skips the root slash: "/a/b" gives "/a", then "/a/b", where slash is npos and
    // substr takes the whole path.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    // EEXIST is also what mkdir reports for a plain file, so the result needs this check.
    return isDirectory(path);
}

}  // namespace

std::wstring defaultRecordingsFolder() {
    const std::string home = environment("HOME");
    std::string videos = environment("XDG_VIDEOS_DIR");
    if (videos.empty() && !home.empty()) {
        videos = videosFromUserDirs(home);
    }
    // A videos folder set to the home folder itself means "not configured".
    if ((videos.empty() || videos == home || videos == home + "/") && !home.empty()) {
        videos = home + "/Videos";
    }
    // Without HOME there is no fallback, and a relative XDG_VIDEOS_DIR is refused rather than
    // taken from the current folder.
    if (videos.empty() || videos.front() != '/') {
        return {};
    }
    while (videos.size() > 1 && videos.back() == '/') {
        videos.pop_back();
    }
    const std::string folder = videos + "/Зелк";
    return makeFolders(folder) ? fromNativeBytes(folder) : std::wstring();
}

bool ensureFolder(const std::wstring& folder) {
    std::string path = toUtf8(folder);
    if (isDirectory(path)) {
        return true;
    }
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    // An empty name ends here as false; a relative one is created from the current folder.
    return !path.empty() && makeFolders(path);
}

}  // namespace zelk::cli
