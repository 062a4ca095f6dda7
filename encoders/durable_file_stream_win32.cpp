/*
 * Implements a COM stream over a file on disk, with its own position, size and first write
 * failure, which lock_ guards. open makes two handles to the same path: reads, writes and size
 * changes use one, while a PeriodicCommit flushes the other. Write moves the data into the file
 * and then only requests a flush, so the caller does not wait for the disk. At the end, finish
 * comes before close, because close gives up both handles and the PeriodicCommit. The object
 * deletes itself when its last reference is released.
 */
#include "encoders/durable_file_stream_win32.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace zelk {

namespace {

// WriteFile and ReadFile take at most this much at once.
constexpr ULONG kMaxTransfer = 1u << 30;

// Splits a 64-bit offset into the two halves that Windows takes: 5 GiB (0x140000000) becomes
// Offset 0x40000000 and OffsetHigh 1. Passing the offset with each call makes position_ decide
// where a transfer lands, not the handle's own file pointer.
OVERLAPPED at(std::uint64_t offset) {
    OVERLAPPED overlapped{};
    overlapped.Offset = static_cast<DWORD>(offset);
    overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return overlapped;
}

// HRESULT_FROM_WIN32(0) would be S_OK, so a failure that left no error code is turned into a write
// fault.
HRESULT fromError(DWORD error) {
    return HRESULT_FROM_WIN32(error != 0 ? error : ERROR_WRITE_FAULT);
}

}  // namespace

DWORD flushFileBuffers(HANDLE file) {
    return FlushFileBuffers(file) ? 0 : GetLastError();
}

DWORD DurableFileStream::open(const std::wstring& path, FileFlush flush,
                              DurableFileStream*& stream) {
    stream = nullptr;
    // Readers may look at the file while it records (the recovery of a
    // crash leftover tells a file in use by its failed exclusive open); the
    // flush handle needs write sharing. Not inherited by child processes.
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return GetLastError();
    }
    // Must follow the first open: OPEN_EXISTING neither creates the file nor empties it.
    UniqueHandle flushHandle(CreateFileW(path.c_str(), GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!flushHandle) {
        return GetLastError();
    }
    try {
        // An empty flush selects the real flushFileBuffers. If the construction throws, unwinding
        // closes both handles and stream stays null.
        stream = new DurableFileStream(path, std::move(file), std::move(flushHandle),
                                       flush ? std::move(flush) : FileFlush(flushFileBuffers));
    } catch (const std::exception&) {
        // No memory, or no thread for the flushes.
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    return 0;
}

DurableFileStream::DurableFileStream(std::wstring path, UniqueHandle file, UniqueHandle flushHandle,
                                     FileFlush flush)
    : path_(std::move(path)), file_(std::move(file)), flushHandle_(std::move(flushHandle)) {
    // The callback holds the raw handle by value and takes no lock, so a slow flush does not hold
    // up Write. In return, flushHandle_ has to outlive flushes_.
    const HANDLE handle = flushHandle_.get();
    flushes_ = std::make_unique<PeriodicCommit>(
        [handle, flush = std::move(flush)] { return static_cast<int>(flush(handle)); });
}

DurableFileStream::~DurableFileStream() {
    close();
}

void DurableFileStream::close() {
    std::unique_ptr<PeriodicCommit> flushes;
    UniqueHandle file;
    UniqueHandle flushHandle;
    {
        // Emptying the members under the lock makes a second close harmless and lets later calls
        // see that the stream is closed. The flushes are ended after the lock is released, so
        // other callers are not held up meanwhile.
        std::lock_guard guard(lock_);
        flushes = std::move(flushes_);
        file = std::move(file_);
        flushHandle = std::move(flushHandle_);
    }
    // The flush thread ends before the handle it flushes is closed.
    flushes.reset();
}

DWORD DurableFileStream::finish() {
    PeriodicCommit* flushes = nullptr;
    {
        std::lock_guard guard(lock_);
        // After a failed write no final flush is tried, since the file is incomplete anyway.
        if (writeFailure_ != 0) {
            return writeFailure_;
        }
        flushes = flushes_.get();
    }
    if (!flushes) {
        return ERROR_INVALID_HANDLE;
    }
    // Called without lock_, because waiting for the disk would otherwise block the stream's other
    // methods.
    flushes->finish();
    return failure();
}

// A write failure takes precedence over a flush failure. The latter lives in flushes_, so it has
// to be asked for before close.
DWORD DurableFileStream::failure() {
    std::lock_guard guard(lock_);
    if (writeFailure_ != 0) {
        return writeFailure_;
    }
    return flushes_ ? static_cast<DWORD>(flushes_->failure()) : 0;
}

void DurableFileStream::setFlushInterval(int milliseconds) {
    std::lock_guard guard(lock_);
    if (flushes_) {
        flushes_->setInterval(milliseconds);
    }
}

// The caller holds lock_. As 0 means no failure, an error of 0 is stored as ERROR_WRITE_FAULT.
void DurableFileStream::noteFailure(DWORD error) {
    if (writeFailure_ == 0) {
        writeFailure_ = error != 0 ? error : ERROR_WRITE_FAULT;
    }
}

HRESULT DurableFileStream::QueryInterface(REFIID iid, void** out) {
    if (!out) {
        return E_POINTER;
    }
    if (iid == __uuidof(IUnknown) || iid == __uuidof(ISequentialStream) ||
        iid == __uuidof(IStream)) {
        *out = static_cast<IStream*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG DurableFileStream::AddRef() {
    return ++references_;
}

ULONG DurableFileStream::Release() {
    // The result is kept in a local because no member may be touched after delete.
    const ULONG left = --references_;
    if (left == 0) {
        delete this;
    }
    return left;
}

HRESULT DurableFileStream::Read(void* buffer, ULONG size, ULONG* read) {
    if (read) {
        *read = 0;
    }
    if (!buffer && size != 0) {
        return STG_E_INVALIDPOINTER;
    }
    std::lock_guard guard(lock_);
    if (!file_) {
        return STG_E_REVERTED;
    }
    ULONG total = 0;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    // Stops at size_ even when more was asked for: with size_ 1000 and position_ 900, a request
    // for 4096 bytes gets 100 and answers S_FALSE.
    while (total < size && position_ < size_) {
        OVERLAPPED overlapped = at(position_);
        DWORD got = 0;
        const DWORD want = std::min(size - total, kMaxTransfer);
        if (!ReadFile(file_.get(), bytes + total, want, &got, &overlapped)) {
            const DWORD error = GetLastError();
            if (error == ERROR_HANDLE_EOF) {
                break;
            }
            return fromError(error);
        }
        if (got == 0) {
            break;
        }
        total += got;
        position_ += got;
    }
    if (read) {
        *read = total;
    }
    return total < size ? S_FALSE : S_OK;
}

HRESULT DurableFileStream::Write(const void* data, ULONG size, ULONG* written) {
    if (written) {
        *written = 0;
    }
    if (!data && size != 0) {
        return STG_E_INVALIDPOINTER;
    }
    std::lock_guard guard(lock_);
    if (!file_) {
        return STG_E_REVERTED;
    }
    // A failure is final for writing: later writes are refused with the first error, so no data is
    // added after a gap.
    if (writeFailure_ != 0) {
        return fromError(writeFailure_);
    }
    ULONG total = 0;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (total < size) {
        OVERLAPPED overlapped = at(position_);
        DWORD put = 0;
        const DWORD want = std::min(size - total, kMaxTransfer);
        // A transfer of nothing counts as a failure too, otherwise the loop would never end. A
        // partial transfer just goes round again with the rest.
        if (!WriteFile(file_.get(), bytes + total, want, &put, &overlapped) || put == 0) {
            // A full disk or a lost drive: kept for the writer's message.
            noteFailure(GetLastError());
            if (written) {
                *written = total;
            }
            return fromError(writeFailure_);
        }
        total += put;
        position_ += put;
        // Overwriting earlier data leaves the size alone: 50 bytes written at 100 in a file of
        // 1000 move position_ to 150 and size_ stays 1000.
        size_ = std::max(size_, position_);
    }
    if (written) {
        *written = total;
    }
    if (flushes_) {
        flushes_->request();
    }
    return S_OK;
}

HRESULT DurableFileStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
    std::lock_guard guard(lock_);
    if (!file_) {
        return STG_E_REVERTED;
    }
    std::int64_t base = 0;
    switch (origin) {
        case STREAM_SEEK_SET:
            base = 0;
            break;
        case STREAM_SEEK_CUR:
            base = static_cast<std::int64_t>(position_);
            break;
        case STREAM_SEEK_END:
            base = static_cast<std::int64_t>(size_);
            break;
        default:
            return STG_E_INVALIDFUNCTION;
    }
    std::int64_t target = 0;
    // Rejects a sum that overflows or lands before the start, leaving position_ as it was. A
    // target past the end is allowed: from the end of 1000 bytes, -200 gives 800 and +200 gives
    // 1200.
    if (__builtin_add_overflow(base, move.QuadPart, &target) || target < 0) {
        return STG_E_INVALIDFUNCTION;
    }
    position_ = static_cast<std::uint64_t>(target);
    if (position) {
        position->QuadPart = position_;
    }
    return S_OK;
}

HRESULT DurableFileStream::SetSize(ULARGE_INTEGER size) {
    std::lock_guard guard(lock_);
    if (!file_) {
        return STG_E_REVERTED;
    }
    // The Windows structure holds a signed size, so a larger value would turn negative in the
    // cast.
    if (size.QuadPart > static_cast<ULONGLONG>(std::numeric_limits<LONGLONG>::max())) {
        return STG_E_INVALIDFUNCTION;
    }
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size.QuadPart);
    if (!SetFileInformationByHandle(file_.get(), FileEndOfFileInfo, &end, sizeof(end))) {
        const DWORD error = GetLastError();
        noteFailure(error);
        return fromError(error);
    }
    // position_ does not move, so after a cut it may lie beyond the end; Read then returns no
    // bytes.
    size_ = size.QuadPart;
    return S_OK;
}

HRESULT DurableFileStream::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) {
    return E_NOTIMPL;
}

HRESULT DurableFileStream::Commit(DWORD) {
    std::lock_guard guard(lock_);
    if (!file_) {
        return STG_E_REVERTED;
    }
    // Reports write failures only; a failed flush shows in failure and finish.
    return writeFailure_ != 0 ? fromError(writeFailure_) : S_OK;
}

HRESULT DurableFileStream::Revert() {
    return S_OK;
}

HRESULT DurableFileStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
    return STG_E_INVALIDFUNCTION;
}

HRESULT DurableFileStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
    return STG_E_INVALIDFUNCTION;
}

HRESULT DurableFileStream::Stat(STATSTG* stat, DWORD flags) {
    if (!stat) {
        return STG_E_INVALIDPOINTER;
    }
    std::memset(stat, 0, sizeof(*stat));
    std::lock_guard guard(lock_);
    if (!file_) {
        return STG_E_REVERTED;
    }
    if (!(flags & STATFLAG_NONAME)) {
        // One more character for the terminating null. The name is allocated with CoTaskMemAlloc
        // because the caller frees it, by COM's rule, with CoTaskMemFree.
        const std::size_t bytes = (path_.size() + 1) * sizeof(wchar_t);
        stat->pwcsName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (!stat->pwcsName) {
            return STG_E_INSUFFICIENTMEMORY;
        }
        std::memcpy(stat->pwcsName, path_.c_str(), bytes);
    }
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = size_;
    stat->grfMode = STGM_READWRITE;
    return S_OK;
}

HRESULT DurableFileStream::Clone(IStream**) {
    return E_NOTIMPL;
}

}  // namespace zelk
