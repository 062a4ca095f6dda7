#include <signal.h>

#include <clocale>
#include <string>
#include <vector>

#include "base/text.h"
#include "cli/cli.h"

namespace {

// Runs before the shared libraries' initialisers, as soon as the loader has
// mapped the few libraries the program itself needs (the platform module
// comes later, when a command opens it): from then on a save request
// (SIGUSR1) that comes before the replay command has its handler waits
// instead of ending the process, and a closed output (`zelk-cli record … |
// true`) makes a write fail instead of ending the process; there is then
// nothing to print to.
void prepareSignals(int, char**, char**) {
    ::signal(SIGPIPE, SIG_IGN);
    sigset_t early;
    sigemptyset(&early);
    sigaddset(&early, SIGUSR1);
    ::sigprocmask(SIG_BLOCK, &early, nullptr);
}

__attribute__((section(".preinit_array"),
               used)) void (*const prepareSignalsFirst)(int, char**, char**) = prepareSignals;

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    std::vector<std::wstring> args;
    for (int i = 1; i < argc; ++i) {
        // Paths that are not UTF-8 reach the file system byte for byte.
        args.push_back(zelk::fromNativeBytes(argv[i]));
    }
    return zelk::cli::runCli(args);
}
