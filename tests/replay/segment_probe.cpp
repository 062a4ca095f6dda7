/*
 * Lists the entries of a folder whose names begin with the segment prefix; a folder that cannot be
 * opened gives an empty list.
 */
#include "tests/replay/segment_probe.h"

#include <filesystem>

#include "replay/segment_file.h"
#include "tests/support/temp_folder.h"

namespace zelk::test {

std::vector<std::wstring> zelkNamesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(toPath(folder), error)) {
        std::wstring name = fromPath(item.path().filename());
        if (name.rfind(kSegmentNamePrefix, 0) == 0) {
            names.push_back(name);
        }
    }
    return names;
}

}  // namespace zelk::test
