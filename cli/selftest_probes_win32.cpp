/*
 * Probes Windows features by briefly using them: a registry value is written, a duplicator opened,
 * a trace session started and a tiny window created. Helpers in the unnamed namespace gather facts
 * and error texts, and the exported functions turn these into ok or failed lines. The code keeps
 * no state of its own between calls. Within the registry and trace probes the order counts:
 * results are stored, the cleanup runs, and only then are the results judged, so that a failure
 * does not skip the cleanup.
 */
#include <windows.h>

#include <evntrace.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstddef>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "base/gdi_handles_win32.h"
#include "base/known_folder_win32.h"
#include "cli/selftest.h"
#include "engine/capture/capture_dxgi_win32.h"
#include "engine/session/presents.h"
#include "replay/segment_file_win32.h"

namespace zelk::cli {

namespace {

using Microsoft::WRL::ComPtr;

// The release step for UniqueRegistryKey, so that the early returns in registryLine need no
// closing calls of their own.
struct CloseKey {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
// DestroyWindow works only on the thread that created the window, so a UniqueWindow must be
// released on that thread.
struct DestroyWindowRelease {
    void operator()(HWND window) const { DestroyWindow(window); }
};
using UniqueRegistryKey = UniqueWin32<HKEY, CloseKey>;
using UniqueWindow = UniqueWin32<HWND, DestroyWindowRelease>;

constexpr const wchar_t* kSettingsKey = L"Software\\Zelk";
constexpr const wchar_t* kHotkeysFile = L"hotkeys-1.2.ini";
// Not in every SDK's headers: the Windows 10 2004 value that hides a window
// from every capture.
constexpr DWORD kExcludeFromCapture = 0x00000011;
// What ControlTraceW answers for a session that does not exist.
constexpr ULONG kNoSuchSession = 4201;  // ERROR_WMI_INSTANCE_NOT_FOUND

std::wstring errorCode(DWORD error) {
    return L"ошибка " + std::to_wstring(error);
}

std::wstring rotationName(DXGI_MODE_ROTATION rotation) {
    switch (rotation) {
        case DXGI_MODE_ROTATION_IDENTITY:
            return L"0°";
        case DXGI_MODE_ROTATION_ROTATE90:
            return L"90°";
        case DXGI_MODE_ROTATION_ROTATE180:
            return L"180°";
        case DXGI_MODE_ROTATION_ROTATE270:
            return L"270°";
        default:
            return L"не указан";
    }
}

// What DXGI says of the output that shows the monitor: found by its device
// name, so that a rectangle or rotation that keeps duplication away shows.
std::wstring outputFacts(const std::wstring& deviceName) {
    // Walks the outputs of one adapter after another and returns at the first whose device name
    // matches. Both loops have no upper bound: they end when the enumeration call stops answering
    // S_OK. This only collects text for the report, so a failure here becomes a phrase in the
    // facts and not a failed line.
    const DxgiEntryPoints& entry = systemDxgiEntryPoints();
    ComPtr<IDXGIFactory1> factory;
    if (!entry.createFactory || FAILED(entry.createFactory(IID_PPV_ARGS(&factory))) || !factory) {
        return L"выходы DXGI недоступны";
    }
    for (UINT a = 0;; ++a) {
        ComPtr<IDXGIAdapter1> adapter;
        if (factory->EnumAdapters1(a, &adapter) != S_OK || !adapter) {
            break;
        }
        DXGI_ADAPTER_DESC1 adapterDesc{};
        adapter->GetDesc1(&adapterDesc);
        for (UINT o = 0;; ++o) {
            ComPtr<IDXGIOutput> output;
            if (adapter->EnumOutputs(o, &output) != S_OK || !output) {
                break;
            }
            DXGI_OUTPUT_DESC desc{};
            // An output that cannot be described is passed over, not taken as the end of the list,
            // so the ones after it are still looked at.
            if (FAILED(output->GetDesc(&desc)) || deviceName != desc.DeviceName) {
                continue;
            }
            const RECT& c = desc.DesktopCoordinates;
            return L"выход DXGI на «" + std::wstring(adapterDesc.Description) + L"»: " +
                   describeRect({c.left, c.top, c.right, c.bottom}) + L", поворот " +
                   rotationName(desc.Rotation) +
                   (desc.AttachedToDesktop ? L"" : L", не подключён к рабочему столу");
        }
    }
    return L"нет выхода DXGI с именем " + deviceName;
}

std::wstring driveTypeName(UINT type) {
    switch (type) {
        case DRIVE_FIXED:
            return L"DRIVE_FIXED";
        case DRIVE_REMOTE:
            return L"DRIVE_REMOTE";
        case DRIVE_REMOVABLE:
            return L"DRIVE_REMOVABLE";
        case DRIVE_RAMDISK:
            return L"DRIVE_RAMDISK";
        case DRIVE_CDROM:
            return L"DRIVE_CDROM";
        case DRIVE_NO_ROOT_DIR:
            return L"DRIVE_NO_ROOT_DIR";
        default:
            return L"DRIVE_UNKNOWN";
    }
}

// Has the plain calling convention that a callback needs: GetDriveTypeW itself is WINAPI, which is
// a different function type on 32-bit x86. tempFolderLine hands it to isLocalTempFolder.
UINT systemDriveType(const wchar_t* root) {
    return GetDriveTypeW(root);
}

std::wstring localAppData() {
    return knownFolderPath(FOLDERID_LocalAppData, 0);
}

bool isDirectory(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would
    // pass as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The settings key read, and a value written, read back and removed under a
// scratch subkey. Keys this made are deleted again, so a machine without
// the program's key is left without it.
SelftestLine registryLine() {
    const std::wstring name = L"реестр";
    std::wstring facts = L"HKCU\\" + std::wstring(kSettingsKey);
    HKEY opened = nullptr;
    const LSTATUS read = RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &opened);
    // Takes ownership only after a successful open; otherwise it holds null.
    UniqueRegistryKey existing(read == ERROR_SUCCESS ? opened : nullptr);
    if (read == ERROR_SUCCESS) {
        DWORD values = 0;
        RegQueryInfoKeyW(opened, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                         nullptr, nullptr, nullptr, nullptr);
        facts += L" есть (" + std::to_wstring(values) + L" значений)";
    } else if (read == ERROR_FILE_NOT_FOUND) {
        facts += L" ещё нет";
    } else {
        return failedLine(name, L"ключ не читается: " + errorCode(static_cast<DWORD>(read)), facts);
    }
    // Closes the read handle before the key is opened again for writing and perhaps deleted.
    existing.reset();

    HKEY created = nullptr;
    DWORD disposition = 0;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0,
                                     KEY_READ | KEY_WRITE, nullptr, &created, &disposition);
    if (status != ERROR_SUCCESS) {
        return failedLine(name, L"ключ не создаётся: " + errorCode(static_cast<DWORD>(status)),
                          facts);
    }
    UniqueRegistryKey settings(created);
    // The disposition is the only sign of whether this call made the key or found it. The key is
    // deleted below only in the first case, so existing settings survive.
    const bool madeSettings = disposition == REG_CREATED_NEW_KEY;
    // The process id keeps two self-tests running at once out of each other's subkey: process 1234
    // uses "Selftest-1234".
    const std::wstring scratch = L"Selftest-" + std::to_wstring(GetCurrentProcessId());
    const DWORD written = 0x5A454C4B;
    // RegSetKeyValueW creates the subkey if it is not there, so one call tests both making a key
    // and writing a value.
    status = RegSetKeyValueW(settings.get(), scratch.c_str(), L"Probe", REG_DWORD, &written,
                             sizeof written);
    DWORD back = 0;
    DWORD size = sizeof back;
    // Starts as an error so that a read that was never made cannot count as a success.
    LSTATUS readBack = ERROR_INVALID_FUNCTION;
    if (status == ERROR_SUCCESS) {
        readBack = RegGetValueW(settings.get(), scratch.c_str(), L"Probe", RRF_RT_REG_DWORD,
                                nullptr, &back, &size);
    }
    // Runs even after a failed write, since the subkey may exist without its value. The status is
    // kept and judged last, after the write and the read.
    const LSTATUS removed = RegDeleteKeyW(settings.get(), scratch.c_str());
    // The scratch subkey and this handle go first: RegDeleteKeyW refuses a key that still has
    // subkeys, and a deleted key stays until its last handle is closed.
    settings.reset();
    if (madeSettings) {
        RegDeleteKeyW(HKEY_CURRENT_USER, kSettingsKey);
    }
    if (status != ERROR_SUCCESS) {
        return failedLine(name, L"значение не записывается: " + errorCode(status), facts);
    }
    if (readBack != ERROR_SUCCESS || back != written) {
        return failedLine(name, L"записанное значение не читается: " + errorCode(readBack), facts);
    }
    if (removed != ERROR_SUCCESS) {
        return failedLine(name, L"пробный подключ не удаляется: " + errorCode(removed), facts);
    }
    return okLine(name, facts + L"; пробное значение в подключе " + scratch +
                            L" записано, прочитано и удалено");
}

// Reports where the file would be and whether it exists. A missing folder or file is still ok,
// because the defaults apply then; only an unknown Local AppData folder fails the line.
SelftestLine hotkeysLine() {
    const std::wstring name = L"файл клавиш";
    const std::wstring base = localAppData();
    if (base.empty()) {
        return failedLine(name, L"папка Local AppData не найдена");
    }
    const std::wstring folder = base + L"\\Zelk";
    const std::wstring file = folder + L"\\" + kHotkeysFile;
    const bool haveFolder = isDirectory(folder);
    const bool haveFile = GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES;
    return okLine(name, file + L"; папка " + (haveFolder ? L"есть" : L"будет создана при запуске") +
                            L", файл " + (haveFile ? L"есть" : L"ещё нет (клавиши по умолчанию)"));
}

LRESULT CALLBACK probeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

// The state of a trace session by name: 0 while it runs, 4201 when there is none.
ULONG querySession(const std::wstring& name) {
    // ControlTraceW writes the session name and the log file name into the caller's buffer, behind
    // the properties, so one block holds all three. BufferSize covers the whole block, and the
    // offsets count from its start: the second name begins 1024 wide characters, or 2048 bytes,
    // after the first.
    struct {
        EVENT_TRACE_PROPERTIES properties;
        wchar_t names[2][1024];
    } block{};
    block.properties.Wnode.BufferSize = sizeof block;
    block.properties.LoggerNameOffset = offsetof(decltype(block), names);
    block.properties.LogFileNameOffset = offsetof(decltype(block), names) + sizeof block.names[0];
    // The session handle is 0, so the session is looked up by its name.
    return ControlTraceW(0, name.c_str(), &block.properties, EVENT_TRACE_CONTROL_QUERY);
}

}  // namespace

std::vector<SelftestLine> duplicationLines(const std::vector<MonitorInfo>& monitors) {
    std::vector<SelftestLine> lines;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const std::wstring name = L"дублирование, экран " + std::to_wstring(i);
        const std::wstring facts = monitors[i].deviceName + L" " + describeRect(monitors[i].rect) +
                                   L"; " + outputFacts(monitors[i].deviceName);
        DuplicatorRefusal why;
        // Opens a duplicator with the monitor's exact rectangle and only tests the result. On
        // refusal, why tells the two failures apart: S_FALSE when no output fits, otherwise the
        // step that failed and its code.
        if (createDuplicator(systemDxgiEntryPoints(), monitors[i].rect, &why)) {
            lines.push_back(okLine(name, facts));
        } else if (why.result == S_FALSE) {
            lines.push_back(failedLine(
                name, L"нет подключённого выхода без поворота точно с этим прямоугольником",
                facts));
        } else {
            lines.push_back(failedLine(name, std::wstring(why.step) + L" " + hexCode(why.result),
                                       facts + L"; запись пойдёт через GDI"));
        }
    }
    return lines;
}

std::wstring screenCopyName() {
    return L"GDI";
}

SelftestLine cursorLine() {
    CURSORINFO info{};
    info.cbSize = sizeof info;
    if (!GetCursorInfo(&info)) {
        return failedLine(L"указатель", L"GetCursorInfo: " + errorCode(GetLastError()));
    }
    const std::wstring where = L"в (" + std::to_wstring(info.ptScreenPos.x) + L", " +
                               std::to_wstring(info.ptScreenPos.y) + L")";
    // The low two bits are CURSOR_SHOWING (1) and CURSOR_SUPPRESSED (2). Comparing both with 1
    // counts a cursor hidden by touch or pen input as not shown.
    if ((info.flags & 3) != CURSOR_SHOWING) {
        return okLine(L"указатель", L"не показан (флаги " + std::to_wstring(info.flags) + L"), " +
                                        where + L": в кадр не рисуется");
    }
    if (info.hCursor == nullptr) {
        return okLine(L"указатель",
                      L"показан без образа (дескриптор пуст), " + where + L": в кадр не рисуется");
    }
    // The overlay's own steps: a private copy of the cursor, then its bitmaps.
    const UniqueIcon copy(CopyIcon(info.hCursor));
    if (!copy) {
        return failedLine(L"указатель", L"CopyIcon: " + errorCode(GetLastError()), where);
    }
    ICONINFO icon{};
    if (!GetIconInfo(copy.get(), &icon)) {
        return failedLine(L"указатель", L"GetIconInfo: " + errorCode(GetLastError()), where);
    }
    std::wstring shape = L"размер образа не читается";
    BITMAP bitmap{};
    // A monochrome cursor has no colour bitmap, and its mask then holds two images, one above the
    // other. A mask of 32×64 therefore means a cursor of 32×32, which is why the height is halved
    // below.
    const HBITMAP source = icon.hbmColor ? icon.hbmColor : icon.hbmMask;
    if (GetObjectW(source, sizeof bitmap, &bitmap)) {
        shape = std::wstring(icon.hbmColor ? L"цветной " : L"монохромный ") +
                std::to_wstring(bitmap.bmWidth) + L"×" +
                std::to_wstring(icon.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2);
    }
    // GetIconInfo makes new bitmaps that belong to the caller. They are deleted only here, after
    // the size has been read, and there is no return between the two calls.
    if (icon.hbmColor) {
        DeleteObject(icon.hbmColor);
    }
    if (icon.hbmMask) {
        DeleteObject(icon.hbmMask);
    }
    return okLine(L"указатель", L"показан " + where + L", " + shape);
}

std::wstring jpegEncoderName() {
    return L"WIC (Windows Imaging Component)";
}

SelftestLine presentTraceLine() {
    const std::wstring name = L"трассировка кадров";
    Presents presents;
    presents.start(GetCurrentProcessId());
    // Asked between start and stop, because only then can the session be seen running. The second
    // query, after the stop, shows whether it was left behind.
    const ULONG running = querySession(presents.name);
    presents.stop();
    const ULONG after = querySession(presents.name);
    // A name no session has: a trace service that answers success for it
    // too cannot tell a running session from none (Wine's does).
    const ULONG none = querySession(presents.name + L".none");
    const std::wstring facts = L"сеанс «" + presents.name + L"»";
    // Judged first, since the other two answers mean nothing if the service also reports success
    // for a name that does not exist.
    if (none != kNoSuchSession) {
        return failedLine(name,
                          L"служба трассировки отвечает " + std::to_wstring(none) +
                              L" и для сеанса, которого нет",
                          facts + L"; частота кадров игры не учитывается");
    }
    if (running != ERROR_SUCCESS) {
        return failedLine(name,
                          L"сеанс не запустился (ControlTraceW " + std::to_wstring(running) + L")",
                          facts + L"; частота кадров игры не учитывается");
    }
    if (after != kNoSuchSession) {
        return failedLine(
            name, L"сеанс остался после остановки (ControlTraceW " + std::to_wstring(after) + L")",
            facts);
    }
    return okLine(name, facts + L" запущен и остановлен, ничего не осталось");
}

SelftestLine displayAffinityLine() {
    const std::wstring name = L"исключение из захвата";
    const wchar_t* className = L"ZelkSelftestAffinity";
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = probeWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className;
    // If this fails, the window cannot be created either, and the failed line comes from there.
    // The atom is kept to decide whether there is a class to unregister.
    const ATOM atom = RegisterClassW(&windowClass);
    // A small tool window off to the side, never activated: the user sees
    // nothing of it.
    UniqueWindow window(CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, className, L"",
                                        WS_POPUP, -32000, -32000, 16, 16, nullptr, nullptr,
                                        windowClass.hInstance, nullptr));
    SelftestLine line;
    if (!window) {
        line = failedLine(name, L"тестовое окно не создаётся: " + errorCode(GetLastError()));
    } else if (SetWindowDisplayAffinity(window.get(), kExcludeFromCapture)) {
        line = okLine(name, L"тестовое окно исключено из захвата (WDA_EXCLUDEFROMCAPTURE)");
    } else {
        // Saved at once, because the second SetWindowDisplayAffinity call can overwrite the
        // thread's last error. Both messages below report this first refusal.
        const DWORD excluded = GetLastError();
        // Windows before 10 2004 knows only WDA_MONITOR: the window shows black.
        if (SetWindowDisplayAffinity(window.get(), WDA_MONITOR)) {
            line = okLine(name, L"WDA_EXCLUDEFROMCAPTURE отклонён (" + errorCode(excluded) +
                                    L"), WDA_MONITOR принят: окно в записи чёрное");
        } else {
            line = failedLine(name, L"SetWindowDisplayAffinity: " + errorCode(excluded),
                              L"тестовое окно видно в записи");
        }
    }
    // The window has to go before its class: UnregisterClassW fails while a window of the class
    // exists.
    window.reset();
    if (atom) {
        UnregisterClassW(className, windowClass.hInstance);
    }
    return line;
}

std::wstring cryptoProviderName() {
    return L"CNG";
}

std::wstring temporaryFolder() {
    wchar_t folder[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, folder);
    // On success GetTempPathW returns the length without the terminating null, on failure 0, and
    // for a small buffer the size it needs. The last two leave the text empty.
    std::wstring text(folder, length > 0 && length < MAX_PATH ? length : 0);
    // GetTempPathW ends the path with a backslash, so "C:\Temp\" becomes "C:\Temp".
    while (!text.empty() && text.back() == L'\\') {
        text.pop_back();
    }
    return text;
}

SelftestLine tempFolderLine() {
    const std::wstring name = L"временная папка";
    wchar_t folder[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, folder);
    if (length == 0 || length >= MAX_PATH) {
        return failedLine(name, L"GetTempPathW: " + errorCode(GetLastError()));
    }
    const std::wstring path(folder, length);
    std::wstring facts = path;
    if (length >= 3) {
        // The first three characters form the root, such as "C:\" from "C:\Temp\", for the drive
        // type shown in the facts. The verdict comes from isLocalTempFolder below, not from this
        // text.
        const wchar_t root[4] = {folder[0], folder[1], folder[2], 0};
        facts += L", диск " + driveTypeName(GetDriveTypeW(root));
    }
    ULARGE_INTEGER available{};
    // Free space is only information: if the call fails, the line goes without it. The figure is
    // what this user may still use, so quotas count.
    if (GetDiskFreeSpaceExW(path.c_str(), &available, nullptr, nullptr)) {
        facts += L", свободно " + gigabytes(available.QuadPart);
    }
    if (!isLocalTempFolder(folder, length, systemDriveType)) {
        return failedLine(name, L"не локальный диск: буфер повтора её не примет", facts);
    }
    return okLine(name, facts);
}

std::vector<SelftestLine> settingsLines() {
    return {registryLine(), hotkeysLine()};
}

std::wstring findFfmpegOnPath() {
    wchar_t found[MAX_PATH];
    // With no path given, SearchPathW uses the system's own search order, which covers more than
    // the PATH variable. A result of MAX_PATH or more is the size needed, not a length, and counts
    // as not found.
    const DWORD length = SearchPathW(nullptr, L"ffmpeg.exe", nullptr, MAX_PATH, found, nullptr);
    if (length == 0 || length >= MAX_PATH) {
        return {};
    }
    return std::wstring(found, length);
}

}  // namespace zelk::cli
