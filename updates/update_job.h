#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "updates/fetcher.h"
#include "updates/manifest.h"
#include "updates/public_key.h"

namespace updates {

// What a successful check learned; also what a download needs.
struct UpdateInfo {
    std::wstring version;  // empty: no newer version
    std::uint32_t size = 0;
    Digest digest{};
};

// Shared between the UI thread and the job thread. The UI thread reads the
// other fields only after it has seen done.
struct Job {
    UpdateInfo info;
    std::string data;  // download: the executable
    std::wstring message;
    bool download = false;
    std::atomic<bool> done{false};
};

// Where jobs fetch from and which key signs the manifest.
struct UpdateSource {
    ServerAddress server;
    PublicKeyBlob publicKey;
};

// The deployment's server on port 443 and the built-in key.
UpdateSource deploymentSource();

// One check: fetches and verifies the manifest; info with an empty version
// when the running version is current. Raises the user message on failure.
UpdateInfo checkForUpdate(Fetcher& fetcher, const PublicKeyBlob& key,
                          std::uint64_t minutesSinceBoot);

// Raises unless bytes may be installed as the update info describes.
void verifyDownload(const UpdateInfo& info, const std::string& bytes);
inline void verifyDownload(const Job& job, const std::string& bytes) {
    verifyDownload(job.info, bytes);
}

// The job thread's body over the given platform pieces; never throws, sets
// done as its last act.
void runUpdateJob(Job& job, Fetcher& fetcher, const PublicKeyBlob& key,
                  std::uint64_t minutesSinceBoot);
void runUpdateJob(Job& job, const UpdateSource& source);

// Starts a detached thread: a check without info, a download with one.
std::shared_ptr<Job> startUpdateJob(const std::optional<UpdateInfo>& info,
                                    const UpdateSource& source = deploymentSource());

// Hex of a digest, lower case (for messages and the command line).
std::string digestHex(const Digest& digest);

}  // namespace updates
