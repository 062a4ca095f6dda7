#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "updates/update_job.h"

namespace updates {

// The installed file, opened for reading so that nobody can change it until
// the new process has started; closed when the object goes.
class HeldFile {
public:
    virtual ~HeldFile() = default;
};

// The platform steps of an installation, so that every one of them can be
// made to fail in tests.
class InstallPlatform {
public:
    virtual ~InstallPlatform() = default;
    // Full path of the running executable; empty when it cannot be had.
    virtual std::wstring executablePath() = 0;
    virtual std::uint32_t processId() = 0;
    // Creates path (which must not exist), writes all bytes and flushes them;
    // on any failure deletes it again and returns false.
    virtual bool writeNewFile(const std::wstring& path, const std::string& bytes) = 0;
    // Marks the new file as downloaded from the Internet (zone 3).
    virtual bool writeZoneStream(const std::wstring& newPath) = 0;
    // A durable rename that never replaces an existing file.
    virtual bool moveFile(const std::wstring& from, const std::wstring& to) = 0;
    virtual bool deleteFile(const std::wstring& path) = 0;
    // Opens path for reading (others may read too) and compares its size and
    // bytes with expected; null on any difference or error.
    virtual std::unique_ptr<HeldFile> openAndCompare(const std::wstring& path,
                                                     const std::string& expected) = 0;
    // Starts exe with the command line in folder; false when it cannot.
    virtual bool startProgram(const std::wstring& exe, const std::wstring& commandLine,
                              const std::wstring& folder) = 0;
};

// The 26 bytes of the zone stream: the Internet zone.
constexpr const char* kZoneIdentifier = "[ZoneTransfer]\r\nZoneId=3\r\n";

// The file names of one installation over exe.
struct InstallNames {
    std::wstring exe;
    std::wstring old;
    std::wstring fresh;  // the ".new" file
    std::wstring commandLine;
    std::wstring folder;
    std::wstring rollbackMessage;
};
InstallNames installNames(const std::wstring& exe, std::uint32_t processId, wchar_t separator);

// Replaces the running executable with the job's download and starts it with
// "--updated": true once the new version runs; false with message set, the
// old executable back in place (or the message says where its copy is).
bool installUpdate(const Job& job, InstallPlatform& platform, std::wstring& message);

// The same swap over the file exe; start = false leaves the new file
// installed and verified without starting it.
bool installUpdateAt(const Job& job, InstallPlatform& platform, const std::wstring& exe, bool start,
                     std::wstring& message);

InstallPlatform& platformInstall();

}  // namespace updates
