#pragma once

#include <objidl.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/unique_handle_win32.h"
#include "encoders/periodic_commit.h"

namespace zelk {

// Makes a file durable: FlushFileBuffers on the handle given, answering 0
// or the Windows error. Tests put their own in its place.
using FileFlush = std::function<DWORD(HANDLE)>;

DWORD flushFileBuffers(HANDLE file);

// The file of an MP4 recording that Media Foundation writes into (wrapped
// with MFCreateMFByteStreamOnStream), so that it can be made durable while
// it records: every write goes straight to the file with WriteFile, nothing
// is held in the process, and once a second at most a thread of its own
// flushes the file to the disk. That flush runs on a second handle to the
// file: on the writing handle it would wait behind the writes and hold them
// up in turn. Both handles are the stream's own and are closed by close,
// whoever still holds a reference to the stream.
//
// The first write or flush that fails is kept (failure): the writer reports
// it at its next sample, and a later flush that passes does not clear it,
// since the disk may have lost what it was given.
class DurableFileStream final : public IStream {
public:
    // Creates or empties path; the stream starts with one reference. On
    // failure the Windows error is returned and nothing is left open.
    static DWORD open(const std::wstring& path, FileFlush flush, DurableFileStream*& stream);

    DurableFileStream(const DurableFileStream&) = delete;
    DurableFileStream& operator=(const DurableFileStream&) = delete;

    // Waits for a flush under way and flushes on this thread: the file is
    // durable as written. 0, or the error of this or an earlier failure.
    DWORD finish();
    // 0, or the Windows error of the first write or flush that failed.
    DWORD failure();
    // Ends the flushes and closes both handles; the stream answers
    // STG_E_REVERTED from then on.
    void close();
    void setFlushInterval(int milliseconds);

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // ISequentialStream
    HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG size, ULONG* read) override;
    HRESULT STDMETHODCALLTYPE Write(const void* data, ULONG size, ULONG* written) override;
    // IStream
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin,
                                   ULARGE_INTEGER* position) override;
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override;
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*,
                                     ULARGE_INTEGER*) override;
    // Nothing is held back: the writes are in the file already. Making them
    // durable is the flush thread's work, not the writer's.
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override;
    HRESULT STDMETHODCALLTYPE Revert() override;
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override;
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override;
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override;

private:
    DurableFileStream(std::wstring path, UniqueHandle file, UniqueHandle flushHandle,
                      FileFlush flush);
    ~DurableFileStream();

    // The first failure is the one reported.
    void noteFailure(DWORD error);

    std::atomic<ULONG> references_{1};
    const std::wstring path_;
    std::mutex lock_;  // the handles, the position and the size
    UniqueHandle file_;
    UniqueHandle flushHandle_;
    std::uint64_t position_ = 0;
    std::uint64_t size_ = 0;
    DWORD writeFailure_ = 0;
    // Flushes through flushHandle_: ended before the handles are closed.
    std::unique_ptr<PeriodicCommit> flushes_;
};

}  // namespace zelk
