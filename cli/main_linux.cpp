#include <clocale>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "engine/text.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    std::vector<std::wstring> args;
    for (int i = 1; i < argc; ++i) {
        args.push_back(zelk::fromUtf8(argv[i]));
    }
    return zelk::cli::runCli(args);
}
