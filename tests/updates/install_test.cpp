/*
 * Runs the installer on real files in a temporary folder, with chosen steps made to fail or throw.
 * A test writes an old program, builds a finished job with downloaded(), passes both through
 * FailingInstall and then looks at the message and at the files left on disk. Calls that are not
 * made to fail reach the real platform, so writes, moves and read-backs really happen; only the
 * start is merely recorded. FailingInstall works out the same file names as the installer, which
 * lets it tell one move from another and lets the tests look for leftovers. The last tests cover
 * refusals that must touch nothing, and the names themselves.
 */
#include <gtest/gtest.h>

#include <new>
#include <set>
#include <string>

#include "base/file_system.h"
#include "tests/support/temp_folder.h"
#include "tests/updates/downloaded_job.h"
#include "updates/crypto.h"
#include "updates/install.h"
#include "updates/messages.h"

namespace updates {
namespace {

namespace zt = zelk::test;

// Points where FailingInstall can step in. WriteNew, ReadBack and Start can either fail or throw;
// Zone and the three moves can only fail, as their overrides never call throwAt. Restore is the
// move of the old copy back to the program's name.
enum class Step { None, WriteNew, Zone, MoveToOld, MoveIntoPlace, ReadBack, Start, Restore };

// The real platform of this machine with one step made to fail, and the
// start of the new program only recorded, never carried out.
class FailingInstall final : public InstallPlatform {
public:
    // Steps in failing report failure through their return value, steps in throwing raise
    // std::bad_alloc instead. The names are built with the real process id, because that number is
    // part of the name of the fresh file.
    FailingInstall(const std::wstring& exe, std::set<Step> failing, std::set<Step> throwing = {})
        : names(installNames(exe, real.processId(), zelk::pathSeparator())),
          failing_(std::move(failing)),
          throwing_(std::move(throwing)) {}

    // installUpdate takes no path, so this answer is what points it at the temporary folder
    // instead of the running test program.
    std::wstring executablePath() override { return names.exe; }
    std::uint32_t processId() override { return real.processId(); }
    // A failing write returns before the real call, so no fresh file appears on disk. The throw
    // comes first and wins if a step is in both sets.
    bool writeNewFile(const std::wstring& path, const std::string& bytes) override {
        throwAt(Step::WriteNew);
        return !failing(Step::WriteNew) && real.writeNewFile(path, bytes);
    }
    bool writeZoneStream(const std::wstring& path) override {
        return !failing(Step::Zone) && real.writeZoneStream(path);
    }
    // The three moves share this one method, so each is recognised by both its ends. Any other
    // move, such as names.exe back to names.fresh, goes to the real platform even while Restore
    // fails.
    bool moveFile(const std::wstring& from, const std::wstring& to) override {
        if ((from == names.exe && to == names.old && failing(Step::MoveToOld)) ||
            (from == names.fresh && to == names.exe && failing(Step::MoveIntoPlace)) ||
            (from == names.old && to == names.exe && failing(Step::Restore))) {
            return false;
        }
        return real.moveFile(from, to);
    }
    bool deleteFile(const std::wstring& path) override { return real.deleteFile(path); }
    // Null stands for a file that could not be opened or whose bytes differ from expected.
    std::unique_ptr<HeldFile> openAndCompare(const std::wstring& path,
                                             const std::string& expected) override {
        throwAt(Step::ReadBack);
        return failing(Step::ReadBack) ? nullptr : real.openAndCompare(path, expected);
    }
    // The attempt is recorded even when the step then fails, but not when it throws. An empty
    // started list therefore proves that no start was tried, except where Start is set to throw.
    bool startProgram(const std::wstring& exe, const std::wstring& commandLine,
                      const std::wstring& folder) override {
        throwAt(Step::Start);
        started.push_back(exe + L"|" + commandLine + L"|" + folder);
        return !failing(Step::Start);
    }

    // Must stay declared before names: members are initialised in declaration order, and the
    // initialiser of names already calls real.processId().
    InstallPlatform& real = platformInstall();
    InstallNames names;
    std::vector<std::wstring> started;

private:
    bool failing(Step step) const { return failing_.count(step) > 0; }
    void throwAt(Step step) const {
        if (throwing_.count(step) > 0) {
            throw std::bad_alloc();
        }
    }
    std::set<Step> failing_;
    std::set<Step> throwing_;
};

// The size must be at least 2, or size - 2 wraps around; from 4 up the marker in the middle leaves
// "MZ" alone. The marker is the low byte of the size: for 70'001 it is 113, written at index
// 35'000.
std::string bytesOf(char fill, std::size_t size) {
    std::string bytes = "MZ" + std::string(size - 2, fill);
    bytes[size / 2] = static_cast<char>(size);
    return bytes;
}

// Comparing hashes keeps a failed expectation to 64 hex digits instead of a dump of up to 100'000
// bytes.
std::string hashOf(const std::string& bytes) {
    Digest digest{};
    EXPECT_TRUE(sha256(bytes.data(), bytes.size(), digest));
    return digestHex(digest);
}

using test::downloaded;

const std::string kOld = bytesOf('o', 70'001);
const std::string kNew = bytesOf('n', 100'000);  // several read-back pieces

// Six cases, each with and without a start, make twelve runs. Eleven must end with the old program
// under its own name and no extra files. The twelfth, a failing start that is never asked for,
// must succeed.
TEST(InstallUpdate, FailureAtEachStepLeavesTheOldProgram) {
    struct Case {
        const char* name;
        std::set<Step> failing;
        std::wstring message;
        // An install that starts nothing (zelk-cli) names the step instead
        // of a start it never made; empty: it succeeds.
        std::wstring withoutStart;
    };
    const Case cases[] = {
        {"write of new", {Step::WriteNew}, kMessageCannotReplace, kMessageCannotReplace},
        {"zone stream", {Step::Zone}, kMessageNeedNtfs, kMessageNeedNtfs},
        {"move to old", {Step::MoveToOld}, kMessageCannotReplace, kMessageCannotReplace},
        {"move into place", {Step::MoveIntoPlace}, kMessageStartFailed, kMessageCannotReplace},
        {"read-back", {Step::ReadBack}, kMessageStartFailed, kMessageInstalledFileDiffers},
        {"start", {Step::Start}, kMessageStartFailed, L""},
    };
    for (const Case& c : cases) {
        for (const bool start : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.name << (start ? "" : ", without a start"));
            zt::TempFolder folder;
            const std::wstring exe = folder.file(L"Зелк.exe");
            ASSERT_TRUE(zt::writeFile(exe, kOld));
            FailingInstall platform(exe, c.failing);
            const auto job = downloaded(kNew);
            std::wstring message;
            // The expected text also decides the expected result: an empty message means that
            // installUpdateAt returns true.
            const std::wstring expected = start ? c.message : c.withoutStart;
            EXPECT_EQ(installUpdateAt(*job, platform, exe, start, message), expected.empty());
            EXPECT_EQ(message, expected);
            if (expected.empty()) {
                EXPECT_EQ(hashOf(zt::readFile(exe)), hashOf(kNew));
                continue;
            }
            EXPECT_EQ(hashOf(zt::readFile(exe)), hashOf(kOld));
            EXPECT_FALSE(zt::fileExists(platform.names.fresh));
            // The old copy is gone either because it was never made or because the rollback moved
            // it back; a leftover here would block the next update, which never replaces such a
            // copy.
            EXPECT_FALSE(zt::fileExists(platform.names.old));
        }
    }
}

// An exception from a step must not leave installUpdate: it has to become false plus a message,
// with the same clean-up as an ordinary failure. A throw while writing gives the general install
// error; one during read-back or start gives the start message.
TEST(InstallUpdate, UnexpectedFailuresStillLeaveTheOldProgram) {
    struct Case {
        Step step;
        std::wstring message;
    };
    for (const Case& c :
         {Case{Step::WriteNew, kMessageInstallError}, Case{Step::ReadBack, kMessageStartFailed},
          Case{Step::Start, kMessageStartFailed}}) {
        zt::TempFolder folder;
        const std::wstring exe = folder.file(L"Zelk.exe");
        ASSERT_TRUE(zt::writeFile(exe, kOld));
        FailingInstall platform(exe, {}, {c.step});
        const auto job = downloaded(kNew);
        std::wstring message;
        EXPECT_FALSE(installUpdate(*job, platform, message));
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(hashOf(zt::readFile(exe)), hashOf(kOld));
        EXPECT_FALSE(zt::fileExists(platform.names.fresh));
        EXPECT_FALSE(zt::fileExists(platform.names.old));
    }
}

// Two failures in a row: a step after the old program was moved aside, then the move back. The old
// bytes then exist only under names.old.
TEST(InstallUpdate, FailedRestoreSaysWhereTheCopyIs) {
    for (Step first : {Step::MoveIntoPlace, Step::ReadBack, Step::Start}) {
        zt::TempFolder folder;
        const std::wstring exe = folder.file(L"Zelk.exe");
        ASSERT_TRUE(zt::writeFile(exe, kOld));
        FailingInstall platform(exe, {first, Step::Restore});
        const auto job = downloaded(kNew);
        std::wstring message;
        EXPECT_FALSE(installUpdate(*job, platform, message));
        EXPECT_EQ(message, std::wstring(kMessageRollbackFailed) + exe + L".v1.22.0.old");
        EXPECT_EQ(hashOf(zt::readFile(platform.names.old)), hashOf(kOld));
        // The new file is left where it was, under its new name.
        EXPECT_EQ(zt::readFile(platform.names.fresh), kNew);
        // Nothing is left under the program's own name, so the message has to carry the full path
        // of the copy.
        EXPECT_FALSE(zt::fileExists(exe));
    }
}

TEST(InstallUpdate, GoodInstallKeepsTheOldCopyAndStartsTheNewOne) {
    zt::TempFolder folder;
    const std::wstring exe = folder.file(L"Zelk.exe");
    ASSERT_TRUE(zt::writeFile(exe, kOld));
    FailingInstall platform(exe, {});
    const auto job = downloaded(kNew);
    std::wstring message;
    ASSERT_TRUE(installUpdate(*job, platform, message)) << zt::readFile(exe).size();
    EXPECT_EQ(message, L"");
    EXPECT_EQ(hashOf(zt::readFile(exe)), hashOf(kNew));
    EXPECT_EQ(platform.names.old, exe + L".v1.22.0.old");
    EXPECT_EQ(hashOf(zt::readFile(platform.names.old)), hashOf(kOld));
    EXPECT_FALSE(zt::fileExists(platform.names.fresh));
    EXPECT_EQ(platform.names.fresh,
              exe + L"." + std::to_wstring(platform.real.processId()) + L".new");
    ASSERT_EQ(platform.started.size(), 1u);
    // The record is path, command line and folder joined by bars. For C:\T\Zelk.exe it reads
    // C:\T\Zelk.exe|"C:\T\Zelk.exe" --updated|C:\T.
    EXPECT_EQ(platform.started[0], exe + L"|\"" + exe + L"\" --updated|" + folder.path());
}

// No step is made to fail here: the real move refuses because its target exists. The outcome must
// match a failed move to old, with the earlier copy untouched.
TEST(InstallUpdate, AnOldCopyOfTheSameNameIsNeverReplaced) {
    zt::TempFolder folder;
    const std::wstring exe = folder.file(L"Zelk.exe");
    ASSERT_TRUE(zt::writeFile(exe, kOld));
    ASSERT_TRUE(zt::writeFile(exe + L".v1.22.0.old", "earlier copy"));
    FailingInstall platform(exe, {});
    const auto job = downloaded(kNew);
    std::wstring message;
    EXPECT_FALSE(installUpdate(*job, platform, message));
    EXPECT_EQ(message, kMessageCannotReplace);
    EXPECT_EQ(zt::readFile(exe), kOld);
    EXPECT_EQ(zt::readFile(exe + L".v1.22.0.old"), "earlier copy");
    EXPECT_FALSE(zt::fileExists(platform.names.fresh));
    EXPECT_TRUE(platform.started.empty());
}

// One platform and one folder serve all the refusals, so the checks at the end cover them
// together: a single write, move or start by any of them would show.
TEST(InstallUpdate, RefusesJobsAndPathsBeforeTouchingAnything) {
    zt::TempFolder folder;
    const std::wstring exe = folder.file(L"Zelk.exe");
    ASSERT_TRUE(zt::writeFile(exe, kOld));
    FailingInstall platform(exe, {});
    std::wstring message;

    auto check = downloaded(kNew);
    check->download = false;
    EXPECT_FALSE(installUpdate(*check, platform, message));
    EXPECT_EQ(message, kMessageContentMismatch);

    auto running = downloaded(kNew);
    running->done = false;
    EXPECT_FALSE(installUpdate(*running, platform, message));
    EXPECT_EQ(message, kMessageContentMismatch);

    // A job that is done but carries a message has failed, even if its data happens to be complete
    // and correct.
    auto failed = downloaded(kNew);
    failed->message = kMessageServerUnavailable;
    EXPECT_FALSE(installUpdate(*failed, platform, message));
    EXPECT_EQ(message, kMessageContentMismatch);

    auto altered = downloaded(kNew);
    // Turns the last 'n' into 'o'. Size and "MZ" still match, so only the digest can give the
    // change away.
    altered->data.back() ^= 1;
    EXPECT_FALSE(installUpdate(*altered, platform, message));
    EXPECT_EQ(message, kMessageContentMismatch);

    auto older = downloaded(kNew);
    // Equal to the version in the .v1.22.0.old names, so this also shows that installing the same
    // version again is refused.
    older->info.version = L"1.22.0";
    EXPECT_FALSE(installUpdate(*older, platform, message));
    EXPECT_EQ(message, kMessageNotNewer);

    // A valid job, so that only the path can be the reason for refusing. An empty path gets the
    // same message as one that is too long.
    const auto job = downloaded(kNew);
    // 211 UTF-16 units are allowed, 212 are not.
    EXPECT_FALSE(installUpdateAt(*job, platform, std::wstring(212, L'a'), false, message));
    EXPECT_EQ(message, kMessagePathTooLong);
    EXPECT_FALSE(installUpdateAt(*job, platform, L"", false, message));
    EXPECT_EQ(message, kMessagePathTooLong);

    EXPECT_EQ(zt::readFile(exe), kOld);
    EXPECT_FALSE(zt::fileExists(platform.names.fresh));
    EXPECT_FALSE(zt::fileExists(platform.names.old));
    EXPECT_TRUE(platform.started.empty());
}

TEST(InstallUpdate, NamesOfOneInstallation) {
    // Process id and separator are passed in, so Windows names can be checked on any platform
    // without touching a disk.
    const InstallNames names = installNames(L"C:\\Программы\\Zelk.exe", 4242, L'\\');
    EXPECT_EQ(names.old, L"C:\\Программы\\Zelk.exe.v1.22.0.old");
    EXPECT_EQ(names.fresh, L"C:\\Программы\\Zelk.exe.4242.new");
    EXPECT_EQ(names.commandLine, L"\"C:\\Программы\\Zelk.exe\" --updated");
    EXPECT_EQ(names.folder, L"C:\\Программы");
    EXPECT_EQ(names.rollbackMessage,
              L"Не удалось вернуть предыдущую версию. Закройте «Зелк» и восстановите файл из "
              L"копии\nC:\\Программы\\Zelk.exe.v1.22.0.old");
    EXPECT_EQ(std::string(kZoneIdentifier).size(), 26u);
    // Windows takes '/' between folders too.
    EXPECT_EQ(installNames(L"C:\\Программы/Zelk/Zelk.exe", 1, L'\\').folder, L"C:\\Программы/Zelk");
}

}  // namespace
}  // namespace updates
