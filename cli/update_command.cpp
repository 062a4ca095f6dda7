/*
 * Runs the update command in the order parse, check the target, prepare the platform, ask for a
 * newer version, download, install. A failed step prints its reason and returns, so later steps
 * can rely on earlier ones. Two separate jobs do the work, and the version information found by
 * the first is copied into the second. Nothing is written to the target before the last step.
 */
#include <optional>
#include <string>

#include "base/file_system.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "cli/terminal_text.h"
#include "updates/install.h"
#include "updates/messages.h"
#include "updates/small_file.h"
#include "updates/update_job.h"
#include "updates/version.h"

namespace zelk::cli {

namespace {

// What the arguments ask for. The source starts as the deployment's own, so --server, --key and
// --ca each replace one part and leave the rest.
struct UpdateOptions {
    std::wstring action;
    updates::UpdateSource source = updates::deploymentSource();
    std::wstring target;
};

// "https://HOST" or "https://HOST:PORT"; nothing else.
bool parseServer(const std::wstring& text, updates::ServerAddress& server) {
    const std::wstring scheme = L"https://";
    if (text.compare(0, scheme.size(), scheme) != 0) {
        return false;
    }
    std::wstring rest = text.substr(scheme.size());
    if (!rest.empty() && rest.back() == L'/') {
        rest.pop_back();
    }
    std::wstring host = rest;
    int port = 443;
    const std::size_t colon = rest.rfind(L':');
    if (colon != std::wstring::npos) {
        host = rest.substr(0, colon);
        const std::wstring digits = rest.substr(colon + 1);
        // Five digits at most keep the sum at 99999 or below, so the loop cannot overflow an int
        // before the range is checked.
        if (digits.empty() || digits.size() > 5) {
            return false;
        }
        port = 0;
        for (wchar_t c : digits) {
            if (c < L'0' || c > L'9') {
                return false;
            }
            port = port * 10 + (c - L'0');
        }
        if (port < 1 || port > 65535) {
            return false;
        }
    }
    if (host.empty()) {
        return false;
    }
    // Also turns away paths, user names and bracketed IPv6 addresses, since '/', '@', '[' and ':'
    // are not in the list.
    for (wchar_t c : host) {
        const bool allowed = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') ||
                             (c >= L'0' && c <= L'9') || c == L'.' || c == L'-';
        if (!allowed) {
            return false;
        }
    }
    server.host = host;
    server.port = port;
    return true;
}

// Empty on success, else the reason for the usage text.
std::wstring parseOptions(const std::vector<std::wstring>& args, UpdateOptions& options) {
    if (args.empty() || (args[0] != L"check" && args[0] != L"install")) {
        return L"Команде update нужно действие: check или install.";
    }
    options.action = args[0];
    // Parameters come in pairs, and the inner ++i takes the value whatever it looks like, even if
    // it starts with "--". When a parameter is repeated, the last one wins.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::wstring& name = args[i];
        if (name != L"--server" && name != L"--key" && name != L"--ca" && name != L"--target") {
            return L"Неизвестный параметр команды update: " + quotedForTerminal(name);
        }
        if (i + 1 >= args.size()) {
            return L"Параметру " + name + L" нужно значение.";
        }
        const std::wstring& value = args[++i];
        if (name == L"--server") {
            if (!parseServer(value, options.source.server)) {
                return L"Адрес сервера должен иметь вид https://УЗЕЛ:ПОРТ: " +
                       quotedForTerminal(value);
            }
        } else if (name == L"--key") {
            std::string contents;
            // The size limit, 64 KiB here and 1 MiB for the certificate, applies before the
            // contents are examined.
            if (!updates::readSmallFile(value, 64 * 1024, contents)) {
                return L"Не удалось прочитать ключ: " + quotedForTerminal(value);
            }
            const auto blob = updates::publicKeyBlobFromFile(contents);
            if (!blob) {
                return L"Ключ должен быть открытым ключом RSA на 3072 бита (PEM или "
                       L"BCRYPT_RSAPUBLIC_BLOB): " +
                       value;
            }
            options.source.publicKey = *blob;
        } else if (name == L"--ca") {
            if (!updates::extraCertificateSupported()) {
                return L"В Windows параметр --ca не действует: добавьте сертификат в хранилище "
                       L"доверенных корневых центров сертификации.";
            }
            // A file that is no certificate is told as such here, not later as
            // a server that cannot be reached.
            std::string pem;
            if (!updates::readSmallFile(value, 1 << 20, pem)) {
                return L"Не удалось прочитать сертификат: " + quotedForTerminal(value);
            }
            if (pem.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
                return L"В файле нет сертификата в формате PEM: " + quotedForTerminal(value);
            }
            // Stores the path, not the text just read, while --key stores the converted key
            // itself.
            options.source.server.extraCertificate = value;
        } else {
            options.target = value;
        }
    }
    // Checked after the loop, because --target may stand anywhere among the parameters.
    if (options.action == L"install" && options.target.empty()) {
        return L"Команде update install нужен параметр --target ФАЙЛ.";
    }
    if (options.action == L"check" && !options.target.empty()) {
        return L"Параметр --target нужен только команде update install.";
    }
    return {};
}

}  // namespace

int updateCommand(const std::vector<std::wstring>& args) {
    UpdateOptions options;
    const std::wstring reason = parseOptions(args, options);
    if (!reason.empty()) {
        return usageError(reason);
    }
    // Only a program file is ever replaced: a folder, a link or a FIFO in its
    // place would be moved aside and the new version put there.
    if (options.action == L"install" && !zelk::platformFileSystem().isRegularFile(options.target)) {
        printErr(L"Заменить новой версией можно только файл программы, а «" +
                 quotedForTerminal(options.target) + L"» — " +
                 (zelk::platformFileSystem().exists(options.target) ? L"не обычный файл."
                                                                    : L"такого файла нет."));
        return kExitFailed;
    }
    if (const std::wstring failure = preparePlatform(); !failure.empty()) {
        printErr(failure);
        return kExitFailed;
    }
    // The jobs run on this thread, exactly as the job thread runs them.
    updates::Job check;
    updates::runUpdateJob(check, options.source);
    // A job reports failure through its message; an empty one means it succeeded.
    if (!check.message.empty()) {
        printErr(check.message);
        return kExitFailed;
    }
    // No message and no version means there is nothing newer. This is a success for install too,
    // and the target stays as it is.
    if (check.info.version.empty()) {
        printOut(updates::kMessageUpToDate);
        return kExitOk;
    }
    if (options.action == L"check") {
        // Finding an update also exits with kExitOk, so a script has to read the output to tell
        // the two cases apart.
        printOut(check.info.version);
        return kExitOk;
    }
    updates::Job download;
    // This flag is what makes the second job fetch the update described by info, where the first
    // one only looked for it.
    download.download = true;
    download.info = check.info;
    updates::runUpdateJob(download, options.source);
    if (!download.message.empty()) {
        printErr(download.message);
        return kExitFailed;
    }
    std::wstring message;
    if (!updates::installUpdateAt(download, updates::platformInstall(), options.target, false,
                                  message)) {
        printErr(message);
        return kExitFailed;
    }
    printOut(download.info.version);
    return kExitOk;
}

}  // namespace zelk::cli
