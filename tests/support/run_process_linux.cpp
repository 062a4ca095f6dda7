/*
 * Runs a program through posix_spawnp with its output sent to files in a TempFolder rather than
 * pipes, so a child that writes a lot can't block on a full pipe while the parent waits. The files
 * are read back after the child has ended, before the folder is removed.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/text.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace zelk::test {

ProcessResult runProcess(const std::vector<std::wstring>& args) {
    TempFolder folder;
    const std::string outPath = toUtf8(folder.file(L"out"));
    const std::string errPath = toUtf8(folder.file(L"err"));
    std::vector<std::string> narrow;
    for (const std::wstring& arg : args) {
        narrow.push_back(toUtf8(arg));
    }
    std::vector<char*> argv;
    // The pointers refer into narrow, which must be complete by now: growing it later could move
    // the strings.
    for (std::string& arg : narrow) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    ProcessResult result;
    // When the spawn fails, exitCode keeps its -1.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0) {
        }
        // Death by signal follows the shell's convention: SIGKILL (9) gives 137.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = readFile(folder.file(L"out"));
    result.err = readFile(folder.file(L"err"));
    return result;
}

std::wstring builtProgram(const std::wstring& name) {
    return fromUtf8(ZELK_BINARY_DIR) + L"/" + name;
}

}  // namespace zelk::test
