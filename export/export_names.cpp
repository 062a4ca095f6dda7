#include "export/export_names.h"

#include "base/path_names.h"

namespace zelk {

std::optional<ExportNames> exportNames(const std::wstring& sourcePath, std::uint32_t processId,
                                       std::uint64_t tickCount) {
    const std::size_t nameStart = fileNameStart(sourcePath);
    std::size_t dot = sourcePath.rfind(L'.');
    if (dot != std::wstring::npos && dot < nameStart) {
        dot = std::wstring::npos;
    }
    const std::size_t marker = sourcePath.find(kOrderMarker, nameStart);
    if (marker == std::wstring::npos && dot == std::wstring::npos) {
        return std::nullopt;
    }
    const std::size_t cut = marker != std::wstring::npos ? marker : dot;
    // A name with the marker but without an extension keeps everything after it.
    const std::size_t orderEnd = dot != std::wstring::npos && dot > cut ? dot : sourcePath.size();

    ExportNames names;
    names.stem = sourcePath.substr(0, cut) + kTelegramMarker;
    if (marker != std::wstring::npos) {
        names.orderPart = sourcePath.substr(cut, orderEnd - cut);
    }
    names.temporary = names.stem + L"." + std::to_wstring(processId) + L"." +
                      std::to_wstring(tickCount) + L".export.mp4";
    return names;
}

std::wstring exportFinalName(const ExportNames& names, int k) {
    const std::wstring number = k <= 1 ? std::wstring() : L" (" + std::to_wstring(k) + L")";
    return names.stem + number + names.orderPart + L".mp4";
}

}  // namespace zelk
