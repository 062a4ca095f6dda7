#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zelk {

// One temporary file of the replay buffer, private to this process and
// removed by the system once it is closed, also when the process dies.
// Payloads are written one after another at the end; reads go to any offset.
class SegmentFile {
public:
    virtual ~SegmentFile() = default;
    // Writes size bytes at offset (the end of what was written so far); false
    // on any failure or short write.
    virtual bool writeAt(std::uint64_t offset, const void* data, std::size_t size) = 0;
    // Reads exactly size bytes at offset; false on any failure or short read.
    virtual bool readAt(std::uint64_t offset, void* buffer, std::size_t size) = 0;
};

// Creates the segment files in the system's temporary folder.
class SegmentFiles {
public:
    virtual ~SegmentFiles() = default;
    // Raises kMessageNeedLocalTempFolder, kMessageTempFileFailed or
    // kMessageMediaFailure (with the result code).
    virtual std::unique_ptr<SegmentFile> create() = 0;
};

// The temporary folder is looked up on every create, as the system does.
SegmentFiles& platformSegmentFiles();

// The name of segment files that carry one: "Zelk-", a GUID in braces, ".tmp".
constexpr const wchar_t* kSegmentNamePrefix = L"Zelk-";
constexpr const wchar_t* kSegmentNameSuffix = L".tmp";

constexpr const wchar_t* kMessageNeedLocalTempFolder = L"Буферу нужна локальная временная папка.";
constexpr const wchar_t* kMessageTempFileFailed = L"Не удалось открыть временный файл повтора.";
// The engine's general message for a failed media or system call.
constexpr const wchar_t* kMessageMediaFailure = L"Ошибка обработки медиа.";

}  // namespace zelk
