#pragma once

#include <string>
#include <vector>

#include "base/file_system.h"
#include "base/local_time.h"

namespace zelk {

constexpr std::size_t kMaxPathUnits = 259;
constexpr const wchar_t* kPartialMp4Suffix = L".partial.mp4";
constexpr const wchar_t* kBackupMarker = L" — резерв";
// The highest backup part number a recording's name must leave room for:
// at an hour or more per part, far beyond any recording.
constexpr int kLongestBackupPart = 999;

// Reserves a new, empty recording file in the day folder under saveFolder and
// returns its full path: "…/YYYY-MM-DD/Зелк YYYY-MM-DD hh-mm-ss[ (n)].avi" or
// "….partial.mp4".
std::wstring makeRecordingPath(const std::wstring& saveFolder, bool avi);
std::wstring makeRecordingPath(const std::wstring& saveFolder, bool avi, const LocalTime& now,
                               FileSystem& files);

// What a reserved recording name ends with: ".avi" for an AVI recording,
// ".partial.mp4" for an MP4 while it is written, ".avi.partial" for an AVI
// that is written in one go and published under its ".avi" name at the end.
enum class RecordingName { Avi, PartialMp4, PartialAvi };
constexpr const wchar_t* kPartialAviSuffix = L".avi.partial";

std::wstring reserveRecordingName(const std::wstring& saveFolder, RecordingName kind,
                                  const LocalTime& now, FileSystem& files);

// A ".avi.partial" name in today's folder: an interrupted write leaves no
// unplayable file under a recording's name.
std::wstring makePartialAviPath(const std::wstring& saveFolder);

// Moves a finished ".avi.partial" file to its ".avi" name without replacing
// anything (the next " (n)" when another program took the name meanwhile)
// and returns the final path; empty when it cannot.
std::wstring publishPartialAvi(const std::wstring& partialPath, FileSystem& files);

// Deletes the "Зелк … .avi.partial" files that an interrupted save left in
// the day folders of today and yesterday, except those a process is still
// writing. Failures are ignored: a file that stays is only clutter.
void removeLeftoverPartialAvis(const std::wstring& saveFolder, const LocalTime& now,
                               FileSystem& files);

// Publishes what a crash left of MP4 recordings: each "Зелк … .partial.mp4"
// of the day folders of today and yesterday that no process is writing is
// completed (completeMp4: a fragment cut short is cut off, the full index is
// written) and, when it then verifies, moved to its ".mp4" name without
// replacing anything. One that does not play is left as it is; backup parts
// always stay. Returns the final paths.
std::vector<std::wstring> recoverLeftoverMp4s(const std::wstring& saveFolder, const LocalTime& now,
                                              FileSystem& files);
std::vector<std::wstring> recoverLeftoverMp4s(const std::wstring& saveFolder);

// The same for one ".partial.mp4" file; the final path, or empty.
std::wstring recoverPartialMp4(const std::wstring& partialPath, FileSystem& files);

// The day folder name "YYYY-MM-DD" of a moment.
std::wstring dayFolderName(const LocalTime& now);

// The file exists, is larger than 224 bytes, reaches the disk, and a
// ".partial.mp4" file is whole boxes with a sound index: a "moov" with an
// "mvhd" and tracks whose sample tables agree and name only bytes inside the
// file, or for fragments, fragments whose runs lie inside it.
bool verifySaved(const std::wstring& path);
bool verifySaved(const std::wstring& path, FileSystem& files);

// verifySaved for an MP4 of any name (an export's temporary file): the
// index check always runs.
bool verifySavedMp4(const std::wstring& path, FileSystem& files);

// The end test of an AVI recording; raises the AVI message when it fails.
void confirmAviSaved(const std::wstring& path, FileSystem& files);

// The backup parts written beside an MP4 or NVENC recording.
struct BackupParts {
    std::wstring backupBase;  // the ".partial.mp4" path without its last 12 characters
    std::vector<std::wstring> backupParts;
};

BackupParts backupPartsFor(const std::wstring& partialPath);

// Names and reserves the next backup part ("… — резерв.avi", "… — резерв 2.avi", …)
// and records it in the list; the caller opens its AVI writer.
std::wstring reserveBackupPart(BackupParts& parts, FileSystem& files);

// Gives an MP4 that its writer has finished its full index in place
// (completeMp4: the fragments written while recording become one "moov");
// nothing happens to a file that is not of that kind or cannot be opened.
void completeWrittenMp4(const std::wstring& path, FileSystem& files);

// Completes the partial MP4 (completeWrittenMp4), verifies it and moves it to
// its final ".mp4" name without replacing anything; the final path, or empty
// when any of it failed. The backup parts are left alone.
std::wstring publishFinishedMp4(const std::wstring& partialPath, FileSystem& files);

// Completes the partial MP4 (completeWrittenMp4), verifies it, moves it to its
// final ".mp4" name without replacing anything and deletes the backup parts.
// Returns the final path.
std::wstring finishMp4(const std::wstring& partialPath, BackupParts& parts, FileSystem& files);

constexpr const wchar_t* kMessageDayFolderUnavailable =
    L"Папка за этот день недоступна. Выберите другую папку.";
constexpr const wchar_t* kMessagePathTooLong =
    L"Слишком длинный путь. Выберите папку ближе к корню диска.";
constexpr const wchar_t* kMessageCannotCreateVideo =
    L"Не удаётся создать видео. Проверьте папку и свободное место.";
constexpr const wchar_t* kMessageNoFreeName = L"Не удалось подобрать имя записи.";
constexpr const wchar_t* kMessageBackupExists = L"Файл резерва уже существует. Повторите запись.";
constexpr const wchar_t* kMessageMp4NotFinished =
    L"Не удалось завершить MP4. Проверьте резервное видео AVI в папке за сегодня.";
constexpr const wchar_t* kMessageAviNotConfirmed = L"Не удалось подтвердить сохранение AVI.";

}  // namespace zelk
