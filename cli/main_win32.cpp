/*
 * Passes the wide arguments after the program name to runCli.
 */
#include <string>
#include <vector>

#include "cli/cli.h"

int wmain(int argc, wchar_t** argv) {
    std::vector<std::wstring> args;
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    return zelk::cli::runCli(args);
}
