#include "cli/cli.h"

namespace zelk::cli {

// The Windows program has its platform code built in.
std::wstring preparePlatform() {
    return {};
}

}  // namespace zelk::cli
