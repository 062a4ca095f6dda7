#include "cli/platform_module_linux.h"

namespace zelk::cli {

// The tests and benchmarks link the platform code itself.
const PlatformFunctions& platformFunctions() {
    return *zelkPlatformFunctions();
}

}  // namespace zelk::cli
