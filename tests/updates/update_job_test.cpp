/*
 * Tests the update job from the signed manifest to the verified executable. Most tests run
 * runUpdateJob on the calling thread with a FakeFetcher, which serves bytes by path and records
 * each requested path and size cap. A check yields a version, size and digest in job.info; a
 * download uses these to fetch and verify the bytes. Failures have to arrive as job.message, with
 * done set in either case. The remaining tests call the hash, verifyDownload and the time limit
 * directly, or start a real detached job against a local port.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/fake_fetcher.h"
#include "tests/support/wait_until.h"
#include "tests/updates/test_key.h"
#include "updates/crypto.h"
#include "updates/messages.h"
#include "updates/update_job.h"

namespace updates {
namespace {

using test::FakeFetcher;

// Fills the bytes with a pattern that repeats only every 256 positions, so cut or shifted data
// differs. Byte 2, for example, is 2 * 7 + 3 = 17. The first two become "MZ" when there is room
// for them.
std::string executable(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(i * 7 + 3);
    }
    if (size >= 2) {
        bytes[0] = 'M';
        bytes[1] = 'Z';
    }
    return bytes;
}

std::string hexDigestOf(const std::string& bytes) {
    Digest digest{};
    EXPECT_TRUE(sha256(bytes.data(), bytes.size(), digest));
    return digestHex(digest);
}

class UpdateJobTest : public ::testing::Test {
protected:
    // Without test keys nothing here can be signed, so the tests are skipped rather than failed. A
    // skip or a fatal assertion in SetUp keeps the test body from running, so bodies may
    // dereference the keys.
    void SetUp() override {
        if (!test::releaseKey() || !test::otherKey() || !test::smallKey()) {
            GTEST_SKIP() << "this platform cannot make RSA test keys";
        }
        key = test::blobOf(*test::releaseKey());
        ASSERT_EQ(key.size(), kPublicKeyBlobBytes);
    }

    // Runs one complete check on this thread and returns the finished job. The key is a parameter
    // so that cases can pass a cut or empty one. The manifest is replaced on each call, but the
    // fetcher's recorded paths add up, so a test that counts requests calls this once.
    std::unique_ptr<Job> check(const std::string& manifest, const PublicKeyBlob& withKey) {
        fetcher.files["/latest.txt"] = manifest;
        auto job = std::make_unique<Job>();
        runUpdateJob(*job, fetcher, withKey, 42);
        EXPECT_TRUE(job->done.load());
        return job;
    }

    FakeFetcher fetcher;
    PublicKeyBlob key;
};

// The standard SHA-256 answers for the empty message and "abc". The first also requires that a
// length of 0 is hashed, not refused.
TEST(Sha256, KnownAnswers) {
    Digest digest{};
    ASSERT_TRUE(sha256("", 0, digest));
    EXPECT_EQ(digestHex(digest),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    ASSERT_TRUE(sha256("abc", 3, digest));
    EXPECT_EQ(digestHex(digest),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// An empty message with an empty version means the check succeeded and found nothing newer, as for
// an equal or older version. The refused manifests all give the same message and leave the version
// empty.
TEST_F(UpdateJobTest, CheckTable) {
    const std::string digest = hexDigestOf(executable(1000));
    const test::TestKey& release = *test::releaseKey();
    const std::string goodHead = "ZELK-WINDOWS-X64-V1\n1.23.0\n1000\n" + digest + "\n";
    // The signature of other bytes: made over a head with another size.
    const std::string foreignSignature =
        test::lowerHex(release.sign("ZELK-WINDOWS-X64-V1\n1.23.0\n1001\n" + digest + "\n"));
    struct Case {
        const char* name;
        std::string manifest;
        PublicKeyBlob key;
        std::wstring message;
        std::wstring version;
    };
    // The malformed versions and sizes carry valid signatures, so it is the format rules that
    // refuse them: each version part goes up to 999 without leading zeros, and the size must lie
    // above 0 and below 16777217, one more than 16 MiB. The other refusals keep a good head and
    // spoil the signature, the key or the end of the text.
    const Case cases[] = {
        {"one newer", test::signedManifest(release, "1.22.1", "1000", digest), key, L"", L"1.22.1"},
        {"newer", test::signedManifestOf(release, goodHead), key, L"", L"1.23.0"},
        {"equal", test::signedManifest(release, "1.22.0", "1000", digest), key, L"", L""},
        {"older", test::signedManifest(release, "1.21.9", "1000", digest), key, L"", L""},
        {"999.999.999", test::signedManifest(release, "999.999.999", "1000", digest), key, L"",
         L"999.999.999"},
        {"1000.0.0", test::signedManifest(release, "1000.0.0", "1000", digest), key,
         kMessageBadSignature, L""},
        {"leading zero", test::signedManifest(release, "01.23.0", "1000", digest), key,
         kMessageBadSignature, L""},
        {"size 0", test::signedManifest(release, "1.23.0", "0", digest), key, kMessageBadSignature,
         L""},
        {"size 16777217", test::signedManifest(release, "1.23.0", "16777217", digest), key,
         kMessageBadSignature, L""},
        {"signature over other bytes", goodHead + foreignSignature + "\n", key,
         kMessageBadSignature, L""},
        {"signed by another key", test::signedManifestOf(*test::otherKey(), goodHead), key,
         kMessageBadSignature, L""},
        {"2048-bit signature", test::signedManifestOf(*test::smallKey(), goodHead), key,
         kMessageBadSignature, L""},
        {"key of the wrong size", test::signedManifestOf(release, goodHead),
         PublicKeyBlob(key.begin(), key.end() - 1), kMessageBadSignature, L""},
        {"no key", test::signedManifestOf(release, goodHead), PublicKeyBlob{}, kMessageBadSignature,
         L""},
        {"empty manifest", "", key, kMessageBadSignature, L""},
        {"trailing data", test::signedManifestOf(release, goodHead) + "\n", key,
         kMessageBadSignature, L""},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<Job> job = check(c.manifest, c.key);
        EXPECT_EQ(job->message, c.message) << c.name;
        EXPECT_EQ(job->info.version, c.version) << c.name;
        // Size and digest are compared only where an update is offered.
        if (!c.version.empty()) {
            EXPECT_EQ(job->info.size, 1000u) << c.name;
            EXPECT_EQ(digestHex(job->info.digest), digest) << c.name;
        }
    }
}

// Exactly one request: a check that finds a newer version does not go on to fetch the executable.
// The 42 passed by check() turns up in the query, and the manifest may bring at most 2048 bytes.
TEST_F(UpdateJobTest, CheckAsksForTheManifestWithTheMinutesAndItsCap) {
    check(test::signedManifest(*test::releaseKey(), "1.23.0", "1000", std::string(64, '0')), key);
    ASSERT_EQ(fetcher.paths.size(), 1u);
    EXPECT_EQ(fetcher.paths[0], "/latest.txt?check=42");
    EXPECT_EQ(fetcher.maxima[0], 2048u);
}

// The first job fails because the fetcher holds no files, the second because it throws another
// kind of exception. Both must end with done set, or whoever polls the job would wait forever.
TEST_F(UpdateJobTest, FailuresBecomeMessagesAndDoneIsSet) {
    Job missing;
    runUpdateJob(missing, fetcher, key, 0);
    EXPECT_TRUE(missing.done.load());
    EXPECT_EQ(missing.message, kMessageServerUnavailable);

    fetcher.throwOther = true;
    Job other;
    runUpdateJob(other, fetcher, key, 0);
    EXPECT_TRUE(other.done.load());
    EXPECT_EQ(other.message, kMessageServerUnavailable);
}

// The file name comes from the version and the cap from the signed size, so 1.23.0 with 5000 bytes
// asks for /Zelk-1.23.0.exe with a maximum of 5000.
TEST_F(UpdateJobTest, DownloadFetchesTheSignedSizeAndVerifies) {
    const std::string bytes = executable(5000);
    Job job;
    job.download = true;
    job.info = {L"1.23.0", 5000, {}};
    Digest digest{};
    ASSERT_TRUE(sha256(bytes.data(), bytes.size(), digest));
    job.info.digest = digest;
    fetcher.files["/Zelk-1.23.0.exe"] = bytes;
    runUpdateJob(job, fetcher, key, 0);
    EXPECT_TRUE(job.done.load());
    EXPECT_EQ(job.message, L"");
    EXPECT_EQ(job.data, bytes);
    ASSERT_EQ(fetcher.paths.size(), 1u);
    EXPECT_EQ(fetcher.paths[0], "/Zelk-1.23.0.exe");
    EXPECT_EQ(fetcher.maxima[0], 5000u);

    // One byte more than signed: the fetch's cap refuses it.
    fetcher.files["/Zelk-1.23.0.exe"] = bytes + "x";
    // A new job, because the first one already has done set and its data filled.
    Job larger;
    larger.download = true;
    larger.info = job.info;
    runUpdateJob(larger, fetcher, key, 0);
    EXPECT_EQ(larger.message, kMessageServerUnavailable);
}

// Signed bytes and received bytes are separate columns, so a case can spoil either one. Where both
// lack "MZ", size and digest agree and the header check alone must refuse.
TEST(VerifyDownload, Table) {
    const std::string bytes = executable(4096);
    const std::string notMz = "MX" + bytes.substr(2);
    std::string flipped = bytes;
    // Changes one bit far from the header, leaving size and "MZ" as signed.
    flipped[4000] ^= 1;
    struct Case {
        const char* name;
        const wchar_t* version;
        std::string signedBytes;  // what the manifest's size and digest describe
        std::string bytes;
        const wchar_t* message;
    };
    // Version 1.9.0 must count as older than 1.22.0: the parts are compared as numbers, 9 against
    // 22, where a comparison as text would put 1.9.0 first. The last two cases fix the smallest
    // accepted file at three bytes.
    const Case cases[] = {
        {"good", L"1.23.0", bytes, bytes, L""},
        {"one byte short", L"1.23.0", bytes, bytes.substr(0, 4095), kMessageContentMismatch},
        {"one byte long", L"1.23.0", bytes, bytes + "x", kMessageContentMismatch},
        {"not MZ", L"1.23.0", bytes, notMz, kMessageContentMismatch},
        {"signed without MZ", L"1.23.0", notMz, notMz, kMessageContentMismatch},
        {"digest", L"1.23.0", bytes, flipped, kMessageContentMismatch},
        {"equal version", L"1.22.0", bytes, bytes, kMessageNotNewer},
        {"older version", L"1.9.0", bytes, bytes, kMessageNotNewer},
        {"no version", L"", bytes, bytes, kMessageNotNewer},
        {"two bytes", L"1.23.0", "MZ", "MZ", kMessageContentMismatch},
        {"three bytes", L"1.23.0", "MZ!", "MZ!", L""},
    };
    for (const Case& c : cases) {
        UpdateInfo info;
        info.version = c.version;
        info.size = static_cast<std::uint32_t>(c.signedBytes.size());
        ASSERT_TRUE(sha256(c.signedBytes.data(), c.signedBytes.size(), info.digest));
        std::wstring message;
        // verifyDownload reports a refusal by throwing; if it returns, message stays empty, which
        // is what the good cases expect.
        try {
            verifyDownload(info, c.bytes);
        } catch (const zelk::Failure& failure) {
            message = failure.message;
        }
        EXPECT_EQ(message, c.message) << c.name;
    }
}

TEST(StartUpdateJob, DetachedJobReportsThroughDone) {
    // A server nobody answers on: the job must still end, with the message.
    UpdateSource source;
    source.server.host = L"127.0.0.1";
    source.server.port = 9;
    source.server.timeouts = {1000, 1000, 1000, 1000};
    // No update info means a check rather than a download, hence the expectation on download
    // below.
    const std::shared_ptr<Job> job = startUpdateJob(std::nullopt, source);
    // The job runs on another thread, so its message may be read only after done is true. The
    // fatal assertion keeps the test from reading it while that thread may still be writing.
    ASSERT_TRUE(zelk::test::waitUntil([&] { return job->done.load(); }, 60'000));
    EXPECT_FALSE(job->download);
    EXPECT_EQ(job->message, kMessageServerUnavailable);
}

}  // namespace
}  // namespace updates

namespace updates {
namespace {

// The total limit of a request grows with the body it may bring: about 30 s
// for the manifest, 30 s plus the body at 64 KiB a second for an executable.
TEST(FetchLimits, TheTotalLimitFollowsTheLargestBody) {
    // The default limits. For 2048 bytes the body adds 2048 * 1000 / 65'536 = 31.25 ms, cut to 31;
    // for 16 MiB it adds 256 s.
    const Timeouts timeouts;
    const struct {
        std::size_t maximum;
        int milliseconds;
    } cases[] = {
        {0, 30'000},
        {2048, 30'031},
        {65'536, 31'000},
        {16'777'216, 30'000 + 256'000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(totalLimitMilliseconds(timeouts, c.maximum), c.milliseconds) << c.maximum;
    }
    Timeouts zeroRate;
    // A rate of 0 must not lead to a division by zero, and the limit must still be positive.
    zeroRate.minimumBytesPerSecond = 0;
    EXPECT_GT(totalLimitMilliseconds(zeroRate, 16'777'216), 0);
}

}  // namespace
}  // namespace updates
