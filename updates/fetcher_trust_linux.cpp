#include "updates/fetcher.h"

namespace updates {

// libcurl takes a PEM certificate of the caller's beside the system's.
bool extraCertificateSupported() {
    return true;
}

}  // namespace updates
