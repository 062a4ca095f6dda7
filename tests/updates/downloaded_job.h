#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "updates/crypto.h"
#include "updates/update_job.h"

namespace updates::test {

// A finished download job of version 1.23.0 for bytes, as the installer
// gets it.
inline std::unique_ptr<Job> downloaded(const std::string& bytes) {
    auto job = std::make_unique<Job>();
    job->download = true;
    job->info.version = L"1.23.0";
    job->info.size = static_cast<std::uint32_t>(bytes.size());
    EXPECT_TRUE(sha256(bytes.data(), bytes.size(), job->info.digest));
    job->data = bytes;
    job->done = true;
    return job;
}

}  // namespace updates::test
