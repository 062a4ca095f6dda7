#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/console.h"
#include "cli/recordings_folder.h"
#include "engine/outputs/recording_files.h"

namespace zelk::cli {

// What a crash left of MP4 recordings in today's and yesterday's day folders
// gets its final name, as a new recording would do it at its start.
int recoverCommand(const std::vector<std::wstring>& args) {
    std::wstring folder;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == L"--folder") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                return usageError(L"После --folder нужна папка с записями.");
            }
            folder = args[++i];
        } else {
            return usageError(L"Неизвестный параметр команды recover: " + args[i]);
        }
    }
    if (folder.empty()) {
        folder = defaultRecordingsFolder();
    }
    if (folder.empty()) {
        printErr(L"Не найдена папка с записями: укажите её через --folder.");
        return kExitFailed;
    }
    printOutLines(recoverLeftoverMp4s(folder));
    return kExitOk;
}

}  // namespace zelk::cli
