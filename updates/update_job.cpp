/*
 * Runs update checks and downloads on a detached thread and reports through a shared Job. A check
 * fetches the manifest, verifies its signature and fills in the info; a later job given that info
 * downloads the executable and tests it against the signed size and digest. Failures inside a job
 * become its message, and setting done publishes the result to the thread that polls it.
 */
#include "updates/update_job.h"

#include <exception>
#include <thread>

#include "base/failure.h"
#include "updates/crypto.h"
#include "updates/deployment.h"
#include "updates/messages.h"
#include "updates/version.h"

namespace updates {

namespace {

// The atomic store makes earlier writes to the job visible to a thread that sees done as true, so
// no field may be written after it.
void finish(Job& job) {
    job.done.exchange(true);
}

}  // namespace

UpdateSource deploymentSource() {
    UpdateSource source;
    source.server.host = deploymentHost();
    source.server.port = deploymentPort();
    source.publicKey = builtInPublicKey();
    return source;
}

UpdateInfo checkForUpdate(Fetcher& fetcher, const PublicKeyBlob& key,
                          std::uint64_t minutesSinceBoot) {
    // The minute count varies the URL: 150,000 ms since boot gives check=2. manifestBytes must
    // stay alive because signedPart points into it.
    const std::string manifestBytes =
        fetcher.fetch("/latest.txt?check=" + std::to_string(minutesSinceBoot), kManifestMaximum);
    const std::optional<Manifest> manifest = parseManifest(manifestBytes);
    if (!manifest) {
        zelk::fail(kMessageBadSignature);
    }
    Digest hash{};
    if (!sha256(manifest->signedPart.data(), manifest->signedPart.size(), hash) ||
        !verifySignature(key, hash, manifest->signature)) {
        zelk::fail(kMessageBadSignature);
    }
    UpdateInfo info;
    const std::wstring version(manifest->version.begin(), manifest->version.end());
    // For a version that is not newer, info stays empty, which callers read as up to date rather
    // than as a failure.
    if (isNewerThanRunning(version)) {
        info.version = version;
        info.size = manifest->size;
        info.digest = manifest->digest;
    }
    return info;
}

void verifyDownload(const UpdateInfo& info, const std::string& bytes) {
    if (!isNewerThanRunning(info.version)) {
        zelk::fail(kMessageNotNewer);
    }
    Digest hash{};
    // The cheap size and prefix tests come first, so hashing runs only on data of the announced
    // length; hash is compared only if sha256 succeeded.
    if (bytes.size() != info.size || bytes.size() < 3 || bytes.size() > kExecutableMaximum ||
        bytes.compare(0, 2, "MZ") != 0 || !sha256(bytes.data(), bytes.size(), hash) ||
        hash != info.digest) {
        zelk::fail(kMessageContentMismatch);
    }
}

void runUpdateJob(Job& job, Fetcher& fetcher, const PublicKeyBlob& key,
                  std::uint64_t minutesSinceBoot) {
    try {
        if (job.download) {
            if (job.info.version.empty()) {
                zelk::fail(kMessageContentMismatch);
            }
            const std::string version(job.info.version.begin(), job.info.version.end());
            job.data = fetcher.fetch("/Zelk-" + version + ".exe", job.info.size);
            verifyDownload(job, job.data);
        } else {
            job.info = checkForUpdate(fetcher, key, minutesSinceBoot);
        }
    } catch (const zelk::Failure& failure) {
        job.message = failure.message;
    } catch (...) {
        job.message = kMessageServerUnavailable;
    }
    finish(job);
}

void runUpdateJob(Job& job, const UpdateSource& source) {
    try {
        std::unique_ptr<Fetcher> fetcher = makeServerFetcher(source.server);
        runUpdateJob(job, *fetcher, source.publicKey, tickCount() / 60'000);
        // The inner overload has already called finish, so falling through would touch the job
        // after it was published. The handlers below cover a failure to create the fetcher.
        return;
    } catch (const zelk::Failure& failure) {
        job.message = failure.message;
    } catch (...) {
        job.message = kMessageServerUnavailable;
    }
    finish(job);
}

std::shared_ptr<Job> startUpdateJob(const std::optional<UpdateInfo>& info,
                                    const UpdateSource& source) {
    auto job = std::make_shared<Job>();
    if (info) {
        job->download = true;
        job->info = *info;
    }
    try {
        // The thread holds its own shared_ptr and a copy of source, so the caller may drop both.
        // If the thread cannot start, the job is finished here, or a poller would wait forever.
        std::thread([job, source] { runUpdateJob(*job, source); }).detach();
    } catch (const std::exception&) {
        job->message = kMessageServerUnavailable;
        finish(*job);
    }
    return job;
}

std::string digestHex(const Digest& digest) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t byte : digest) {
        // High half first: 0xAF becomes "af", and 32 bytes give 64 characters.
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 15]);
    }
    return out;
}

}  // namespace updates
