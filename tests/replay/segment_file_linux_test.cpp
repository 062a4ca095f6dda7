/*
 * Checks the Linux segment files and the rules for the folder that holds them. The parameterised
 * tests run once for each TmpfileMode in a folder of their own, which the fixture makes the
 * temporary folder. As the files have no directory entry to list, these tests find them through
 * the descriptor links under /proc. The other tests mostly feed fixed tables to the folder choice,
 * the network file system check and the mountinfo parser. TMPDIR belongs to the whole process, so
 * the tests that change it put it back before they end.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "base/text.h"
#include "replay/replay_store.h"
#include "replay/segment_file_linux.h"
#include "tests/replay/replay_payloads.h"
#include "tests/replay/segment_probe.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

using test::failureOf;

// Descriptor paths ("/proc/<pid>/fd/N") of a process that lead into folder.
std::vector<std::string> descriptorsOf(pid_t pid, const std::wstring& folder) {
    // The closing slash keeps a sibling out: with folder /tmp/a, a file in /tmp/ab does not match.
    // The comparison is textual, so folder must be spelled the way the kernel spells it in its
    // links.
    const std::string prefix = toUtf8(folder) + "/";
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::vector<std::string> found;
    DIR* listing = ::opendir(fds.c_str());
    if (listing == nullptr) {
        // An empty result therefore also stands for a process whose descriptor list cannot be
        // opened, for example one that is already gone.
        return found;
    }
    // The entries "." and ".." need no special case: they are directories, so readlink fails on
    // them with -1 and the length check drops them.
    while (dirent* item = ::readdir(listing)) {
        const std::string link = fds + "/" + item->d_name;
        char target[4096];
        // readlink writes no terminator, so the string below is built from the returned length.
        ssize_t length = ::readlink(link.c_str(), target, sizeof(target) - 1);
        if (length > 0 &&
            std::string(target, static_cast<std::size_t>(length)).rfind(prefix, 0) == 0) {
            found.push_back(link);
        }
    }
    ::closedir(listing);
    return found;
}

class LinuxSegmentFileTest : public ::testing::TestWithParam<TmpfileMode> {
protected:
    // The order of these two members matters. tempFolder takes its path from folder, and as the
    // later member it is destroyed first, so TMPDIR is restored while folder still exists.
    test::TempFolder folder;
    test::ScopedTempFolder tempFolder{folder.path()};
};

TEST_P(LinuxSegmentFileTest, IsPrivateUnnamedAndNotInherited) {
    auto files = linuxSegmentFiles(GetParam());
    auto file = files->create();
    EXPECT_TRUE(test::zelkNamesIn(folder.path()).empty());
    // The check above sees names that start with "Zelk-" only; this one also catches a leftover
    // under another name.
    EXPECT_TRUE(std::filesystem::is_empty(test::toPath(folder.path())));

    const auto open = descriptorsOf(::getpid(), folder.path());
    // The file must be held by exactly one descriptor, because the checks below look at open[0]
    // alone.
    ASSERT_EQ(open.size(), 1u);
    // The zeroed buffer supplies the terminator that readlink leaves out; the last byte is never
    // offered to it.
    char target[4096] = {};
    ASSERT_GT(::readlink(open[0].c_str(), target, sizeof(target) - 1), 0);
    // The kernel adds " (deleted)" to the link of an open file that has no directory entry left.
    EXPECT_TRUE(endsWith(fromUtf8(target), L" (deleted)")) << target;
    // In this mode the file had a name before it was unlinked, and the link still shows that name.
    if (GetParam() == TmpfileMode::Never) {
        EXPECT_NE(std::string(target).find("/Zelk-{"), std::string::npos) << target;
    }
    struct stat info {};
    // stat follows the /proc link to the open file itself, so it works although no path in the
    // folder leads there.
    ASSERT_EQ(::stat(open[0].c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The descriptor number is the text after the last slash: "/proc/12/fd/7" gives 7.
    const int fd = std::stoi(open[0].substr(open[0].rfind('/') + 1));
    EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);

    const std::string first = "first payload", second = "second";
    ASSERT_TRUE(file->writeAt(0, first.data(), first.size()));
    // The first payload fills bytes 0 to 12, so the second starts at 13 and the file ends up 19
    // bytes long.
    ASSERT_TRUE(file->writeAt(first.size(), second.data(), second.size()));
    std::string back(second.size(), '\0');
    ASSERT_TRUE(file->readAt(first.size(), back.data(), back.size()));
    EXPECT_EQ(back, second);
    // Seven bytes from offset 13 would need a 20th byte. A partial read must count as failure, not
    // as success with fewer bytes.
    EXPECT_FALSE(file->readAt(first.size(), back.data(), back.size() + 1)) << "short read";

    file.reset();
    EXPECT_TRUE(descriptorsOf(::getpid(), folder.path()).empty());
}

// A child holding two segment files is killed with SIGKILL: the kernel
// frees the unnamed files and no "Zelk-" name is left in the folder.
TEST_P(LinuxSegmentFileTest, AKilledProcessLeavesNothingBehind) {
    // The child writes one byte to ready[1] once its files are open, and the parent waits for it
    // on ready[0].
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        // Nothing may escape from the child into the copied test runner. Each path ends in the
        // pause loop or in _exit, which skips exit handlers and the stdio buffers inherited from
        // the parent.
        try {
            auto files = linuxSegmentFiles(GetParam());
            ReplayStore store(*files);
            store.init();
            // Fifteen pictures with sound are enough to make the store hold two segment files, the
            // number the parent expects.
            for (int n = 1; n <= 15; ++n) {
                test::push(store, test::picture(n), test::sound(n));
            }
            char byte = 'r';
            if (::write(ready[1], &byte, 1) == 1) {
                // pause returns after a handled signal, so it is called again until SIGKILL ends
                // the process.
                for (;;) {
                    ::pause();
                }
            }
        } catch (...) {
        }
        ::_exit(1);
    }
    ::close(ready[1]);
    char byte = 0;
    // The parent has closed its own write end, so if the child dies early this read returns 0 at
    // end of file instead of blocking for good.
    const bool childReady = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    // Counted before the kill, because a dead process has no descriptors left to list.
    const std::size_t held = descriptorsOf(child, folder.path()).size();
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The assertions come after kill and waitpid, so a failure here leaves neither a running child
    // nor a zombie.
    ASSERT_TRUE(childReady);
    EXPECT_EQ(held, 2u);
    // This tells the kill apart from a child that gave up by itself through _exit(1).
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(test::zelkNamesIn(folder.path()).empty());
    EXPECT_TRUE(std::filesystem::is_empty(test::toPath(folder.path())));
}

INSTANTIATE_TEST_SUITE_P(BothWays, LinuxSegmentFileTest,
                         ::testing::Values(TmpfileMode::IfSupported, TmpfileMode::Never),
                         [](const auto& info) {
                             return info.param == TmpfileMode::Never ? "NamedThenUnlinked"
                                                                     : "Tmpfile";
                         });

TEST(LinuxSegmentFolder, TmpdirWhenAbsoluteElseTmp) {
    const struct {
        const char* tmpdir;  // nullptr: unset
        const char* folder;
    } cases[] = {
        {"/var/tmp", "/var/tmp"},
        {nullptr, "/tmp"},
        {"", "/tmp"},
        {"relative/path", "/tmp"},
    };
    const char* saved = std::getenv("TMPDIR");
    // The value is copied because setenv may invalidate what getenv returned. From here on saved
    // serves only to tell a set variable from an unset one.
    const std::string previous = saved != nullptr ? saved : "";
    for (const auto& c : cases) {
        if (c.tmpdir != nullptr) {
            ::setenv("TMPDIR", c.tmpdir, 1);
        } else {
            ::unsetenv("TMPDIR");
        }
        EXPECT_EQ(segmentFolder(), c.folder) << (c.tmpdir ? c.tmpdir : "(unset)");
    }
    if (saved != nullptr) {
        ::setenv("TMPDIR", previous.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
}

// For most types the number alone decides. FUSE has one number for local and remote mounts, so
// there the subtype decides, and an unknown subtype counts as local.
TEST(LinuxSegmentFolder, NetworkFileSystemsAreRefused) {
    const struct {
        unsigned long type;
        const char* subtype;
        bool network;
    } cases[] = {
        {0xEF53, "", false},          // ext4
        {0x01021994, "", false},      // tmpfs
        {0x9123683E, "", false},      // btrfs
        {0x794C7630, "", false},      // overlayfs
        {0x58465342, "", false},      // XFS
        {0x6969, "", true},           // NFS
        {0xFF534D42, "", true},       // CIFS
        {0xFE534D42, "", true},       // SMB2/3
        {0x517B, "", true},           // smbfs
        {0x01021997, "", true},       // 9P
        {0x00C36400, "", true},       // Ceph
        {0x65735546, "sshfs", true},  // FUSE clients of other machines
        {0x65735546, "rclone", true},
        {0x65735546, "s3fs", true},
        {0x65735546, "", false},  // fuseblk (ntfs-3g) and unknown FUSE mounts
        {0x65735546, "fuse-overlayfs", false},
        {0xEF53, "sshfs", false},  // a subtype means nothing outside FUSE
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isNetworkFileSystem(c.type, c.subtype), c.network)
            << std::hex << c.type << " " << c.subtype;
    }
}

// The mount is found by its major:minor device pair, and its type is the word after the lone " -
// ". The number of optional fields before that dash varies: none for nfs4, one for ext4, two for
// fuse.sshfs. The last line has no newline and must still be read.
TEST(LinuxSegmentFolder, MountTypeFromMountinfo) {
    const std::string mountinfo =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw,errors=remount-ro\n"
        "35 22 0:31 / /tmp rw,nosuid,nodev shared:14 - tmpfs tmpfs rw,size=8G\n"
        "61 22 0:52 / /home/user/remote rw,nosuid,nodev,relatime shared:33 master:2 - "
        "fuse.sshfs user@host:/ rw,user_id=1000,group_id=1000\n"
        "62 22 0:53 / /mnt/nas rw,relatime - nfs4 nas:/export rw,vers=4.2";
    EXPECT_EQ(mountTypeOf(mountinfo, 8, 1), "ext4");
    EXPECT_EQ(mountTypeOf(mountinfo, 0, 31), "tmpfs");
    EXPECT_EQ(mountTypeOf(mountinfo, 0, 52), "fuse.sshfs");
    EXPECT_EQ(mountTypeOf(mountinfo, 0, 53), "nfs4");
    // 0:5 is a prefix of 0:52 and 0:53, so the numbers must be compared whole. An unknown device
    // gives an empty type.
    EXPECT_EQ(mountTypeOf(mountinfo, 0, 5), "");
    EXPECT_EQ(mountTypeOf("", 8, 1), "");
}

TEST(LinuxSegmentFolder, TheRealTemporaryFolderIsAccepted) {
    // Whatever /tmp is here (tmpfs, ext4, overlay), it is a local disk.
    auto files = linuxSegmentFiles(TmpfileMode::IfSupported);
    const char* saved = std::getenv("TMPDIR");
    const std::string previous = saved != nullptr ? saved : "";
    ::unsetenv("TMPDIR");
    // The outcome is kept as text and compared only after TMPDIR is restored, so a refused folder
    // does not disturb later tests.
    const std::wstring message = failureOf([&] { files->create(); });
    if (saved != nullptr) {
        ::setenv("TMPDIR", previous.c_str(), 1);
    }
    EXPECT_EQ(message, L"<nothing raised>");
}

}  // namespace
}  // namespace zelk
