#include <windows.h>

#include "encoders/ffmpeg_process.h"
#include "engine/unique_handle_win32.h"

namespace zelk {

struct FfmpegProcess::Handles {
    UniqueHandle process;
    UniqueHandle pipeWrite;
};

namespace {

constexpr DWORD kPipeBytes = 262'144;
static_assert(sizeof(STARTUPINFOEXW) == 112);

// The attribute list of STARTUPINFOEXW, sized by the system and allocated
// from the process heap.
class AttributeList {
public:
    explicit AttributeList(DWORD count) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, count, 0, &size);
        if (size == 0) {
            return;
        }
        auto* list =
            static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(HeapAlloc(GetProcessHeap(), 0, size));
        if (!list) {
            return;
        }
        if (!InitializeProcThreadAttributeList(list, count, 0, &size)) {
            HeapFree(GetProcessHeap(), 0, list);
            return;
        }
        list_ = list;
    }
    ~AttributeList() {
        if (list_) {
            DeleteProcThreadAttributeList(list_);
            HeapFree(GetProcessHeap(), 0, list_);
        }
    }
    AttributeList(const AttributeList&) = delete;
    AttributeList& operator=(const AttributeList&) = delete;

    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace

PipeVideoEncoder nvencTestEncoder() {
    return PipeVideoEncoder::Nvenc;
}

FfmpegProcess::FfmpegProcess() : handles_(std::make_unique<Handles>()) {}

FfmpegProcess::~FfmpegProcess() {
    if (handles_->process || handles_->pipeWrite) {
        FfmpegProcess::stop(3000);
    }
}

bool FfmpegProcess::running() const {
    return static_cast<bool>(handles_->process);
}

bool FfmpegProcess::exited(int timeoutMilliseconds) {
    if (!handles_->process) {
        return true;
    }
    DWORD timeout = timeoutMilliseconds > 0 ? static_cast<DWORD>(timeoutMilliseconds) : 0;
    return WaitForSingleObject(handles_->process.get(), timeout) != WAIT_TIMEOUT;
}

bool FfmpegProcess::launch(const std::wstring& exe, const std::vector<std::wstring>& arguments) {
    if (handles_->process) {
        return false;
    }
    handles_->pipeWrite.reset();
    // The runtime reads the program name up to the next double quote, without
    // escapes; no real file name contains one.
    if (exe.empty() || exe.find(L'"') != std::wstring::npos) {
        return false;
    }

    SECURITY_ATTRIBUTES inheritable{};
    inheritable.nLength = sizeof(inheritable);
    inheritable.bInheritHandle = TRUE;

    HANDLE readHandle = nullptr;
    HANDLE writeHandle = nullptr;
    if (!CreatePipe(&readHandle, &writeHandle, &inheritable, kPipeBytes)) {
        return false;
    }
    UniqueHandle readEnd(readHandle);
    handles_->pipeWrite.reset(writeHandle);
    // Another child started with inheritance (an export, the update) must
    // not get the write end either, or ffmpeg would never see its input end.
    if (!SetHandleInformation(writeHandle, HANDLE_FLAG_INHERIT, 0)) {
        return false;
    }

    UniqueHandle nullDevice(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        &inheritable, OPEN_EXISTING, 0, nullptr));
    if (!nullDevice) {
        return false;
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = readEnd.get();
    startup.StartupInfo.hStdOutput = nullDevice.get();
    startup.StartupInfo.hStdError = nullDevice.get();

    // Inheritance stays on for CreateProcessW, but the handle list limits it
    // to exactly these two handles: nothing else this process holds open
    // (files being recorded, other pipes) leaks into ffmpeg.
    AttributeList attributes(1);
    if (!attributes.get()) {
        return false;
    }
    HANDLE inherited[2] = {readEnd.get(), nullDevice.get()};
    if (!UpdateProcThreadAttribute(attributes.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                   inherited, sizeof(inherited), nullptr, nullptr)) {
        return false;
    }
    startup.lpAttributeList = attributes.get();

    // CreateProcessW may write into the command line, so it gets a copy.
    std::wstring commandLine = buildCommandLine(exe, arguments);
    PROCESS_INFORMATION created{};
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                        &startup.StartupInfo, &created)) {
        return false;
    }
    UniqueHandle thread(created.hThread);
    handles_->process.reset(created.hProcess);
    return true;
}

bool FfmpegProcess::write(const void* data, std::size_t size) {
    if (!handles_->pipeWrite) {
        return false;
    }
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        DWORD chunk = size > 0x4000'0000 ? 0x4000'0000 : static_cast<DWORD>(size);
        DWORD written = 0;
        // On a blocking anonymous pipe WriteFile returns once everything is
        // in the buffer; a failure or a short count means ffmpeg has closed
        // its end (ERROR_NO_DATA / ERROR_BROKEN_PIPE).
        if (!WriteFile(handles_->pipeWrite.get(), bytes, chunk, &written, nullptr) ||
            written != chunk) {
            return false;
        }
        bytes += chunk;
        size -= chunk;
    }
    return true;
}

bool FfmpegProcess::stop(int timeoutMilliseconds) {
    handles_->pipeWrite.reset();
    if (!handles_->process) {
        return false;
    }
    UniqueHandle process = std::move(handles_->process);
    DWORD timeout = timeoutMilliseconds > 0 ? static_cast<DWORD>(timeoutMilliseconds) : 0;
    DWORD exitCode = 1;
    if (WaitForSingleObject(process.get(), timeout) != WAIT_OBJECT_0) {
        TerminateProcess(process.get(), 1);
        // Termination is asynchronous; the short wait lets the image go
        // before the caller touches the half-written file.
        WaitForSingleObject(process.get(), 1000);
        exitCode = 1;
    } else if (!GetExitCodeProcess(process.get(), &exitCode)) {
        exitCode = 1;
    }
    return exitCode == 0;
}

}  // namespace zelk
