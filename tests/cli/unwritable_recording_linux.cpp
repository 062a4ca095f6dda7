/*
 * Makes the recording as root and has zelk-cli started through setpriv as user 65534, who can then
 * read the file but not write it.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "base/text.h"
#include "tests/cli/unwritable_recording.h"

namespace zelk::test {

UnwritableRecording makeUnwritableRecording(const TempFolder& folder, const std::string& bytes) {
    UnwritableRecording recording;
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
        recording.impossible = "running as another user needs root and setpriv";
        return recording;
    }
    recording.path = folder.file(L"Зелк чужая.avi");
    // The folder needs 0755 so that the other user can reach the file; 0644 leaves writing to the
    // owner.
    if (!writeFile(recording.path, bytes) || chmod(toUtf8(folder.path()).c_str(), 0755) != 0 ||
        chmod(toUtf8(recording.path).c_str(), 0644) != 0) {
        recording.impossible = "the recording could not be written";
        return recording;
    }
    recording.runAs = {L"/usr/bin/setpriv", L"--reuid=65534", L"--regid=65534", L"--clear-groups"};
    return recording;
}

void releaseUnwritableRecording(const UnwritableRecording&) {}

}  // namespace zelk::test
