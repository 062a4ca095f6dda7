/*
 * Lists the recordings of a folder and sets the order number of a single recording. Both commands
 * check their arguments first and return a usage error before any work on the disk. The list is
 * gathered in one vector and printed in one write, either as readable lines or as NUL-ended
 * fields. The order command leaves the renaming to applyOrderNumber and prints the path that
 * results.
 */
#include <string>
#include <vector>

#include "base/file_system.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "cli/recordings_folder.h"
#include "cli/terminal_text.h"
#include "library/catalogue.h"
#include "library/order_number.h"

namespace zelk::cli {

int listCommand(const std::vector<std::wstring>& args) {
    std::wstring folder;
    bool recent = false;
    bool nulFields = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == L"--recent") {
            recent = true;
        } else if (args[i] == L"--null") {
            nulFields = true;
        } else if (args[i] == L"--folder") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                return usageError(L"После --folder нужна папка с записями.");
            }
            // Steps over the value so that the loop does not take it for an option. When --folder
            // is repeated, the last one wins.
            folder = args[++i];
        } else {
            return usageError(L"Неизвестный параметр команды list: " + quotedForTerminal(args[i]));
        }
    }
    // The default may be empty too: without --recent the list is then empty and the command still
    // succeeds.
    if (folder.empty()) {
        folder = defaultRecordingsFolder();
    }
    // With --null every field is as it is on disk; otherwise a name with a
    // control character is quoted, so that one line stays one recording and
    // nothing in a name reaches the terminal as an escape sequence.
    const auto field = [&](const std::wstring& text) {
        return nulFields ? text : quotedForTerminal(text);
    };
    std::vector<std::wstring> lines;
    if (recent) {
        for (const RecentRecording& item :
             refreshRecentRecordings(platformCatalogueDisk(), folder, RecentFilter{})) {
            if (nulFields) {
                // Each recording adds four entries in this fixed order, so a script reads the
                // fields in groups of four: two recordings give eight.
                lines.insert(lines.end(), {item.path, item.label, item.sizeText, item.orderNumber});
            } else {
                lines.push_back(field(item.path) + L'\t' + item.label + L'\t' + item.sizeText +
                                L'\t' + field(item.orderNumber));
            }
        }
    } else if (!folder.empty()) {
        collectGalleryPaths(platformCatalogueDisk(), folder, true, lines);
        // Sorted while the entries are still plain paths; after quoting, the sort would compare
        // the quoted text instead.
        sortGalleryPaths(lines);
        if (!nulFields) {
            for (std::wstring& line : lines) {
                if (needsTerminalQuotes(line)) {
                    line = quotedForTerminal(line);
                }
            }
        }
    }
    // One write for the whole list: thousands of lines stay fast.
    if (nulFields) {
        printOutNulFields(lines);
    } else {
        printOutLines(lines);
    }
    return kExitOk;
}

int orderCommand(const std::vector<std::wstring>& args) {
    // A leading dash is refused as a mistaken option, so a file named "-a.avi" has to be given as
    // "./-a.avi".
    if (args.empty() || args.size() > 2 || args.front().empty() || args.front().front() == L'-') {
        return usageError(L"Команде order нужен путь к записи и, по желанию, номер заказа.");
    }
    const std::wstring& path = args.front();
    // A missing number and an empty one reach applyOrderNumber as the same empty string.
    const std::wstring number = args.size() == 2 ? args[1] : std::wstring();
    const OrderResult result = applyOrderNumber(platformFileSystem(), path, number);
    // Unchanged counts as success, so a script gets a path on standard output whether or not the
    // file had to be renamed.
    if (result.outcome != OrderOutcome::Renamed && result.outcome != OrderOutcome::Unchanged) {
        printErr(orderMessage(result.outcome));
        return kExitFailed;
    }
    printOut(quotedForTerminal(result.newPath));
    return kExitOk;
}

}  // namespace zelk::cli
