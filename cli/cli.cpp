#include "cli/cli.h"

#include "cli/console.h"

namespace zelk::cli {

namespace {

constexpr const wchar_t* kUsage =
    L"Использование: zelk-cli КОМАНДА [ПАРАМЕТРЫ]\n"
    L"\n"
    L"Команды:\n"
    L"  verify ФАЙЛ   проверить, что запись сохранена целиком (код 0 — да, 1 — нет)\n"
    L"  --help        показать эту справку";

}  // namespace

int usageError(const std::wstring& reason) {
    printErr(reason);
    printErr(kUsage);
    return kExitUsage;
}

int runCli(const std::vector<std::wstring>& args) {
    if (args.empty()) {
        return usageError(L"Не указана команда.");
    }
    const std::wstring& command = args.front();
    const std::vector<std::wstring> rest(args.begin() + 1, args.end());
    if (command == L"--help" || command == L"-h" || command == L"help") {
        printOut(kUsage);
        return kExitOk;
    }
    if (command == L"verify") {
        return verifyCommand(rest);
    }
    return usageError(L"Неизвестная команда: " + command);
}

}  // namespace zelk::cli
