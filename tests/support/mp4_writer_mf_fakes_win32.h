/*
 * Answers the writer's Media Foundation calls with scripted results and records what was asked. A
 * test fills a FakeMediaFoundation and points current() at it; the entry points that api() lists
 * then create attribute stores, media types, buffers, samples and sink writers that behave as COM
 * objects. The sink writer keeps a reference to that state, so the state must outlive it, and it
 * copies types and samples into the state's records as they arrive. Given a byte stream, it also
 * writes boxes through to the stream below. Results have to be set before the call they steer.
 */
#pragma once

// Fakes of the Media Foundation objects the MP4 writer uses, so that its media
// types, its call sequence and every failure path run without Media
// Foundation (Wine has no MP4 sink writer). The entry points of
// MediaFoundationApi are plain functions; they reach the test's state through
// FakeMediaFoundation::current().

#include "encoders/media_foundation_win32.h"
#include "encoders/mp4_writer_mf_win32.h"
#include "tests/support/fake_com_win32.h"
#include "tests/support/mp4_fragments_fixture.h"

#include <mferror.h>
#include <mftransform.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace zelk::test {

// Takes over the one reference of a new object. mingw's ComPtr::Attach adds a
// reference of its own (the Windows SDK's does not), so it cannot be used here.
template <typename T>
Microsoft::WRL::ComPtr<T> adopt(T* object) {
    // The constructor adds a reference to the one the object was born with, making two; Release
    // goes back to one, which owner now holds alone. The caller must not release the raw pointer
    // again.
    Microsoft::WRL::ComPtr<T> owner(object);
    object->Release();
    return owner;
}

// GUID has no operator<, so the maps order keys by their 16 raw bytes. The struct has no padding,
// which makes equal GUIDs compare equal; the order itself means nothing.
struct GuidLess {
    bool operator()(const GUID& a, const GUID& b) const {
        return std::memcmp(&a, &b, sizeof(GUID)) < 0;
    }
};

using AttributeValue = std::variant<UINT32, UINT64, GUID, std::wstring>;
using AttributeMap = std::map<GUID, AttributeValue, GuidLess>;

// A fake whose further interfaces (an IMFAttributes beside its own, the
// sink writer's extension) depend on its state: answers says which.
template <typename Interface>
class FakeComObject : public FakeCom<Interface> {
protected:
    // Each subclass accepts its own interface and then asks its base, so the chain ends here at
    // IUnknown. An override that does not call its base loses the interfaces accepted further
    // down.
    virtual bool answers(REFIID iid) const { return iid == IID_IUnknown; }
    // One pointer serves for each accepted interface because COM interfaces inherit singly: the
    // method table of an IMFSample starts with the methods of IMFAttributes. Null refuses the
    // interface.
    IUnknown* other(REFIID iid) override {
        return answers(iid) ? static_cast<Interface*>(this) : nullptr;
    }
};

// IMFAttributes over a map; the setters may be made to fail for one key.
template <typename Interface>
class FakeAttributesOf : public FakeComObject<Interface> {
public:
    // Open to the other fakes and to tests, which can read and fill it directly. Writing here goes
    // past failingKey, since only set checks that.
    AttributeMap values;
    GUID failingKey = GUID_NULL;
    HRESULT failingResult = S_OK;

    // Methods that these fakes do not model answer E_NOTIMPL, so code that starts to depend on one
    // gets a failure and not made-up data.
    HRESULT STDMETHODCALLTYPE GetItem(REFGUID, PROPVARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetItemType(REFGUID key, MF_ATTRIBUTE_TYPE* type) override {
        const auto found = values.find(key);
        if (found == values.end()) {
            return MF_E_ATTRIBUTENOTFOUND;
        }
        // Listed in the order of AttributeValue's alternatives, because the variant's index picks
        // the entry: a stored GUID has index 2 and gives MF_ATTRIBUTE_GUID. A new alternative
        // needs its entry at the same position here.
        static const MF_ATTRIBUTE_TYPE types[] = {MF_ATTRIBUTE_UINT32, MF_ATTRIBUTE_UINT64,
                                                  MF_ATTRIBUTE_GUID, MF_ATTRIBUTE_STRING};
        *type = types[found->second.index()];
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CompareItem(REFGUID, REFPROPVARIANT, WINBOOL*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Compare(IMFAttributes*, MF_ATTRIBUTES_MATCH_TYPE, WINBOOL*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetUINT32(REFGUID key, UINT32* value) override {
        return get(key, value);
    }
    HRESULT STDMETHODCALLTYPE GetUINT64(REFGUID key, UINT64* value) override {
        return get(key, value);
    }
    HRESULT STDMETHODCALLTYPE GetDouble(REFGUID, double*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetGUID(REFGUID key, GUID* value) override { return get(key, value); }
    HRESULT STDMETHODCALLTYPE GetStringLength(REFGUID key, UINT32* length) override {
        std::wstring text;
        const HRESULT hr = get(key, &text);
        if (SUCCEEDED(hr)) {
            *length = static_cast<UINT32>(text.size());
        }
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetString(REFGUID key, LPWSTR buffer, UINT32 size,
                                        UINT32* length) override {
        std::wstring text;
        const HRESULT hr = get(key, &text);
        if (FAILED(hr)) {
            return hr;
        }
        // size has to count the terminating null: "abc" needs a buffer of 4 characters, and 3 is
        // refused before the buffer is touched. The length reported below leaves the null out.
        if (text.size() + 1 > size) {
            return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
        }
        std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        if (length) {
            *length = static_cast<UINT32>(text.size());
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAllocatedString(REFGUID, LPWSTR*, UINT32*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetBlobSize(REFGUID, UINT32*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetBlob(REFGUID, UINT8*, UINT32, UINT32*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetAllocatedBlob(REFGUID, UINT8**, UINT32*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetUnknown(REFGUID, REFIID, LPVOID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetItem(REFGUID, REFPROPVARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeleteItem(REFGUID key) override {
        values.erase(key);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DeleteAllItems() override {
        values.clear();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetUINT32(REFGUID key, UINT32 value) override {
        return set(key, value);
    }
    HRESULT STDMETHODCALLTYPE SetUINT64(REFGUID key, UINT64 value) override {
        return set(key, value);
    }
    HRESULT STDMETHODCALLTYPE SetDouble(REFGUID, double) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetGUID(REFGUID key, REFGUID value) override {
        return set(key, GUID(value));
    }
    HRESULT STDMETHODCALLTYPE SetString(REFGUID key, LPCWSTR value) override {
        // Stores a copy, so the caller may free its text after the call. value must not be null,
        // since a std::wstring is built from it.
        return set(key, std::wstring(value));
    }
    HRESULT STDMETHODCALLTYPE SetBlob(REFGUID, const UINT8*, UINT32) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetUnknown(REFGUID, IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockStore() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE UnlockStore() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetCount(UINT32* count) override {
        *count = static_cast<UINT32>(values.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetItemByIndex(UINT32, GUID*, PROPVARIANT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CopyAllItems(IMFAttributes*) override { return E_NOTIMPL; }

protected:
    bool answers(REFIID iid) const override {
        return iid == __uuidof(IMFAttributes) || FakeComObject<Interface>::answers(iid);
    }

private:
    // The type must match exactly, with no conversion: a value stored by SetUINT32 and read
    // through GetUINT64 gives MF_E_INVALIDTYPE, and an absent key MF_E_ATTRIBUTENOTFOUND. The
    // output is left untouched in both cases.
    template <typename T>
    HRESULT get(REFGUID key, T* value) const {
        const auto found = values.find(key);
        if (found == values.end()) {
            return MF_E_ATTRIBUTENOTFOUND;
        }
        const T* stored = std::get_if<T>(&found->second);
        if (!stored) {
            return MF_E_INVALIDTYPE;
        }
        *value = *stored;
        return S_OK;
    }
    HRESULT set(REFGUID key, AttributeValue value) {
        // The scripted failure comes before the store, so an earlier value of the key survives it.
        // Other keys are stored as normal, which lets a test fail one setter in the middle of a
        // longer sequence.
        if (key == failingKey) {
            return failingResult;
        }
        values[key] = std::move(value);
        return S_OK;
    }
};

using FakeAttributes = FakeAttributesOf<IMFAttributes>;

// A media type is nothing more than its attributes: the major type is looked up under
// MF_MT_MAJOR_TYPE, so asking before it is set gives MF_E_ATTRIBUTENOTFOUND.
class FakeMediaType final : public FakeAttributesOf<IMFMediaType> {
public:
    HRESULT STDMETHODCALLTYPE GetMajorType(GUID* major) override {
        return GetGUID(MF_MT_MAJOR_TYPE, major);
    }
    HRESULT STDMETHODCALLTYPE IsCompressedFormat(WINBOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsEqual(IMFMediaType*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRepresentation(GUID, LPVOID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FreeRepresentation(GUID, LPVOID) override { return E_NOTIMPL; }

protected:
    bool answers(REFIID iid) const override {
        return iid == __uuidof(IMFMediaType) || FakeAttributesOf<IMFMediaType>::answers(iid);
    }
};

// A block of memory with a fixed capacity and a separate valid length. It starts filled with 0xCD
// and not with zeros, so bytes that the writer left out show in the recorded sample, and with
// length 0, so a forgotten SetCurrentLength shows as an empty one.
class FakeMediaBuffer final : public FakeComObject<IMFMediaBuffer> {
public:
    explicit FakeMediaBuffer(DWORD maxLength) : bytes(maxLength, 0xCD) {}

    std::vector<BYTE> bytes;
    DWORD currentLength = 0;
    int locks = 0;  // outstanding

    // Hands out the vector's own storage, which stays in place because no method here resizes it.
    // Locks are counted, so they may nest, and either length pointer may be null.
    HRESULT STDMETHODCALLTYPE Lock(BYTE** data, DWORD* maxLength, DWORD* current) override {
        ++locks;
        *data = bytes.data();
        if (maxLength) {
            *maxLength = static_cast<DWORD>(bytes.size());
        }
        if (current) {
            *current = currentLength;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Unlock() override {
        if (locks == 0) {
            return MF_E_INVALIDREQUEST;
        }
        --locks;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCurrentLength(DWORD* length) override {
        *length = currentLength;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCurrentLength(DWORD length) override {
        // The capacity itself is allowed: with a buffer of 100 bytes, 100 passes and 101 fails,
        // leaving the old length. WriteSample relies on this bound when it copies the first
        // currentLength bytes.
        if (length > bytes.size()) {
            return E_INVALIDARG;
        }
        currentLength = length;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD* length) override {
        *length = static_cast<DWORD>(bytes.size());
        return S_OK;
    }

protected:
    bool answers(REFIID iid) const override {
        return iid == __uuidof(IMFMediaBuffer) || FakeComObject::answers(iid);
    }
};

// time and duration start at −1, so a sample written without them can be told from one at time 0.
// The sample holds references to its buffers and not their bytes; those are copied when
// WriteSample records it.
class FakeSample final : public FakeAttributesOf<IMFSample> {
public:
    LONGLONG time = -1;
    LONGLONG duration = -1;
    std::vector<Microsoft::WRL::ComPtr<FakeMediaBuffer>> buffers;

    HRESULT STDMETHODCALLTYPE GetSampleFlags(DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSampleFlags(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSampleTime(LONGLONG* value) override {
        *value = time;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSampleTime(LONGLONG value) override {
        time = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSampleDuration(LONGLONG* value) override {
        *value = duration;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSampleDuration(LONGLONG value) override {
        duration = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBufferCount(DWORD* count) override {
        *count = static_cast<DWORD>(buffers.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBufferByIndex(DWORD, IMFMediaBuffer**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ConvertToContiguousBuffer(IMFMediaBuffer**) override {
        return E_NOTIMPL;
    }
    // emplace_back builds a ComPtr, which adds a reference of its own, so the buffer stays alive
    // after the caller has let go of it.
    HRESULT STDMETHODCALLTYPE AddBuffer(IMFMediaBuffer* buffer) override {
        // Only buffers of MFCreateMemoryBuffer (the fake's) reach a sample.
        buffers.emplace_back(static_cast<FakeMediaBuffer*>(buffer));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemoveBufferByIndex(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveAllBuffers() override {
        buffers.clear();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTotalLength(DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyToBuffer(IMFMediaBuffer*) override { return E_NOTIMPL; }

protected:
    bool answers(REFIID iid) const override {
        return iid == __uuidof(IMFSample) || FakeAttributesOf<IMFSample>::answers(iid);
    }
};

// Stands for one transform of the chain, of which just the attributes can be read.
class FakeTransform final : public FakeComObject<IMFTransform> {
public:
    Microsoft::WRL::ComPtr<FakeAttributes> attributes;  // null: GetAttributes fails
    HRESULT getAttributesResult = S_OK;

    HRESULT STDMETHODCALLTYPE GetStreamLimits(DWORD*, DWORD*, DWORD*, DWORD*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetStreamCount(DWORD*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetStreamIDs(DWORD, DWORD*, DWORD, DWORD*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetInputStreamInfo(DWORD, MFT_INPUT_STREAM_INFO*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetOutputStreamInfo(DWORD, MFT_OUTPUT_STREAM_INFO*) override {
        return E_NOTIMPL;
    }
    // getAttributesResult is checked first, so a scripted failure wins over attributes that are
    // present. On success the caller owns the reference added here and must release it.
    HRESULT STDMETHODCALLTYPE GetAttributes(IMFAttributes** result) override {
        if (FAILED(getAttributesResult)) {
            return getAttributesResult;
        }
        if (!attributes) {
            return E_NOTIMPL;
        }
        *result = attributes.Get();
        (*result)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetInputStreamAttributes(DWORD, IMFAttributes**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetOutputStreamAttributes(DWORD, IMFAttributes**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DeleteInputStream(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddInputStreams(DWORD, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetInputAvailableType(DWORD, DWORD, IMFMediaType**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetOutputAvailableType(DWORD, DWORD, IMFMediaType**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetInputType(DWORD, IMFMediaType*, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetOutputType(DWORD, IMFMediaType*, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetInputCurrentType(DWORD, IMFMediaType**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetOutputCurrentType(DWORD, IMFMediaType**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetInputStatus(DWORD, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetOutputStatus(DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetOutputBounds(LONGLONG, LONGLONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ProcessEvent(DWORD, IMFMediaEvent*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ProcessMessage(MFT_MESSAGE_TYPE, ULONG_PTR) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ProcessInput(DWORD, IMFSample*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ProcessOutput(DWORD, DWORD, MFT_OUTPUT_DATA_BUFFER*,
                                            DWORD*) override {
        return E_NOTIMPL;
    }

protected:
    bool answers(REFIID iid) const override {
        return iid == __uuidof(IMFTransform) || FakeComObject::answers(iid);
    }
};

// One entry of the video stream's transform chain as GetTransformForStream
// reports it.
struct TransformSlot {
    // When this is a failure, GetTransformForStream returns before it writes the category and the
    // transform, and the other fields have no effect.
    HRESULT result = S_OK;  // of GetTransformForStream
    GUID category = MFT_CATEGORY_VIDEO_ENCODER;
    bool noTransform = false;
    HRESULT getAttributesResult = S_OK;
    std::map<GUID, std::wstring, GuidLess> strings;
};

// A copy taken during WriteSample, so later changes to the sample or its buffer do not reach it.
// length, outstandingLocks and bytes describe the first buffer alone, and bufferCount shows
// whether there were others. An outstandingLocks above 0 means that the sample was handed over
// while its buffer was still locked.
struct WrittenSample {
    DWORD stream;
    LONGLONG time;
    LONGLONG duration;
    DWORD length;
    int bufferCount;
    int outstandingLocks;
    std::vector<BYTE> bytes;
};

// The byte stream Media Foundation makes over the writer's own file
// (MFCreateMFByteStreamOnStream): every call goes to the stream.
class FakeByteStream final : public FakeComObject<IMFByteStream> {
public:
    explicit FakeByteStream(IStream* stream) : stream_(stream) {}

    HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* capabilities) override {
        *capabilities =
            MFBYTESTREAM_IS_READABLE | MFBYTESTREAM_IS_WRITABLE | MFBYTESTREAM_IS_SEEKABLE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetLength(QWORD* length) override {
        // STATFLAG_NONAME keeps Stat from allocating a name that would have to be freed. stat
        // starts zeroed, so a failure that leaves it alone reports length 0 beside the error.
        STATSTG stat{};
        const HRESULT hr = stream_->Stat(&stat, STATFLAG_NONAME);
        *length = stat.cbSize.QuadPart;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE SetLength(QWORD length) override {
        ULARGE_INTEGER size;
        size.QuadPart = length;
        return stream_->SetSize(size);
    }
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(QWORD* position) override {
        return seek(STREAM_SEEK_CUR, 0, position);
    }
    HRESULT STDMETHODCALLTYPE SetCurrentPosition(QWORD position) override {
        return seek(STREAM_SEEK_SET, static_cast<LONGLONG>(position), nullptr);
    }
    HRESULT STDMETHODCALLTYPE IsEndOfStream(WINBOOL* end) override {
        QWORD position = 0;
        QWORD length = 0;
        GetCurrentPosition(&position);
        GetLength(&length);
        *end = position >= length;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Read(BYTE* buffer, ULONG size, ULONG* read) override {
        return stream_->Read(buffer, size, read);
    }
    HRESULT STDMETHODCALLTYPE BeginRead(BYTE*, ULONG, IMFAsyncCallback*, IUnknown*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EndRead(IMFAsyncResult*, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Write(const BYTE* data, ULONG size, ULONG* written) override {
        return stream_->Write(data, size, written);
    }
    HRESULT STDMETHODCALLTYPE BeginWrite(const BYTE*, ULONG, IMFAsyncCallback*,
                                         IUnknown*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EndWrite(IMFAsyncResult*, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Seek(MFBYTESTREAM_SEEK_ORIGIN origin, LONGLONG offset, DWORD,
                                   QWORD* position) override {
        return seek(origin == msoBegin ? STREAM_SEEK_SET : STREAM_SEEK_CUR, offset, position);
    }
    // Becomes a commit of the stream below, whereas Close does nothing: the stream stays open for
    // its owner.
    HRESULT STDMETHODCALLTYPE Flush() override { return stream_->Commit(STGC_DEFAULT); }
    HRESULT STDMETHODCALLTYPE Close() override { return S_OK; }

    // Writes all of bytes at the current position.
    HRESULT writeAll(const std::string& bytes) {
        ULONG written = 0;
        const HRESULT hr = Write(reinterpret_cast<const BYTE*>(bytes.data()),
                                 static_cast<ULONG>(bytes.size()), &written);
        // A short write that reports success still counts as a failure, since the boxes written
        // after it would sit at wrong offsets.
        return FAILED(hr) ? hr : (written == bytes.size() ? S_OK : E_FAIL);
    }

protected:
    bool answers(REFIID iid) const override {
        return iid == __uuidof(IMFByteStream) || FakeComObject::answers(iid);
    }

private:
    // position may be null, as SetCurrentPosition passes it.
    HRESULT seek(DWORD origin, LONGLONG offset, QWORD* position) {
        LARGE_INTEGER move;
        move.QuadPart = offset;
        ULARGE_INTEGER now{};
        const HRESULT hr = stream_->Seek(move, origin, &now);
        if (position) {
            *position = now.QuadPart;
        }
        return hr;
    }

    Microsoft::WRL::ComPtr<IStream> stream_;
};

class FakeSinkWriter;

// What the fakes answer and what they saw, for one test.
struct FakeMediaFoundation {
    // Returns the static pointer by reference, so a test assigns through it. It is null until
    // then, and the entry points dereference it at once: it has to point to a live object before
    // the first of them is called, and for as long as they may be.
    static FakeMediaFoundation*& current() {
        static FakeMediaFoundation* state = nullptr;
        return state;
    }

    // Entry-point results.
    HRESULT startup = S_OK;
    HRESULT createAttributes = S_OK;
    HRESULT createSinkWriter = S_OK;
    // createSinkWriterFromUrl checks createSinkWriter first, then this, then refuseByteStream, so
    // the writer sees the first failure in that order. A creation without the fragmented container
    // skips this check and can still succeed.
    HRESULT refuseFragments = S_OK;  // the writer's creation with the fragmented container
    HRESULT refuseByteStream = S_OK;  // the writer's creation over a byte stream
    bool byteStreams = true;          // the system has MFCreateMFByteStreamOnStream
    HRESULT createByteStream = S_OK;  // its result
    HRESULT beginFragments = S_OK;   // BeginWriting of a writer made for fragments
    HRESULT createMediaType = S_OK;
    // The count runs on over the life of this state and includes refused calls: 2 fails the third
    // request with E_OUTOFMEMORY, unless createMediaType is itself a failure, which is then
    // returned. −1 matches no request.
    int failMediaTypeNumber = -1;       // the n-th MFCreateMediaType (from 0) fails
    // Copied into each media type at its creation; the stores made by MFCreateAttributes do not
    // get it.
    GUID failingSetterKey = GUID_NULL;  // a media type setter that fails
    HRESULT failingSetterResult = E_OUTOFMEMORY;
    HRESULT createMemoryBuffer = S_OK;
    HRESULT createSample = S_OK;

    // Sink writer results.
    DWORD firstStreamIndex = 0;
    HRESULT addStream[2] = {S_OK, S_OK};  // video, audio
    HRESULT setInputMediaType[2] = {S_OK, S_OK};
    // Applies to the first stream, and just for a sink writer created with hardware transforms
    // enabled, so a second attempt without them can pass.
    bool refuseInputWithHardware = false;  // a hardware encoder that refuses NV12
    HRESULT beginWriting = S_OK;
    HRESULT writeSample = S_OK;
    HRESULT finalize = S_OK;
    bool exposeSinkWriterEx = true;
    std::vector<TransformSlot> transforms;  // beyond them: MF_E_INVALIDINDEX

    // Records.
    std::vector<std::string> calls;
    ULONG startupVersion = 0;
    // Starts different from 0, so that flags of 0 passed to MFStartup can be told from no call.
    DWORD startupFlags = 0xFFFFFFFF;
    int liveObjectsAtShutdown = -1;  // fake objects still alive at the last MFShutdown
    std::wstring path;
    // Gets an entry for each creation attempt, refused ones included. A null and an empty
    // attribute store both give an empty map; writerHadAttributes tells them apart at the same
    // position.
    std::vector<AttributeMap> writerAttributes;  // per sink writer; empty for none
    std::vector<bool> writerHadAttributes;
    std::vector<AttributeMap> addedTypes;
    std::vector<std::pair<DWORD, AttributeMap>> inputTypes;
    // Has the same positions as inputTypes, since SetInputMediaType appends to both before it can
    // fail.
    std::vector<AttributeMap> encodingParameters;  // of each SetInputMediaType; empty for none
    std::vector<DWORD> transformQueries;           // stream index of each GetTransformForStream
    std::vector<WrittenSample> samples;
    int mediaTypesCreated = 0;

    MediaFoundationApi api() const;
};

// Over a byte stream the fake writes a file as the MPEG-4 sinks lay it out:
// with fragments, a "moov" without samples (the sound's edit list hiding one
// AAC frame of priming) at BeginWriting and a fragment for each sample (the
// first sound sample after the priming frame); the plain container puts the
// samples into one "mdat" whose size Finalize writes back at its start.
// Each sample keeps only its first 64 bytes.
class FakeSinkWriter final : public FakeComObject<IMFSinkWriterEx> {
public:
    static constexpr std::uint32_t kVideoTimescale = 10'000'000;  // Media Foundation's own unit
    static constexpr std::uint32_t kPriming = 1'024;

    // byteStream has to come from createByteStreamOnStream, because it is cast to FakeByteStream.
    // When it is null, file_ stays empty and the sink writer records its calls without writing a
    // file.
    FakeSinkWriter(FakeMediaFoundation& fake, bool hardware, bool fragments,
                   IMFByteStream* byteStream)
        : fake_(fake),
          hardware_(hardware),
          fragments_(fragments),
          file_(static_cast<FakeByteStream*>(byteStream)) {}

    HRESULT STDMETHODCALLTYPE AddStream(IMFMediaType* type, DWORD* index) override {
        // Order decides the kind: the first stream added counts as video, later ones as audio.
        // streams_ grows only on success, so a refused stream uses up no index. With
        // firstStreamIndex 3, the two streams get 3 and 4.
        const std::size_t which = streams_;
        fake_.calls.push_back(which == 0 ? "AddStream video" : "AddStream audio");
        fake_.addedTypes.push_back(static_cast<FakeMediaType*>(type)->values);
        const HRESULT hr = fake_.addStream[which < 2 ? which : 1];
        if (SUCCEEDED(hr)) {
            *index = fake_.firstStreamIndex + static_cast<DWORD>(streams_++);
        }
        return hr;
    }
    HRESULT STDMETHODCALLTYPE SetInputMediaType(DWORD index, IMFMediaType* type,
                                                IMFAttributes* parameters) override {
        const DWORD which = index - fake_.firstStreamIndex;
        fake_.calls.push_back("SetInputMediaType " + std::to_string(index) +
                              (parameters ? " with parameters" : ""));
        fake_.inputTypes.emplace_back(index, static_cast<FakeMediaType*>(type)->values);
        fake_.encodingParameters.push_back(
            parameters ? static_cast<FakeAttributes*>(parameters)->values : AttributeMap{});
        if (which == 0 && hardware_ && fake_.refuseInputWithHardware) {
            return MF_E_INVALIDMEDIATYPE;
        }
        return fake_.setInputMediaType[which < 2 ? which : 1];
    }
    HRESULT STDMETHODCALLTYPE BeginWriting() override {
        fake_.calls.push_back("BeginWriting");
        // beginFragments is tested first and touches just fragmented writers. After it, a missing
        // file ends the call with beginWriting's result, S_OK included.
        if (fragments_ && FAILED(fake_.beginFragments)) {
            return fake_.beginFragments;
        }
        if (FAILED(fake_.beginWriting) || !file_) {
            return fake_.beginWriting;
        }
        if (!fragments_) {
            // Opens the "mdat" with size 8, the bare header, as its length is not known yet.
            // Samples are then appended behind it, and Finalize overwrites the size.
            return file_->writeAll(mp4Box("ftyp", "isom" + be32(512) + "isommp41") + be32(8) +
                                   "mdat");
        }
        std::vector<FragmentTrack> tracks = {{1, "vide", kVideoTimescale, {}}};
        // Track ids 1 and 2 have to match those that writeToFile puts into its fragments. The
        // sound track appears when a second stream was added, and its edit starts at media time
        // 1,024, just past the priming frame.
        if (streams_ > 1) {
            tracks.push_back({2, "soun", 48'000, {{0, kPriming}}});
        }
        return file_->writeAll(fragmentedHead(tracks));
    }
    HRESULT STDMETHODCALLTYPE WriteSample(DWORD index, IMFSample* sample) override {
        auto* fakeSample = static_cast<FakeSample*>(sample);
        WrittenSample written{index,
                              fakeSample->time,
                              fakeSample->duration,
                              0,
                              static_cast<int>(fakeSample->buffers.size()),
                              0,
                              {}};
        if (!fakeSample->buffers.empty()) {
            const FakeMediaBuffer& buffer = *fakeSample->buffers[0].Get();
            written.length = buffer.currentLength;
            written.outstandingLocks = buffer.locks;
            written.bytes.assign(buffer.bytes.begin(), buffer.bytes.begin() + buffer.currentLength);
        }
        fake_.calls.push_back("WriteSample " + std::to_string(index));
        // A scripted failure keeps the sample out of the file but not out of the records, so
        // samples counts attempts. The file comes first because written is moved away below.
        HRESULT hr = fake_.writeSample;
        if (SUCCEEDED(hr) && file_) {
            hr = writeToFile(index - fake_.firstStreamIndex == 1, written);
        }
        fake_.samples.push_back(std::move(written));
        return hr;
    }
    HRESULT STDMETHODCALLTYPE SendStreamTick(DWORD, LONGLONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PlaceMarker(DWORD, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NotifyEndOfSegment(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Flush(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Finalize() override {
        fake_.calls.push_back("Finalize");
        // Fragments are complete as they are written, so just the plain container has a size to
        // fill in.
        if (FAILED(fake_.finalize) || !file_ || fragments_) {
            return fake_.finalize;
        }
        // The plain container's "mdat" size, written back.
        QWORD end = 0;
        HRESULT hr = file_->GetCurrentPosition(&end);
        // Builds the same "ftyp" as BeginWriting to find where "mdat" starts, so the two must stay
        // alike. It is 24 bytes long: with 100 bytes of media the end is 24 + 8 + 100 = 132 and
        // the size becomes 108, header included.
        const std::uint64_t mdat = mp4Box("ftyp", "isom" + be32(512) + "isommp41").size();
        if (SUCCEEDED(hr)) {
            hr = file_->SetCurrentPosition(mdat);
        }
        if (SUCCEEDED(hr)) {
            hr = file_->writeAll(be32(static_cast<std::uint32_t>(end - mdat)));
        }
        // Goes back to the end, since the stream would otherwise be left just after the size
        // field, where a further write would land on the type "mdat".
        if (SUCCEEDED(hr)) {
            hr = file_->SetCurrentPosition(end);
        }
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetServiceForStream(DWORD, REFGUID, REFIID, void**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetStatistics(DWORD, MF_SINK_WRITER_STATISTICS*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetTransformForStream(DWORD index, DWORD transformIndex,
                                                    GUID* category,
                                                    IMFTransform** transform) override {
        // The stream index is recorded but does not choose the chain: whichever stream is asked
        // for gets the same slots. With two slots, transform index 2 is the first to be refused,
        // which ends a caller's walk.
        fake_.transformQueries.push_back(index);
        if (transformIndex >= fake_.transforms.size()) {
            return MF_E_INVALIDINDEX;
        }
        const TransformSlot& slot = fake_.transforms[transformIndex];
        if (FAILED(slot.result)) {
            return slot.result;
        }
        *category = slot.category;
        *transform = nullptr;
        if (!slot.noTransform) {
            // Each query makes a new transform, whose one reference passes to the caller. adopt
            // leaves the transform as sole owner of its attributes; a ComPtr built straight from
            // new would leave one reference too many, and the store would outlive the transform.
            auto* made = new FakeTransform;
            made->getAttributesResult = slot.getAttributesResult;
            made->attributes = adopt(new FakeAttributes);
            for (const auto& [key, text] : slot.strings) {
                made->attributes->values[key] = text;
            }
            *transform = made;
        }
        return S_OK;
    }

protected:
    bool answers(REFIID iid) const override {
        // Clearing exposeSinkWriterEx hides the extension although the object still implements it,
        // as on a system whose sink writer lacks that interface.
        return iid == __uuidof(IMFSinkWriter) ||
               (fake_.exposeSinkWriterEx && iid == __uuidof(IMFSinkWriterEx)) ||
               FakeComObject::answers(iid);
    }

private:
    HRESULT writeToFile(bool audio, const WrittenSample& sample) {
        const std::string bytes(
            sample.bytes.begin(),
            sample.bytes.begin() + std::min<std::size_t>(sample.bytes.size(), 64));
        if (!fragments_) {
            return file_->writeAll(bytes);
        }
        std::string fragments;
        if (audio) {
            // Ahead of the first sound goes the priming frame: 1,024 frames from media time 0,
            // which the edit list hides.
            if (audioFrames_ == 0) {
                fragments += fragment(++sequence_, 2, 0, {{kPriming, std::string(8, '\0')}});
            }
            // Four bytes make one frame of 16-bit stereo. The count comes from the full length and
            // not from the bytes kept: 1,920 bytes give 480 frames at media time 1,024, and the
            // next sample then starts at 1,504. sample.time plays no part for sound.
            const auto frames = static_cast<std::uint32_t>(sample.length / 4);
            fragments += fragment(++sequence_, 2, kPriming + audioFrames_, {{frames, bytes}});
            audioFrames_ += frames;
        } else {
            // Converts units of 100 ns to the track's timescale. The two are equal at the present
            // kVideoTimescale, so the value comes out unchanged.
            const auto at = [](LONGLONG time) {
                return static_cast<std::uint64_t>(time) * kVideoTimescale / 10'000'000;
            };
            // The duration is the difference of two converted times and is not converted by
            // itself, so rounding leaves no gap between frames. At a timescale of 90,000, times
            // 333,333 and 666,666 would become 2,999 and 5,999: a duration of 3,000, where
            // converting 333,333 alone gives 2,999.
            fragments += fragment(
                ++sequence_, 1, at(sample.time),
                {{static_cast<std::uint32_t>(at(sample.time + sample.duration) - at(sample.time)),
                  bytes}});
        }
        return file_->writeAll(fragments);
    }

    FakeMediaFoundation& fake_;
    bool hardware_;
    bool fragments_;
    Microsoft::WRL::ComPtr<FakeByteStream> file_;
    std::size_t streams_ = 0;
    // Shared by both tracks and raised before use, so the fragments count 1, 2, 3 in the order of
    // the file.
    std::uint32_t sequence_ = 0;
    std::uint64_t audioFrames_ = 0;
};

namespace fake_entry {

inline HRESULT WINAPI startup(ULONG version, DWORD flags) {
    FakeMediaFoundation& fake = *FakeMediaFoundation::current();
    fake.calls.push_back("MFStartup");
    fake.startupVersion = version;
    fake.startupFlags = flags;
    return fake.startup;
}

inline HRESULT WINAPI shutdown() {
    FakeMediaFoundation& fake = *FakeMediaFoundation::current();
    fake.calls.push_back("MFShutdown");
    // Fakes that are still referenced at this point give a count above 0. A later shutdown
    // overwrites it.
    fake.liveObjectsAtShutdown = liveFakeComObjects();
    return S_OK;
}

inline HRESULT WINAPI createMediaType(IMFMediaType** type) {
    FakeMediaFoundation& fake = *FakeMediaFoundation::current();
    const int number = fake.mediaTypesCreated++;
    fake.calls.push_back("MFCreateMediaType");
    if (FAILED(fake.createMediaType) || number == fake.failMediaTypeNumber) {
        return FAILED(fake.createMediaType) ? fake.createMediaType : E_OUTOFMEMORY;
    }
    auto* made = new FakeMediaType;
    made->failingKey = fake.failingSetterKey;
    made->failingResult = fake.failingSetterResult;
    *type = made;
    return S_OK;
}

inline HRESULT WINAPI createAttributes(IMFAttributes** attributes, UINT32) {
    FakeMediaFoundation& fake = *FakeMediaFoundation::current();
    fake.calls.push_back("MFCreateAttributes");
    if (FAILED(fake.createAttributes)) {
        return fake.createAttributes;
    }
    *attributes = new FakeAttributes;
    return S_OK;
}

inline HRESULT WINAPI createMemoryBuffer(DWORD size, IMFMediaBuffer** buffer) {
    FakeMediaFoundation& fake = *FakeMediaFoundation::current();
    if (FAILED(fake.createMemoryBuffer)) {
        return fake.createMemoryBuffer;
    }
    *buffer = new FakeMediaBuffer(size);
    return S_OK;
}

inline HRESULT WINAPI createSample(IMFSample** sample) {
    FakeMediaFoundation& fake = *FakeMediaFoundation::current();
    if (FAILED(fake.createSample)) {
        return fake.createSample;
    }
    *sample = new FakeSample;
    return S_OK;
}

inline HRESULT WINAPI createSinkWriterFromUrl(const WCHAR* url, IMFByteStream* byteStream,
                                              IMFAttributes* attributes, IMFSinkWriter** writer) {
    FakeMediaFoundation& fake = *FakeMediaFoundation::current();
    fake.calls.push_back(byteStream ? "MFCreateSinkWriterFromURL with byte stream"
                                    : "MFCreateSinkWriterFromURL");
    fake.path = url ? url : L"";
    // Copies the attributes, since the store may be changed or released after the call.
    AttributeMap values;
    if (attributes) {
        values = static_cast<FakeAttributes*>(attributes)->values;
    }
    fake.writerAttributes.push_back(values);
    fake.writerHadAttributes.push_back(attributes != nullptr);
    if (FAILED(fake.createSinkWriter)) {
        return fake.createSinkWriter;
    }
    UINT32 hardware = 0;
    // Null attributes, a missing key, a value of another type and 0 all mean no hardware.
    const bool wantsHardware =
        attributes &&
        SUCCEEDED(attributes->GetUINT32(MF_READWRITE_ENABLE_HARDWARE_TRANSFORMS, &hardware)) &&
        hardware;
    GUID container = GUID_NULL;
    const bool wantsFragments =
        attributes && SUCCEEDED(attributes->GetGUID(MF_TRANSCODE_CONTAINERTYPE, &container)) &&
        container == zelk::kContainerFragmentedMp4;
    if (wantsFragments && FAILED(fake.refuseFragments)) {
        return fake.refuseFragments;
    }
    if (byteStream && FAILED(fake.refuseByteStream)) {
        return fake.refuseByteStream;
    }
    *writer = new FakeSinkWriter(fake, wantsHardware, wantsFragments, byteStream);
    return S_OK;
}

inline HRESULT WINAPI createByteStreamOnStream(IStream* stream, IMFByteStream** byteStream) {
    FakeMediaFoundation& fake = *FakeMediaFoundation::current();
    fake.calls.push_back("MFCreateMFByteStreamOnStream");
    if (FAILED(fake.createByteStream)) {
        return fake.createByteStream;
    }
    *byteStream = new FakeByteStream(stream);
    return S_OK;
}

}  // namespace fake_entry

// Builds the table without touching current(), which has to be set separately. With byteStreams
// false the last entry keeps its default, as on a system that lacks MFCreateMFByteStreamOnStream.
inline MediaFoundationApi FakeMediaFoundation::api() const {
    MediaFoundationApi table;
    table.startup = fake_entry::startup;
    table.shutdown = fake_entry::shutdown;
    table.createMediaType = fake_entry::createMediaType;
    table.createAttributes = fake_entry::createAttributes;
    table.createMemoryBuffer = fake_entry::createMemoryBuffer;
    table.createSample = fake_entry::createSample;
    table.createSinkWriterFromUrl = fake_entry::createSinkWriterFromUrl;
    if (byteStreams) {
        table.createByteStreamOnStream = fake_entry::createByteStreamOnStream;
    }
    return table;
}

}  // namespace zelk::test
