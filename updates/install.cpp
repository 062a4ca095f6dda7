/*
 * Replaces an executable with a job's download by renaming files, so the previous one stays on
 * disk until the new one has proved itself. The new file is written and marked beside the
 * executable, the executable moves aside, and swapIn moves the new file in, compares it and starts
 * it if asked. Failures before the move aside only delete the new file; later ones also have to
 * bring the old one back. The entry points turn exceptions into a message and false.
 */
#include "updates/install.h"

#include "base/failure.h"
#include "base/file_system.h"
#include "base/text.h"
#include "updates/messages.h"

namespace updates {

namespace {

// Counted in UTF-16 units of the executable's own path, before the suffixes of the old and new
// names: 211 passes, 212 is refused.
constexpr std::size_t kLongestExecutablePath = 211;

// Steps 8 to 11, once the running file is out of the way as old: any failure
// from here on, an unexpected one included, puts old back.
bool swapIn(const Job& job, InstallPlatform& platform, const InstallNames& names, bool start,
            std::wstring& message) {
    // With a start to make, every failure of the swap is the start's (the
    // update box words it so); without one, the step that failed is named.
    const wchar_t* failure = kMessageStartFailed;
    try {
        if (platform.moveFile(names.fresh, names.exe)) {
            // The hold spans the start, so the bytes just compared are the ones that get started.
            std::unique_ptr<HeldFile> held = platform.openAndCompare(names.exe, job.data);
            if (held &&
                (!start || platform.startProgram(names.exe, names.commandLine, names.folder))) {
                return true;
            }
            if (!start) {
                failure = kMessageInstalledFileDiffers;
            }
            // Let go first, since an open file can block the rename below.
            held.reset();
            // The unusable file goes back to its new name, out of old's way.
            platform.moveFile(names.exe, names.fresh);
        } else if (!start) {
            failure = kMessageCannotReplace;
        }
    } catch (...) {
        if (!start) {
            failure = kMessageInstallError;
        }
        platform.moveFile(names.exe, names.fresh);
    }
    // moveFile never replaces a file, so this works only once the name exe is free. If it fails,
    // the message tells where the old executable is, and the new file is not deleted.
    if (!platform.moveFile(names.old, names.exe)) {
        message = names.rollbackMessage;
        return false;
    }
    platform.deleteFile(names.fresh);
    message = failure;
    return false;
}

bool install(const Job& job, InstallPlatform& platform, const std::wstring& exe, bool start,
             std::wstring& message) {
    if (!job.download || !job.done.load() || !job.message.empty()) {
        message = kMessageContentMismatch;
        return false;
    }
    // No result is looked at here: only an exception from verifyDownload stops the installation,
    // and installUpdateAt turns it into the message.
    verifyDownload(job, job.data);
    const std::size_t length = zelk::utf16Length(exe);
    if (length == 0 || length > kLongestExecutablePath) {
        message = kMessagePathTooLong;
        return false;
    }
    const InstallNames names = installNames(exe, platform.processId(), zelk::pathSeparator());
    // Until the executable is moved aside below, nothing the user runs has changed, so undoing
    // means deleting the new file.
    if (!platform.writeNewFile(names.fresh, job.data)) {
        message = kMessageCannotReplace;
        return false;
    }
    if (!platform.writeZoneStream(names.fresh)) {
        platform.deleteFile(names.fresh);
        message = kMessageNeedNtfs;
        return false;
    }
    // Windows lets a running executable be renamed but not overwritten. The move also fails when a
    // file with the old name already exists.
    if (!platform.moveFile(names.exe, names.old)) {
        platform.deleteFile(names.fresh);
        message = kMessageCannotReplace;
        return false;
    }
    return swapIn(job, platform, names, start, message);
}

}  // namespace

// For D:\Apps\z.exe and process 42, fresh is D:\Apps\z.exe.42.new and folder is D:\Apps. The
// quotes keep a path with spaces together as one argument.
InstallNames installNames(const std::wstring& exe, std::uint32_t processId, wchar_t separator) {
    InstallNames names;
    names.exe = exe;
    names.old = exe + L".v" + kRunningVersion + L".old";
    names.fresh = exe + L"." + std::to_wstring(processId) + L".new";
    names.commandLine = L"\"" + exe + L"\" --updated";
    // Windows also takes '/' between folders.
    const wchar_t separators[] = {separator, L'/', L'\0'};
    const std::size_t last = exe.find_last_of(separators);
    names.folder = last == std::wstring::npos ? std::wstring() : exe.substr(0, last);
    names.rollbackMessage = kMessageRollbackFailed + names.old;
    return names;
}

bool installUpdateAt(const Job& job, InstallPlatform& platform, const std::wstring& exe, bool start,
                     std::wstring& message) {
    try {
        return install(job, platform, exe, start, message);
    } catch (const zelk::Failure& failure) {
        message = failure.message;
    } catch (...) {
        message = kMessageInstallError;
    }
    return false;
}

// An empty path is not caught here; the length check in install refuses it.
bool installUpdate(const Job& job, InstallPlatform& platform, std::wstring& message) {
    std::wstring exe;
    try {
        exe = platform.executablePath();
    } catch (...) {
        message = kMessageInstallError;
        return false;
    }
    return installUpdateAt(job, platform, exe, true, message);
}

}  // namespace updates
