/*
 * Gives recordings their names in a folder per day, checks that finished files really reached the
 * disk, and publishes or recovers files still under a partial name. A name is reserved by creating
 * the empty file, so the path handed back already exists and belongs to the caller. Publishing an
 * MP4 runs in a fixed order: complete it, verify it, move it to its final name without replacing
 * anything, and delete the backup parts last. No state is kept between calls; what belongs
 * together travels in the paths and in BackupParts. Reserving and finishing raise through fail,
 * while recovering and publishing report failure as an empty path and leave the partial file where
 * it is.
 */
#include "engine/outputs/recording_files.h"

#include <chrono>
#include <cwchar>

#include "base/failure.h"
#include "base/text.h"
#include "engine/outputs/mp4_complete.h"
#include "engine/outputs/mp4_index.h"

namespace zelk {

namespace {

constexpr int kMaxNameAttempts = 1000;
constexpr int kCheckOpenAttempts = 6;
constexpr int kSharingRetryMs = 60;
// The checks compare with <=, so a file of exactly this size still counts as not saved and 225
// bytes is the least that passes.
constexpr std::uint64_t kMinimumSavedSize = 224;

std::wstring withSeparator(const std::wstring& folder) {
    if (!folder.empty() && folder.back() == pathSeparator()) {
        return folder;
    }
    return folder + pathSeparator();
}

// Starts with a space because it is appended straight to the day, and uses hyphens because Windows
// allows no colon in a file name: 14:05:09 gives " 14-05-09".
std::wstring timeText(const LocalTime& now) {
    wchar_t buffer[32];
    std::swprintf(buffer, 32, L" %02u-%02u-%02u", now.hour, now.minute, now.second);
    return buffer;
}

// The number shown is the attempt plus one: attempt 0 adds nothing, attempt 1 gives " (2)", and
// the last of the 1000 attempts gives " (1000)".
std::wstring collisionSuffix(int attempt) {
    return attempt == 0 ? std::wstring() : L" (" + std::to_wstring(attempt + 1) + L")";
}

}  // namespace

// The check behind verifySaved and verifySavedMp4.
static bool verifyFile(const std::wstring& path, FileSystem& files, bool scanBoxes);

std::wstring dayFolderName(const LocalTime& now) {
    wchar_t buffer[32];
    std::swprintf(buffer, 32, L"%04u-%02u-%02u", now.year, now.month, now.day);
    return buffer;
}

std::wstring makeRecordingPath(const std::wstring& saveFolder, bool avi) {
    return makeRecordingPath(saveFolder, avi, localTimeNow(), platformFileSystem());
}

// For an MP4 this is the partial name, and publishFinishedMp4 derives the final one from it; an
// AVI gets its final name right away.
std::wstring makeRecordingPath(const std::wstring& saveFolder, bool avi, const LocalTime& now,
                               FileSystem& files) {
    return reserveRecordingName(saveFolder, avi ? RecordingName::Avi : RecordingName::PartialMp4,
                                now, files);
}

std::wstring makePartialAviPath(const std::wstring& saveFolder) {
    return reserveRecordingName(saveFolder, RecordingName::PartialAvi, localTimeNow(),
                                platformFileSystem());
}

std::wstring reserveRecordingName(const std::wstring& saveFolder, RecordingName kind,
                                  const LocalTime& now, FileSystem& files) {
    const bool avi = kind == RecordingName::Avi;
    const std::wstring day = dayFolderName(now);
    const std::wstring dayFolder = withSeparator(saveFolder) + day;
    if (files.createDirectory(dayFolder) == CreateOutcome::Failed) {
        fail(L"Не удаётся создать папку за " + day + L". Выберите другую папку.");
    }
    // Not having failed above does not prove that a real folder is there, so this is tested before
    // anything is created inside it.
    if (!files.isPlainDirectory(dayFolder)) {
        fail(kMessageDayFolderUnavailable);
    }
    const std::wstring stem = withSeparator(dayFolder) + L"Зелк " + day + timeText(now);
    const std::wstring extension = avi                                 ? std::wstring(L".avi")
                                   : kind == RecordingName::PartialAvi ? kPartialAviSuffix
                                                                       : kPartialMp4Suffix;
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        const std::wstring candidate = stem + collisionSuffix(attempt);
        // A free partial name is not enough: the later move to .mp4 replaces nothing, and
        // reserveBackupPart fails if the first backup part exists. A stem with either file is
        // skipped as a whole, so that all files of a recording share one stem.
        if (kind == RecordingName::PartialMp4 &&
            (files.exists(candidate + L".mp4") ||
             files.exists(candidate + kBackupMarker + L".avi"))) {
            continue;
        }
        // An AVI written in one go takes its final name at the end: neither
        // kind may take the name the other one is about to get.
        if ((avi && files.exists(candidate + kPartialAviSuffix)) ||
            (kind == RecordingName::PartialAvi && files.exists(candidate + L".avi"))) {
            continue;
        }
        const std::wstring path = candidate + extension;
        // An MP4 recording also writes backup parts beside it, whose names
        // are longer than its own: all of them must fit before we start.
        const std::wstring longest =
            kind != RecordingName::PartialMp4
                ? path
                : candidate + kBackupMarker + L" " + std::to_wstring(kLongestBackupPart) + L".avi";
        // Counted in UTF-16 units, since on Linux a wchar_t holds a whole code point and size()
        // would come out lower. Further attempts only lengthen the name, so this ends the search.
        if (utf16Length(path) > kMaxPathUnits || utf16Length(longest) > kMaxPathUnits) {
            fail(kMessagePathTooLong);
        }
        // The creation itself settles who owns the name: another program may have taken it since
        // the tests above, and then the next suffix is tried. Other failures would not be cured by
        // a new suffix.
        switch (files.createNewFile(path)) {
            case CreateOutcome::Created:
                return path;
            case CreateOutcome::AlreadyExists:
                continue;
            case CreateOutcome::Failed:
                fail(kMessageCannotCreateVideo);
        }
    }
    fail(kMessageNoFreeName);
}

// The path must end in kPartialAviSuffix, which is cut off by length alone. A suffix already in
// the name stays, so a taken "14-05-09 (2).avi" is followed by "14-05-09 (2) (2).avi".
std::wstring publishPartialAvi(const std::wstring& partialPath, FileSystem& files) {
    const std::size_t suffix = std::wcslen(kPartialAviSuffix);
    const std::wstring base = partialPath.substr(0, partialPath.size() - suffix);
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        const std::wstring final = base + collisionSuffix(attempt) + L".avi";
        if (files.moveNoReplace(partialPath, final)) {
            return final;
        }
        // Only a name taken meanwhile (by another program) is worth another try.
        if (!files.exists(final)) {
            break;
        }
    }
    return {};
}

namespace {

// The day folders of today and yesterday, where a crash leaves its files.
std::vector<std::wstring> recentDayFolders(const std::wstring& saveFolder, const LocalTime& now) {
    using namespace std::chrono;
    // Going through sys_days lets the calendar carry over months and years: the day before 1 March
    // 2024 comes out as 29 February.
    const sys_days today{year{static_cast<int>(now.year)} / month{now.month} / day{now.day}};
    const year_month_day before{today - days{1}};
    LocalTime yesterday;
    yesterday.year = static_cast<unsigned>(static_cast<int>(before.year()));
    yesterday.month = static_cast<unsigned>(before.month());
    yesterday.day = static_cast<unsigned>(before.day());
    // Yesterday counts because a recording started before midnight lies in the folder of the day
    // it began. Only the date fields are filled in, which is all dayFolderName reads.
    return {withSeparator(saveFolder) + dayFolderName(now),
            withSeparator(saveFolder) + dayFolderName(yesterday)};
}

// The "Зелк …" files of those folders with the suffix, as full paths.
std::vector<std::wstring> leftovers(const std::wstring& saveFolder, const LocalTime& now,
                                    const wchar_t* suffix, FileSystem& files) {
    std::vector<std::wstring> paths;
    for (const std::wstring& dayFolder : recentDayFolders(saveFolder, now)) {
        for (const std::wstring& name : files.listFiles(dayFolder)) {
            // rfind with position 0 can match only at the start, so this is a prefix test. Prefix
            // and suffix must both fit, which keeps other files in the folder out of the deletion
            // and recovery that use this list.
            if (name.rfind(L"Зелк ", 0) == 0 && endsWith(name, suffix)) {
                paths.push_back(withSeparator(dayFolder) + name);
            }
        }
    }
    return paths;
}

}  // namespace

void removeLeftoverPartialAvis(const std::wstring& saveFolder, const LocalTime& now,
                               FileSystem& files) {
    for (const std::wstring& path : leftovers(saveFolder, now, kPartialAviSuffix, files)) {
        files.deleteIfUnused(path);
    }
}

// The path must end in kPartialMp4Suffix. Unlike publishPartialAvi this tries one final name only:
// if it is taken, the result is empty and the partial file stays.
std::wstring recoverPartialMp4(const std::wstring& partialPath, FileSystem& files) {
    const std::wstring final =
        partialPath.substr(0, partialPath.size() - std::wcslen(kPartialMp4Suffix)) + L".mp4";
    {
        // Held so that no writer starts on it meanwhile; closed before the
        // move, which an open handle would block on Windows.
        std::unique_ptr<CheckedFile> file = files.openIfUnused(partialPath);
        if (!file) {
            return {};
        }
        // Comes before the size is read, because completing may change the file. The checks below,
        // not this call, decide whether it is good enough to publish.
        completeMp4(*file);
        std::uint64_t size = 0;
        if (!file->size(size) || size <= kMinimumSavedSize || !hasSoundMp4Index(*file, size) ||
            !file->flush()) {
            return {};
        }
    }
    return files.moveNoReplace(partialPath, final) ? final : std::wstring();
}

std::vector<std::wstring> recoverLeftoverMp4s(const std::wstring& saveFolder, const LocalTime& now,
                                              FileSystem& files) {
    std::vector<std::wstring> recovered;
    // Without this, withSeparator would turn the empty folder into a bare separator and the search
    // would start at the root.
    if (saveFolder.empty()) {
        return recovered;
    }
    for (const std::wstring& path : leftovers(saveFolder, now, kPartialMp4Suffix, files)) {
        const std::wstring final = recoverPartialMp4(path, files);
        if (!final.empty()) {
            recovered.push_back(final);
        }
    }
    return recovered;
}

std::vector<std::wstring> recoverLeftoverMp4s(const std::wstring& saveFolder) {
    return recoverLeftoverMp4s(saveFolder, localTimeNow(), platformFileSystem());
}

bool verifySaved(const std::wstring& path) {
    return verifySaved(path, platformFileSystem());
}

bool verifySaved(const std::wstring& path, FileSystem& files) {
    return verifyFile(path, files, endsWith(path, kPartialMp4Suffix));
}

bool verifySavedMp4(const std::wstring& path, FileSystem& files) {
    return verifyFile(path, files, true);
}

// True only if the file opens, is large enough and can be flushed, and with scanBoxes also has a
// sound MP4 index.
static bool verifyFile(const std::wstring& path, FileSystem& files, bool scanBoxes) {
    std::unique_ptr<CheckedFile> file;
    for (int attempt = 1; attempt <= kCheckOpenAttempts; ++attempt) {
        OpenOutcome outcome = OpenOutcome::Failed;
        file = files.openForCheck(path, outcome);
        if (outcome == OpenOutcome::Opened && file) {
            break;
        }
        file.reset();
        // Only a sharing violation is worth waiting for, as another program may let go of the file
        // soon. Six attempts with five pauses of 60 ms wait 300 ms at most. The last attempt
        // returns here, so past the loop the file is never null.
        if (outcome != OpenOutcome::SharingViolation || attempt == kCheckOpenAttempts) {
            return false;
        }
        files.sleepMilliseconds(kSharingRetryMs);
    }
    std::uint64_t size = 0;
    if (!file->size(size) || size <= kMinimumSavedSize || !file->flush()) {
        return false;
    }
    if (scanBoxes) {
        return hasSoundMp4Index(*file, size);
    }
    return true;
}

void confirmAviSaved(const std::wstring& path, FileSystem& files) {
    if (!verifySaved(path, files)) {
        fail(kMessageAviNotConfirmed);
    }
}

BackupParts backupPartsFor(const std::wstring& partialPath) {
    const std::size_t suffix = std::wcslen(kPartialMp4Suffix);
    BackupParts parts;
    // Only the length is tested, to keep the subtraction from wrapping around; a shorter path
    // serves as the base unchanged.
    parts.backupBase = partialPath.size() >= suffix
                           ? partialPath.substr(0, partialPath.size() - suffix)
                           : partialPath;
    return parts;
}

std::wstring reserveBackupPart(BackupParts& parts, FileSystem& files) {
    // The first part has no number and the second gets " 2", so the list must hold every part
    // reserved so far.
    const std::wstring number = parts.backupParts.empty()
                                    ? std::wstring()
                                    : L" " + std::to_wstring(parts.backupParts.size() + 1);
    const std::wstring path = parts.backupBase + kBackupMarker + number + L".avi";
    if (utf16Length(path) > kMaxPathUnits) {
        fail(kMessagePathTooLong);
    }
    switch (files.createNewFile(path)) {
        case CreateOutcome::Created:
            break;
        case CreateOutcome::AlreadyExists:
            fail(kMessageBackupExists);
        case CreateOutcome::Failed:
            fail(kMessageCannotCreateVideo);
    }
    // Listed only once created, so finishMp4 never deletes a file that this recording did not
    // make.
    parts.backupParts.push_back(path);
    return path;
}

void completeWrittenMp4(const std::wstring& path, FileSystem& files) {
    OpenOutcome outcome = OpenOutcome::Failed;
    // A file that cannot be opened is passed over here, and the verification that follows reports
    // it. The handle closes with this block, before the file is opened again and moved.
    if (std::unique_ptr<CheckedFile> file = files.openForCheck(path, outcome)) {
        completeMp4(*file);
    }
}

std::wstring publishFinishedMp4(const std::wstring& partialPath, FileSystem& files) {
    const std::wstring final =
        partialPath.substr(0, partialPath.size() - std::wcslen(kPartialMp4Suffix)) + L".mp4";
    completeWrittenMp4(partialPath, files);
    if (!verifySaved(partialPath, files) || !files.moveNoReplace(partialPath, final)) {
        return {};
    }
    return final;
}

std::wstring finishMp4(const std::wstring& partialPath, BackupParts& parts, FileSystem& files) {
    const std::wstring final = publishFinishedMp4(partialPath, files);
    if (final.empty()) {
        fail(kMessageMp4NotFinished);
    }
    // Reached only when the MP4 has been verified and moved; until then the backup may be the only
    // usable copy. A part that cannot be deleted does not undo the result.
    for (const std::wstring& part : parts.backupParts) {
        files.deleteFile(part);
    }
    return final;
}

}  // namespace zelk
