/*
 * Answers the autostart logic's questions through the Windows shell and file APIs. Reading and
 * saving a shortcut each start from a new shell link object, whose IPersistFile side loads or
 * stores the .lnk file. Failures are turned into an empty string, nullopt, false or a
 * ShortcutFileKind, so the callers need no Windows error codes.
 */
#include <windows.h>

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include "app/autostart_win32.h"
#include "base/known_folder_win32.h"

namespace zelk {

using Microsoft::WRL::ComPtr;

namespace {

// Counts characters without the null; the calls pass 257, which fits the 261-character buffer.
constexpr int kFieldCapacity = 256;

std::wstring trimmed(const wchar_t* buffer) {
    return std::wstring(buffer);
}

// GetLongPathNameW and GetShortPathNameW answer the needed size when the
// buffer is too small; only 1 to 259 characters count as a path.
template <typename Convert>
std::wstring convertedPath(const std::wstring& path, Convert convert) {
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = convert(path.c_str(), buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return std::wstring();
    }
    return std::wstring(buffer, length);
}

ComPtr<IShellLinkW> createShellLink() {
    ComPtr<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&link)))) {
        return nullptr;
    }
    return link;
}

}  // namespace

std::wstring startupShortcutPath() {
    std::wstring path = knownFolderPath(FOLDERID_Startup, KF_FLAG_CREATE);
    if (path.empty()) {
        return path;
    }
    // Adds the separator only when it is missing, so a folder given with or without a final
    // backslash yields the same shortcut path.
    if (path.back() != L'\\') {
        path += L'\\';
    }
    return path + kAutostartShortcutName;
}

ShortcutFileKind Win32AutostartSystem::fileKind(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Read at once, before another API call can overwrite it. Access denied, for example, is
        // neither of the two codes below and becomes Unexaminable.
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                   ? ShortcutFileKind::Missing
                   : ShortcutFileKind::Unexaminable;
    }
    // The attributes are those of the path itself, so a symbolic link counts as NotAFile even when
    // it leads to a file.
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
        return ShortcutFileKind::NotAFile;
    }
    return ShortcutFileKind::File;
}

std::optional<ShortcutFields> Win32AutostartSystem::readShortcut(const std::wstring& path) {
    ComPtr<IShellLinkW> link = createShellLink();
    ComPtr<IPersistFile> file;
    // The order matters: As needs a link, and Load needs the interface that As fills in.
    if (!link || FAILED(link.As(&file)) || FAILED(file->Load(path.c_str(), STGM_READ))) {
        return std::nullopt;
    }
    ShortcutFields fields;
    // One buffer serves all fields. It is emptied before each later call, so a call that writes
    // nothing cannot pass on the previous field's text.
    wchar_t buffer[MAX_PATH + 1] = {};
    // Arguments and description are required, so a failure gives nullopt; the target, folder and
    // icon below just keep their defaults.
    if (FAILED(link->GetArguments(buffer, kFieldCapacity + 1))) {
        return std::nullopt;
    }
    fields.arguments = trimmed(buffer);
    buffer[0] = L'\0';
    if (FAILED(link->GetDescription(buffer, kFieldCapacity + 1))) {
        return std::nullopt;
    }
    fields.description = trimmed(buffer);
    buffer[0] = L'\0';
    // S_FALSE means the link has no path: the target stays empty.
    if (link->GetPath(buffer, MAX_PATH, nullptr, SLGP_RAWPATH) == S_OK) {
        // SLGP_RAWPATH gives the path as stored, with environment variables not expanded.
        fields.target = trimmed(buffer);
    }
    buffer[0] = L'\0';
    if (SUCCEEDED(link->GetWorkingDirectory(buffer, MAX_PATH))) {
        fields.workingDirectory = trimmed(buffer);
    }
    buffer[0] = L'\0';
    int icon = 0;
    if (SUCCEEDED(link->GetIconLocation(buffer, MAX_PATH, &icon))) {
        fields.iconPath = trimmed(buffer);
        fields.iconIndex = icon;
    }
    return fields;
}

bool Win32AutostartSystem::saveShortcut(const std::wstring& path, const ShortcutFields& fields) {
    ComPtr<IShellLinkW> link = createShellLink();
    ComPtr<IPersistFile> file;
    // The chain stops at the first failure, so the file is written only after every field was
    // accepted.
    return link && SUCCEEDED(link->SetPath(fields.target.c_str())) &&
           SUCCEEDED(link->SetArguments(fields.arguments.c_str())) &&
           SUCCEEDED(link->SetWorkingDirectory(fields.workingDirectory.c_str())) &&
           SUCCEEDED(link->SetDescription(fields.description.c_str())) &&
           SUCCEEDED(link->SetIconLocation(fields.iconPath.c_str(), fields.iconIndex)) &&
           SUCCEEDED(link.As(&file)) && SUCCEEDED(file->Save(path.c_str(), TRUE));
}

bool Win32AutostartSystem::deleteFile(const std::wstring& path) {
    return DeleteFileW(path.c_str()) != FALSE;
}

std::wstring Win32AutostartSystem::longPath(const std::wstring& path) {
    return convertedPath(path, GetLongPathNameW);
}

std::wstring Win32AutostartSystem::shortPath(const std::wstring& path) {
    return convertedPath(path, GetShortPathNameW);
}

bool Win32AutostartSystem::samePath(const std::wstring& a, const std::wstring& b) {
    // Compares text only: the long and the short form of one path come out as different.
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace zelk
