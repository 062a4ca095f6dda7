/*
 * Runs one command line from start to exit code. runCli names the program for the log, records the
 * start of some commands, hands the arguments to runCommand and finally checks that the output was
 * really written. runCommand answers requests for help from the usage table and passes the
 * remaining arguments to the function of the named command. The exit code travels back the same
 * way, and only a failed output can change it.
 */
#include "cli/cli.h"

#include "base/diagnostics_log.h"
#include "cli/console.h"
#include "cli/terminal_text.h"
#include "zelk_version.h"

namespace zelk::cli {

namespace {

constexpr const wchar_t* kUsageHead = L"Использование: zelk-cli КОМАНДА [ПАРАМЕТРЫ]\n";

// Each command's part of the usage: `zelk-cli КОМАНДА --help` prints it alone.
struct CommandUsage {
    // The exact word typed as the first argument; findCommandUsage compares it with case.
    const wchar_t* name;
    const wchar_t* text;
};

// Each text must begin with two spaces and end with a line break. fullUsage joins the texts as
// they are and relies on the break to separate commands, while runCommand cuts off both the indent
// and the final break to print one command alone. A command also needs an entry here for its
// --help to be answered; without one, --help would go to the command as an ordinary argument.
constexpr CommandUsage kCommandUsages[] = {
    {L"record",
     L"  record [ПАРАМЕТРЫ]  записать экран; выводит путь к готовому файлу\n"
     L"      --seconds С       остановиться через С секунд (иначе — по Ctrl+C)\n"
     L"      --folder ПАПКА    папка для записей (по умолчанию «Видео/Зелк»)\n"
     L"      --quality 0|1|2|3 0: 1080p 30 к/с, 1: 720p 30, 2: 720p 15 (MP4), 3: 720p 15 AVI\n"
     L"      --eco             экономный режим: 540p, 15 к/с, захват через GDI\n"
     L"      --adaptive | --no-adaptive  снижать частоту при перегрузке (по умолчанию да)\n"
     L"      --sound | --no-sound        звук компьютера (по умолчанию да)\n"
     L"      --mic | --no-mic            микрофон (по умолчанию нет)\n"
     L"      --cursor | --no-cursor      рисовать указатель мыши (по умолчанию да)\n"
     L"      --mask            закрыть чёрным правый нижний угол кадра\n"
     L"      --monitor НОМЕР   экран: 0 — основной, далее в порядке системы\n"
     L"      --gdi             захват через GDI вместо дублирования рабочего стола\n"
     L"      --stats           вывести в поток ошибок счётчики темпа записи\n"
     L"      --hardware        аппаратное кодирование H.264 (MP4)\n"
     L"      --ffmpeg ПУТЬ     с --hardware: кодировать через ffmpeg с NVENC\n"},
    {L"replay",
     L"  replay [ПАРАМЕТРЫ]  держать в буфере последние 60 секунд до конца ввода или Ctrl+C;\n"
     L"                      строка «save» на входе (в Linux и сигнал SIGUSR1) сохраняет их\n"
     L"                      в AVI и выводит путь к файлу\n"
     L"      --folder ПАПКА, --sound | --no-sound, --mic | --no-mic, --cursor | --no-cursor,\n"
     L"      --mask, --monitor НОМЕР, --gdi   как у record\n"
     L"      --eco             экономный режим: не больше 960 × 540, захват через GDI\n"},
    {L"export",
     L"  export ФАЙЛ [ПАРАМЕТРЫ]  сжатая копия MP4 для мессенджера рядом с записью (H.264\n"
     L"                      1250 кбит/с, AAC 96 кбит/с); выводит путь к копии\n"
     L"      --start С, --end С  начало и конец в целых секундах от 0 (конец 0 — до конца\n"
     L"                      видео)\n"
     L"      --ffmpeg ПУТЬ     ffmpeg для кодирования (x264, с --hardware сначала NVENC)\n"
     L"      --hardware        аппаратное кодирование\n"
     L"      --progress        выводить в поток ошибок долю готовой работы\n"},
    {L"list",
     L"  list [--folder ПАПКА] [--recent] [--null]  пути записей, новые первыми (как в\n"
     L"                      галерее); с --recent — четыре последние: путь, подпись, размер\n"
     L"                      и номер заказа через табуляцию; имена с управляющими знаками\n"
     L"                      выводятся в кавычках $'…', как у ls; с --null — поля как есть,\n"
     L"                      каждое с нулевым байтом в конце\n"},
    {L"order",
     L"  order ФАЙЛ [НОМЕР]  дать записи номер заказа (без НОМЕРА — убрать его);\n"
     L"                      выводит новый путь\n"},
    {L"update",
     L"  update check|install [ПАРАМЕТРЫ]  узнать о новой версии «Зелка» или установить её\n"
     L"      --server https://УЗЕЛ:ПОРТ  сервер обновлений (по умолчанию — встроенный)\n"
     L"      --key ФАЙЛ        открытый ключ выпусков (PEM или BCRYPT_RSAPUBLIC_BLOB)\n"
     L"      --ca ФАЙЛ         доверять ещё и этому сертификату (только в этом запуске)\n"
     L"      --target ФАЙЛ     для install: заменить этот файл новой версией\n"},
    {L"verify", L"  verify ФАЙЛ   проверить, что запись сохранена целиком (код 0 — да, 1 — нет)\n"},
    {L"recover",
     L"  recover [--folder ПАПКА]  дать окончательное имя MP4, оставшимся после сбоя\n"
     L"                      в папках за сегодня и вчера, если они воспроизводятся;\n"
     L"                      выводит пути восстановленных записей\n"},
    {L"selftest",
     L"  selftest [--ffmpeg ПУТЬ]  проверить пути платформы (захват, JPEG, MP4, звук,\n"
     L"                      шифрование, временная папка, настройки, ffmpeg): строка на путь,\n"
     L"                      «ок» или сбой с кодом; ничего не оставляет, код выхода 0\n"},
};

std::wstring fullUsage() {
    // The head ends with a line break and the next piece begins with one, which gives the blank
    // line before the list.
    std::wstring text = kUsageHead;
    text += L"\nКоманды:\n";
    for (const CommandUsage& command : kCommandUsages) {
        text += command.text;
    }
    text += L"  --help        показать эту справку; КОМАНДА --help — справку одной команды";
    return text;
}

// Returns null for an unknown name. The pointer leads into the constant table, so it stays valid
// for the whole run.
const CommandUsage* findCommandUsage(const std::wstring& name) {
    for (const CommandUsage& command : kCommandUsages) {
        if (name == command.name) {
            return &command;
        }
    }
    return nullptr;
}

// Finds --help in any position, even where a value is expected: "record --folder --help" prints
// the help and records nothing. The short -h is not looked for here.
bool asksForHelp(const std::vector<std::wstring>& args) {
    for (const std::wstring& arg : args) {
        if (arg == L"--help") {
            return true;
        }
    }
    return false;
}

}  // namespace

// Prints the reason first and the full usage after it, both through printErr, so standard output
// stays free for results. Returning the code lets a caller end with "return usageError(...)", as
// resolveCaptureTarget does.
int usageError(const std::wstring& reason) {
    printErr(reason);
    printErr(fullUsage());
    return kExitUsage;
}

namespace {

int runCommand(const std::vector<std::wstring>& args) {
    // Has to come before front(), which is undefined on an empty vector.
    if (args.empty()) {
        return usageError(L"Не указана команда.");
    }
    const std::wstring& command = args.front();
    // The command's own arguments without its name: "export a.mp4 --start 5" gives "a.mp4",
    // "--start" and "5", so a command counts from its first real argument.
    const std::vector<std::wstring> rest(args.begin() + 1, args.end());
    if (command == L"--help" || command == L"-h" || command == L"help") {
        printOut(fullUsage());
        return kExitOk;
    }
    // Help is answered before the dispatch below, so asking for it starts no recording or update.
    // An unknown command has no usage entry and falls through to the error at the end, even with
    // --help.
    if (const CommandUsage* usage = findCommandUsage(command); usage && asksForHelp(rest)) {
        std::wstring text = L"Использование: zelk-cli ";
        text += usage->text + 2;  // without the list's indent
        // Drops the line break that ends each table text. For verify, the cut at both ends gives
        // "Использование: zelk-cli verify ФАЙЛ …" with no empty line of its own at the end.
        text.pop_back();
        printOut(text);
        return kExitOk;
    }
    // From here on the names are matched one by one, and the code a command returns is passed on
    // unchanged.
    if (command == L"record") {
        return recordCommand(rest);
    }
    if (command == L"replay") {
        return replayCommand(rest);
    }
    if (command == L"export") {
        return exportCommand(rest);
    }
    if (command == L"selftest") {
        return selftestCommand(rest);
    }
    if (command == L"list") {
        return listCommand(rest);
    }
    if (command == L"order") {
        return orderCommand(rest);
    }
    if (command == L"update") {
        return updateCommand(rest);
    }
    if (command == L"verify") {
        return verifyCommand(rest);
    }
    if (command == L"recover") {
        return recoverCommand(rest);
    }
    // Reached only when no name matched; the word is quoted because it is echoed to the terminal
    // just as the user typed it.
    return usageError(L"Неизвестная команда: " + quotedForTerminal(command));
}

}  // namespace

// The program name is set before the first logEvent below, so that the start entry can already
// carry it.
int runCli(const std::vector<std::wstring>& args) {
    setLogProgram("zelk-cli");
    // The commands that work with devices and files start a run in the log.
    if (!args.empty() && (args[0] == L"record" || args[0] == L"replay" || args[0] == L"export" ||
                          args[0] == L"selftest" || args[0] == L"update")) {
        // Logged before the command runs, so a run that fails still has its start in the log. Only
        // the first word is examined, which means "record --help" logs a start too.
        logEvent("program.start", {{"version", ZELK_VERSION_TEXT},
                                   {"system", platformDescription()},
                                   logText("command", args[0])});
    }
    // Must run before outputFailure is asked, since the question concerns what the command has
    // printed. Help texts go through printOut as well and fall under the same check.
    const int code = runCommand(args);
    // A result that never reached standard output (a full disk, a closed
    // stream) is a failure, whatever the command did.
    if (const std::wstring failure = outputFailure(); !failure.empty()) {
        printErr(failure);
        // Only success is turned into a failure. A command that already failed keeps its own code:
        // kExitUsage, for example, stays kExitUsage.
        return code == kExitOk ? kExitFailed : code;
    }
    return code;
}

}  // namespace zelk::cli
