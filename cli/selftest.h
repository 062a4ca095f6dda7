#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/capture/monitors.h"

namespace zelk::cli {

// One line of the self-test's report: a platform path, "ок" or what failed
// (with its result code), and the facts worth knowing about it.
struct SelftestLine {
    std::wstring name;
    std::wstring outcome;
    std::wstring facts;
};

constexpr const wchar_t* kSelftestOk = L"ок";

SelftestLine okLine(std::wstring name, std::wstring facts = {});
SelftestLine failedLine(std::wstring name, std::wstring what, std::wstring facts = {});
// A path this platform does not have.
SelftestLine absentLine(std::wstring name, std::wstring facts = {});

// "name: outcome — facts" (without the dash when there are no facts).
std::wstring formatSelftestLine(const SelftestLine& line);

// "0x80070057" for a platform result code.
std::wstring hexCode(std::uint32_t code);
// "12.3 ГБ".
std::wstring gigabytes(unsigned long long bytes);
// "1920×1080 в (0, 0)".
std::wstring describeRect(const Rect& rect);

// The platform's probes where the engine has no function of its own. Each
// leaves nothing behind: test windows, registry values and files are removed
// again before it returns.

// Desktop duplication of each monitor: supported, or the step and result
// code that refused it, with the desktop output's facts (rotation, a
// rectangle that matches no output).
std::vector<SelftestLine> duplicationLines(const std::vector<MonitorInfo>& monitors);
// "GDI" or "X11": how the capture line copies the screen.
std::wstring screenCopyName();
// Where the pointer is and whether it is shown, as the cursor overlay sees it.
SelftestLine cursorLine();
// The JPEG encoder behind encodeJpeg.
std::wstring jpegEncoderName();
// Whether the present-rate trace session can be started and stopped again.
SelftestLine presentTraceLine();
// Whether a test window can be excluded from capture.
SelftestLine displayAffinityLine();
// The cryptographic provider behind the hash, the signature check and the
// replay buffer's cipher ("CNG", "OpenSSL").
std::wstring cryptoProviderName();
// The temporary folder the replay buffer uses: the drive or file system type
// and the free space; a folder the buffer refuses is a failure.
SelftestLine tempFolderLine();
// The settings store (registry key with a scratch value) and the hotkeys
// file's folder.
std::vector<SelftestLine> settingsLines();
// The system's temporary folder, without a separator at the end.
std::wstring temporaryFolder();
// ffmpeg on PATH ("ffmpeg.exe" on Windows); empty when there is none.
std::wstring findFfmpegOnPath();

}  // namespace zelk::cli
