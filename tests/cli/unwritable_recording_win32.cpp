/*
 * Marks the recording read-only by file attribute, which binds the same user too, so runAs stays
 * empty.
 */
#include <windows.h>

#include "tests/cli/unwritable_recording.h"

namespace zelk::test {

UnwritableRecording makeUnwritableRecording(const TempFolder& folder, const std::string& bytes) {
    UnwritableRecording recording;
    recording.path = folder.file(L"Зелк только чтение.avi");
    if (!writeFile(recording.path, bytes) ||
        !SetFileAttributesW(recording.path.c_str(), FILE_ATTRIBUTE_READONLY)) {
        recording.impossible = "the read-only recording could not be made";
    }
    return recording;
}

// Windows refuses to delete a file with the read-only attribute, so it must go before the folder
// does.
void releaseUnwritableRecording(const UnwritableRecording& recording) {
    SetFileAttributesW(recording.path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace zelk::test
