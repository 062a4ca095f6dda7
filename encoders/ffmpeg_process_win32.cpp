#include <windows.h>

#include <atomic>
#include <string>

#include "base/unique_handle_win32.h"
#include "encoders/ffmpeg_process.h"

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

// A name no other pipe of this or another process has.
std::wstring uniquePipeName() {
    static std::atomic<unsigned long> counter{0};
    return L"\\\\.\\pipe\\Zelk.ffmpeg." + std::to_wstring(GetCurrentProcessId()) + L"." +
           std::to_wstring(counter.fetch_add(1)) + L"." + std::to_wstring(GetTickCount64());
}

bool createInputPipe(UniqueHandle& writeEnd, UniqueHandle& readEnd) {
    const std::wstring name = uniquePipeName();
    // One instance, created here first, local clients only: nobody else can
    // take the other end before we do.
    writeEnd.reset(CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, kPipeBytes, 0, 0, nullptr));
    if (!writeEnd) {
        return false;
    }
    readEnd.reset(CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!readEnd) {
        writeEnd.reset();
        return false;
    }
    if (!SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
        readEnd.reset();
        writeEnd.reset();
        return false;
    }
    return true;
}

// The job every child process of ours runs in. Its handle is never closed:
// when this process ends, however it ends, the system closes it and
// kill-on-close ends whatever still runs in it, so that no ffmpeg outlives
// a killed recorder or export. Null when it could not be made.
HANDLE childJob() {
    static HANDLE job = [] {
        HANDLE made = CreateJobObjectW(nullptr, nullptr);
        if (!made) {
            return HANDLE{nullptr};
        }
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits,
                                     sizeof(limits))) {
            CloseHandle(made);
            return HANDLE{nullptr};
        }
        return made;
    }();
    return job;
}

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

    // The write end is created private and asynchronous (writes can then be
    // bounded in time); only the read end, ffmpeg's standard input, is made
    // inheritable, so no child started meanwhile can ever get the write end
    // (ffmpeg would then never see its input end). It is what CreatePipe
    // makes, with an overlapped write end.
    UniqueHandle readEnd;
    if (!createInputPipe(handles_->pipeWrite, readEnd)) {
        return false;
    }

    SECURITY_ATTRIBUTES inheritable{};
    inheritable.nLength = sizeof(inheritable);
    inheritable.bInheritHandle = TRUE;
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
    // Started suspended, so that it runs no instruction outside the job.
    HANDLE job = childJob();
    if (!job) {
        return false;
    }
    PROCESS_INFORMATION created{};
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED, nullptr,
                        nullptr, &startup.StartupInfo, &created)) {
        return false;
    }
    UniqueHandle thread(created.hThread);
    UniqueHandle process(created.hProcess);
    if (!AssignProcessToJobObject(job, process.get()) || ResumeThread(thread.get()) == DWORD(-1)) {
        TerminateProcess(process.get(), 1);
        WaitForSingleObject(process.get(), 1000);
        return false;
    }
    handles_->process = std::move(process);
    return true;
}

bool FfmpegProcess::write(const void* data, std::size_t size) {
    if (!handles_->pipeWrite) {
        return false;
    }
    UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event) {
        return false;
    }
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // Pieces no larger than the pipe's buffer: each one that is taken
        // counts as progress, so only a reader that stopped runs into the limit.
        DWORD chunk = size > kPipeBytes ? kPipeBytes : static_cast<DWORD>(size);
        OVERLAPPED pending{};
        pending.hEvent = event.get();
        DWORD written = 0;
        if (!WriteFile(handles_->pipeWrite.get(), bytes, chunk, &written, &pending)) {
            if (GetLastError() != ERROR_IO_PENDING) {
                // ERROR_NO_DATA / ERROR_BROKEN_PIPE: ffmpeg has closed its end.
                return false;
            }
            const DWORD limit = stallMilliseconds_ > 0 ? static_cast<DWORD>(stallMilliseconds_) : 0;
            if (WaitForSingleObject(event.get(), limit) != WAIT_OBJECT_0) {
                // A hung encoder: take the write back and end the process;
                // stop closes its handle.
                CancelIoEx(handles_->pipeWrite.get(), &pending);
                GetOverlappedResult(handles_->pipeWrite.get(), &pending, &written, TRUE);
                if (handles_->process) {
                    TerminateProcess(handles_->process.get(), 1);
                }
                handles_->pipeWrite.reset();
                return false;
            }
            if (!GetOverlappedResult(handles_->pipeWrite.get(), &pending, &written, FALSE)) {
                return false;
            }
        }
        if (written != chunk) {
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
