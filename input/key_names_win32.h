#pragma once

#include "input/key_names.h"

namespace zelk {

// Names from GetKeyNameTextW for the key's scan code in the current layout.
class SystemKeyNamesWin32 : public SystemKeyNames {
public:
    std::wstring nameOf(std::uint32_t virtualKey) const override;
};

}  // namespace zelk
