#include "cli/cli.h"
#include "cli/console.h"
#include "engine/recording_files.h"

namespace zelk::cli {

int verifyCommand(const std::vector<std::wstring>& args) {
    if (args.size() != 1 || args.front().empty() || args.front().front() == L'-') {
        return usageError(L"Команде verify нужен ровно один путь к файлу.");
    }
    if (verifySaved(args.front())) {
        return kExitOk;
    }
    printErr(
        L"Файл не прошёл проверку: он отсутствует, слишком мал, не записан на диск "
        L"или (для .partial.mp4) не содержит блоков moov и mdat.");
    return kExitFailed;
}

}  // namespace zelk::cli
