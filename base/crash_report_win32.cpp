#include <windows.h>
#include <dbghelp.h>

#include <atomic>
#include <exception>
#include <string>

#include "base/crash_report.h"
#include "base/diagnostics_log.h"
#include "base/local_time.h"
#include "base/text.h"
#include "base/unique_handle_win32.h"

namespace zelk {

namespace {

using MiniDumpWrite = decltype(&::MiniDumpWriteDump);

// Everything the filter needs is prepared at installation: after a crash
// the loader and the heap may be in any state.
struct CrashWriter {
    std::wstring folder;
    std::string program;
    MiniDumpWrite writeDump = nullptr;
    std::atomic<bool> entered{false};
};

CrashWriter& crashWriter() {
    static CrashWriter writer;
    return writer;
}

// A C++ exception that nothing caught, raised again as a structured
// exception so that its report holds where it happened.
constexpr DWORD kUnhandledCppException = 0xE0005A4B;

struct DumpJob {
    EXCEPTION_POINTERS* exception = nullptr;
    DWORD threadId = 0;
};

std::string moduleOf(const void* address, std::uint64_t& offset) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(address), &module) ||
        !module) {
        return {};
    }
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return {};
    }
    offset = reinterpret_cast<std::uint64_t>(address) - reinterpret_cast<std::uint64_t>(module);
    // Only the module's file name: the folder may carry the user's name.
    std::wstring name(path, length);
    const std::size_t slash = name.find_last_of(L"\\/");
    return toUtf8(slash == std::wstring::npos ? name : name.substr(slash + 1));
}

bool writeFileBytes(const std::wstring& path, const std::string& bytes) {
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return file &&
           WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr) &&
           written == bytes.size() && FlushFileBuffers(file.get());
}

// Writes the report of the crashed thread; runs on a thread of its own, so
// that the dump sees the crashed thread stopped and on a stack of its own.
DWORD WINAPI writeReport(void* parameter) {
    const DumpJob& job = *static_cast<const DumpJob*>(parameter);
    CrashWriter& writer = crashWriter();
    CrashFacts facts;
    facts.program = writer.program;
    facts.threadId = job.threadId;
    if (job.exception && job.exception->ExceptionRecord) {
        const EXCEPTION_RECORD& record = *job.exception->ExceptionRecord;
        facts.code = record.ExceptionCode;
        facts.address = reinterpret_cast<std::uint64_t>(record.ExceptionAddress);
        facts.module = moduleOf(record.ExceptionAddress, facts.moduleOffset);
    }
    processLog().writeUnlessBusy(
        localTimeNow(), "crash",
        {logCode("code", facts.code), logText("module", fromUtf8(facts.module)),
         logCode("offset", static_cast<std::uint32_t>(facts.moduleOffset))});

    CreateDirectoryW(writer.folder.substr(0, writer.folder.find_last_of(L'\\')).c_str(), nullptr);
    CreateDirectoryW(writer.folder.c_str(), nullptr);
    const std::wstring base = writer.folder + L"\\" + crashReportName(localTimeNow());
    if (writer.writeDump) {
        UniqueHandle dump(CreateFileW((base + L".dmp").c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        MINIDUMP_EXCEPTION_INFORMATION exception{job.threadId, job.exception, FALSE};
        facts.dumpWritten =
            dump &&
            writer.writeDump(GetCurrentProcess(), GetCurrentProcessId(), dump.get(),
                             static_cast<MINIDUMP_TYPE>(MiniDumpNormal | MiniDumpWithThreadInfo),
                             job.exception ? &exception : nullptr, nullptr, nullptr) != FALSE;
    }
    writeFileBytes(base + L".txt", crashReportText(facts, processLog().lastLines(kCrashLogLines)));

    if (std::unique_ptr<LogFolder> files = openLogFolder(writer.folder)) {
        for (const std::wstring& old : crashFilesToRemove(files->names())) {
            files->remove(old);
        }
    }
    return 0;
}

LONG WINAPI onUnhandledException(EXCEPTION_POINTERS* exception) {
    CrashWriter& writer = crashWriter();
    // A second crash, while the first is being written, only ends the process.
    if (!writer.entered.exchange(true)) {
        DumpJob job{exception, GetCurrentThreadId()};
        if (HANDLE thread = CreateThread(nullptr, 0, writeReport, &job, 0, nullptr)) {
            WaitForSingleObject(thread, 60'000);
            CloseHandle(thread);
        } else {
            writeReport(&job);
        }
    }
    return EXCEPTION_EXECUTE_HANDLER;
}

[[noreturn]] void onTerminate() {
    RaiseException(kUnhandledCppException, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    TerminateProcess(GetCurrentProcess(), kUnhandledCppException);
    for (;;) {
    }
}

}  // namespace

void installCrashReporter(const std::string& program) {
    CrashWriter& writer = crashWriter();
    writer.folder = diagnosticsLogFolder();
    writer.program = program;
    if (writer.folder.empty()) {
        return;
    }
    // Only the system's dbghelp.dll: never one planted beside the program.
    if (HMODULE dbghelp = LoadLibraryExW(L"dbghelp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        writer.writeDump = reinterpret_cast<MiniDumpWrite>(
            reinterpret_cast<void*>(GetProcAddress(dbghelp, "MiniDumpWriteDump")));
    }
    // The log's own state is made now, not in the crash.
    processLog();
    SetUnhandledExceptionFilter(onUnhandledException);
    std::set_terminate(onTerminate);
}

}  // namespace zelk
