#include "cli/capture_options.h"

namespace zelk::cli {

std::wstring missingMonitorsReason() {
    return {};  // the monitor enumeration says nothing more
}

}  // namespace zelk::cli
