#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/failure.h"
#include "updates/fetcher.h"
#include "updates/messages.h"

namespace updates::test {

// Answers by path without its query; records every request.
class FakeFetcher final : public Fetcher {
public:
    std::map<std::string, std::string> files;
    bool throwOther = false;  // a failure that is not a user message
    std::vector<std::string> paths;
    std::vector<std::size_t> maxima;

    std::string fetch(const std::string& path, std::size_t maximum) override {
        paths.push_back(path);
        maxima.push_back(maximum);
        if (throwOther) {
            throw std::runtime_error("socket");
        }
        const auto found = files.find(path.substr(0, path.find('?')));
        if (found == files.end() || found->second.size() > maximum) {
            zelk::fail(kMessageServerUnavailable);
        }
        return found->second;
    }
};

}  // namespace updates::test
