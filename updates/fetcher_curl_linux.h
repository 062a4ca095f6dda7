#pragma once

#include <memory>

#include "updates/fetcher.h"

namespace updates {

// makeServerFetcher on libcurl, reached through the platform's table.
std::unique_ptr<Fetcher> makeCurlFetcher(const ServerAddress& server);

}  // namespace updates
