#include <memory>

#include "base/file_system.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "engine/outputs/complete_recording.h"

namespace zelk::cli {

// Read only: the file may be another user's or lie on a read-only disk, and
// looking at it must never change it. The recorder's own end-of-recording
// test (verifySaved) is a different, lighter one.
int verifyCommand(const std::vector<std::wstring>& args) {
    if (args.size() != 1 || args.front().empty() || args.front().front() == L'-') {
        return usageError(L"Команде verify нужен ровно один путь к файлу.");
    }
    std::unique_ptr<CheckedFile> file = openReadOnly(args.front());
    std::uint64_t size = 0;
    if (!file || !file->size(size)) {
        FileSystem& files = platformFileSystem();
        const std::wstring& path = args.front();
        printErr(!files.exists(path) ? L"Файл не прошёл проверку: такого файла нет."
                 : files.isPlainDirectory(path) || !files.isRegularFile(path)
                     ? L"Файл не прошёл проверку: это не обычный файл, а папка, канал или "
                       L"устройство."
                     : L"Файл не прошёл проверку: его не удалось открыть для чтения.");
        return kExitFailed;
    }
    const RecordingCheck check = checkCompleteRecording(*file, size, args.front());
    if (check.complete) {
        return kExitOk;
    }
    printErr(L"Файл не прошёл проверку. " + check.problem);
    return kExitFailed;
}

}  // namespace zelk::cli
