// Stands in for ffmpeg in the encoder-process tests. It insists on the
// options every launch puts first, then behaves as the test asks:
//   --mode verify N        read the input, exit 0 iff it is the N-byte test pattern
//   --mode exit1           read the input, exit 1
//   --mode hang            read the input, then never end
//   --mode stop-reading    exit 0 at once, without reading
//   --mode sleep           never read the input and never end (a hung encoder)
//   --mode discard         read and drop the input, exit 0 (benchmarks)
//   --mode report FILE     write the arguments and open descriptors to FILE,
//                          read the input, exit 0
// Without --mode it acts as the recording encoder: it reads the AVI stream,
// writes the report to the output path (the last argument) and exits 0 iff the
// stream starts like an AVI file.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string readInput() {
    std::string input;
    char buffer[65536];
    while (true) {
        ssize_t got = ::read(STDIN_FILENO, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return input;
        }
        input.append(buffer, static_cast<std::size_t>(got));
    }
}

bool isPattern(const std::string& input, unsigned long long size) {
    if (input.size() != size) {
        return false;
    }
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (static_cast<unsigned char>(input[i]) !=
            static_cast<unsigned char>((i * 131 + 7) & 0xFF)) {
            return false;
        }
    }
    return true;
}

// One line per argument ("arg <text>") and per open descriptor
// ("fd <n> <target>").
std::string describe(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments) {
        text += "arg " + argument + "\n";
    }
    DIR* folder = opendir("/proc/self/fd");
    if (!folder) {
        return text + "fd unreadable\n";
    }
    int own = dirfd(folder);
    while (dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own) {
            continue;
        }
        char target[PATH_MAX] = {};
        std::string link = std::string("/proc/self/fd/") + entry->d_name;
        ssize_t length = readlink(link.c_str(), target, sizeof(target) - 1);
        text += std::string("fd ") + entry->d_name + " " +
                (length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "?") + "\n";
    }
    closedir(folder);
    return text;
}

bool writeText(const std::string& path, const std::string& text) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || std::strcmp(argv[1], "-nostdin") != 0 ||
        std::strcmp(argv[2], "-loglevel") != 0 || std::strcmp(argv[3], "error") != 0) {
        return 2;
    }
    std::vector<std::string> arguments(argv + 4, argv + argc);
    std::string mode = arguments.size() >= 2 && arguments[0] == "--mode" ? arguments[1] : "";

    if (mode == "stop-reading") {
        return 0;
    }
    if (mode == "sleep") {
        while (true) {
            pause();
        }
    }
    if (mode == "discard") {
        char buffer[262144];
        while (::read(STDIN_FILENO, buffer, sizeof(buffer)) > 0 || errno == EINTR) {
        }
        return 0;
    }
    if (mode == "report") {
        std::string report = describe(arguments);
        std::string input = readInput();
        report += "bytes " + std::to_string(input.size()) + "\n";
        return writeText(arguments.at(2), report) ? 0 : 3;
    }
    std::string input = readInput();
    if (mode == "verify") {
        return isPattern(input, std::stoull(arguments.at(2))) ? 0 : 1;
    }
    if (mode == "exit1") {
        return 1;
    }
    if (mode == "hang") {
        while (true) {
            pause();
        }
    }
    if (arguments.empty()) {
        return 2;
    }
    std::string report = describe(arguments) + "bytes " + std::to_string(input.size()) + "\n";
    if (!writeText(arguments.back(), report)) {
        return 3;
    }
    bool looksLikeAvi =
        input.size() >= 12 && input.compare(0, 4, "RIFF") == 0 && input.compare(8, 4, "AVI ") == 0;
    return looksLikeAvi ? 0 : 1;
}
