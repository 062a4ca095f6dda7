/*
 * Picks a command by the first argument, hands it the remaining ones and returns its result
 * unchanged as the exit code. The same usage text serves two paths: requested help goes to
 * standard output with kExitOk, while usageError sends it to standard error with kExitUsage.
 * Commands call usageError too when their own arguments are wrong. Nothing is prepared here on a
 * command's behalf: export, for one, calls preparePlatform itself.
 */
#include "cli/cli.h"

#include "cli/console.h"

namespace zelk::cli {

namespace {

// Written by hand, so it has to change together with the parsers. The defaults named for sound,
// microphone and cursor, for example, repeat the initial values in CaptureOptions. There is no
// newline at the end because printOut and printErr add one.
constexpr const wchar_t* kUsage =
    L"Использование: zelk-cli КОМАНДА [ПАРАМЕТРЫ]\n"
    L"\n"
    L"Команды:\n"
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
    L"      --ffmpeg ПУТЬ     с --hardware: кодировать через ffmpeg с NVENC\n"
    L"  replay [ПАРАМЕТРЫ]  держать в буфере последние 60 секунд до конца ввода или Ctrl+C;\n"
    L"                      строка «save» на входе (в Linux и сигнал SIGUSR1) сохраняет их\n"
    L"                      в AVI и выводит путь к файлу\n"
    L"      --folder ПАПКА, --sound | --no-sound, --mic | --no-mic, --cursor | --no-cursor,\n"
    L"      --mask, --monitor НОМЕР, --gdi   как у record\n"
    L"      --eco             экономный режим: не больше 960 × 540, захват через GDI\n"
    L"  export ФАЙЛ [ПАРАМЕТРЫ]  сжатая копия MP4 для мессенджера рядом с записью (H.264\n"
    L"                      1250 кбит/с, AAC 96 кбит/с); выводит путь к копии\n"
    L"      --start С, --end С  начало и конец в целых секундах (конец 0 — до конца видео)\n"
    L"      --ffmpeg ПУТЬ     ffmpeg для кодирования (x264, с --hardware сначала NVENC)\n"
    L"      --hardware        аппаратное кодирование\n"
    L"      --progress        выводить в поток ошибок долю готовой работы\n"
    L"  list [--folder ПАПКА] [--recent]  пути записей, новые первыми (как в галерее);\n"
    L"                      с --recent — четыре последние: путь, подпись, размер и номер\n"
    L"                      заказа через табуляцию\n"
    L"  order ФАЙЛ [НОМЕР]  дать записи номер заказа (без НОМЕРА — убрать его);\n"
    L"                      выводит новый путь\n"
    L"  update check|install [ПАРАМЕТРЫ]  узнать о новой версии «Зелка» или установить её\n"
    L"      --server https://УЗЕЛ:ПОРТ  сервер обновлений (по умолчанию — встроенный)\n"
    L"      --key ФАЙЛ        открытый ключ выпусков (PEM или BCRYPT_RSAPUBLIC_BLOB)\n"
    L"      --ca ФАЙЛ         доверять ещё и этому сертификату (только в этом запуске)\n"
    L"      --target ФАЙЛ     для install: заменить этот файл новой версией\n"
    L"  verify ФАЙЛ   проверить, что запись сохранена целиком (код 0 — да, 1 — нет)\n"
    L"  selftest [--ffmpeg ПУТЬ]  проверить пути платформы (захват, JPEG, MP4, звук,\n"
    L"                      шифрование, временная папка, настройки, ffmpeg): строка на путь,\n"
    L"                      «ок» или сбой с кодом; ничего не оставляет, код выхода 0\n"
    L"  --help        показать эту справку";

}  // namespace

// Both parts go to standard error, so a script that reads a path from standard output gets no
// usage text mixed into it. Returning the code lets a caller report and leave in one statement.
int usageError(const std::wstring& reason) {
    printErr(reason);
    printErr(kUsage);
    return kExitUsage;
}

int runCli(const std::vector<std::wstring>& args) {
    // Has to come before front() and begin() + 1, which are undefined for an empty vector.
    if (args.empty()) {
        return usageError(L"Не указана команда.");
    }
    const std::wstring& command = args.front();
    // Commands count their own arguments from 0: "order a.avi 7" passes on "a.avi" and "7". The
    // copy is empty when the command stands alone.
    const std::vector<std::wstring> rest(args.begin() + 1, args.end());
    // Help is recognised only in first place. "export --help" goes to the export parser, which
    // refuses it as an unknown parameter and ends with kExitUsage.
    if (command == L"--help" || command == L"-h" || command == L"help") {
        printOut(kUsage);
        return kExitOk;
    }
    // Names are compared exactly, including case, so "Record" falls through to the error at the
    // end. A new command needs a branch here, a declaration in cli.h and an entry in kUsage.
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
    // An option placed before the command also ends here: "--eco record" reports --eco as the
    // unknown command.
    return usageError(L"Неизвестная команда: " + command);
}

}  // namespace zelk::cli
