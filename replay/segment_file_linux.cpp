/*
 * Creates replay segment files on Linux that no longer have a name once they are handed out, so
 * closing the descriptor is enough to free them. Each create looks up the temporary folder,
 * refuses it when it lies on a known network file system, and then opens a nameless file or,
 * failing that, a named one that is unlinked at once. Problems while creating are raised as
 * messages, while reads and writes report theirs as false.
 */
#include "replay/segment_file_linux.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/errno_text_linux.h"
#include "base/failure.h"
#include "base/text.h"
#include "base/unique_fd_linux.h"

namespace zelk {

namespace {

constexpr HResult kGenericFailure = static_cast<HResult>(0x80004005);  // E_FAIL

// statfs f_type values of network file systems (linux/magic.h and the
// clients' own sources).
constexpr unsigned long kNetworkTypes[] = {
    0x6969,      // NFS
    0x517B,      // SMB (smbfs)
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2/SMB3
    0x73757245,  // Coda
    0x564C,      // NCP (NetWare)
    0x5346414F,  // AFS (OpenAFS)
    0x6B414653,  // kAFS
    0x00C36400,  // Ceph
    0x01021997,  // 9P (v9fs)
    0x0BD00BD0,  // Lustre
    0x13661366,  // OrangeFS
    0x47504653,  // GPFS
};
// This type only says that some FUSE client serves the mount, not whether the data stays on this
// machine, so the subtype has to decide.
constexpr unsigned long kFuseType = 0x65735546;

// FUSE clients that reach another machine.
constexpr std::string_view kNetworkFuseSubtypes[] = {
    "sshfs",    "s3fs",      "gcsfuse", "rclone",   "curlftpfs",     "glusterfs", "ceph-fuse",
    "juicefs",  "goofys",    "davfs",   "smbnetfs", "afpfs",         "lizardfs",  "mfs",
    "blobfuse", "blobfuse2", "ossfs",   "cosfs",    "mountpoint-s3",
};

class LinuxSegmentFile final : public SegmentFile {
public:
    explicit LinuxSegmentFile(UniqueFd fd) : fd_(std::move(fd)) {}

    bool writeAt(std::uint64_t offset, const void* data, std::size_t size) override {
        return writeFullyAt(fd_.get(), offset, data, size);
    }

    bool readAt(std::uint64_t offset, void* buffer, std::size_t size) override {
        return readFullyAt(fd_.get(), offset, buffer, size);
    }

private:
    // The file has no name, so this descriptor is what keeps its contents alive.
    UniqueFd fd_;
};

std::string readWholeFile(const char* path) {
    // Files under /proc report a size of 0, so the text is read to its end rather than by length.
    // A file that cannot be opened gives an empty string.
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void requireLocalFolder(const std::string& folder) {
    struct statfs info {};
    if (::statfs(folder.c_str(), &info) != 0) {
        fail(kMessageTempFileFailed);
    }
    // f_type can be a signed type, and a value with its top bit set, such as 0xFF534D42, may
    // arrive sign-extended. The mask keeps the low 32 bits, so that it still equals the table
    // entry.
    const auto type = static_cast<unsigned long>(info.f_type) & 0xFFFFFFFFul;
    std::string subtype;
    if (type == kFuseType) {
        struct stat where {};
        if (::stat(folder.c_str(), &where) == 0) {
            // statfs gives no subtype, so the folder's device number is looked up in the mount
            // table instead.
            std::string mount = mountTypeOf(readWholeFile("/proc/self/mountinfo"),
                                            major(where.st_dev), minor(where.st_dev));
            // "fuse.sshfs" leaves "sshfs". A type without the prefix, such as "fuseblk", leaves
            // the subtype empty, which matches no listed client.
            if (mount.rfind("fuse.", 0) == 0) {
                subtype = mount.substr(5);
            }
        }
    }
    if (isNetworkFileSystem(type, subtype)) {
        fail(kMessageNeedLocalTempFolder);
    }
}

// A random (version 4) GUID in the text form Windows gives it:
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::string randomGuidText() {
    unsigned char bytes[16];
    std::size_t have = 0;
    // getrandom may return early or be interrupted, so the loop collects bytes until all 16 are
    // there.
    while (have < sizeof(bytes)) {
        ssize_t got = ::getrandom(bytes + have, sizeof(bytes) - have, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            fail(kMessageMediaFailure + errnoSuffix(errno));
        }
        // A result of 0 sets no errno, so a general failure code goes into the message.
        if (got == 0) {
            fail(kMessageMediaFailure + hresultSuffix(kGenericFailure));
        }
        have += static_cast<std::size_t>(got);
    }
    // The high half of byte 6 becomes the version, 4, and the top two bits of byte 8 become the
    // variant, binary 10. For example, 0xAB turns into 0x4B in byte 6, and 0xFF into 0xBF in byte
    // 8.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    // The text has 32 hex digits, 4 hyphens and 2 braces, 38 characters, which fit with the
    // terminating zero.
    char text[40];
    std::snprintf(text, sizeof(text),
                  "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7],
                  bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14],
                  bytes[15]);
    return text;
}

UniqueFd openNamedAndUnlink(const std::string& folder) {
    const std::string path =
        folder + "/" + toUtf8(kSegmentNamePrefix) + randomGuidText() + toUtf8(kSegmentNameSuffix);
    // O_EXCL makes an existing name an error instead of opening someone else's file, and mode 0600
    // admits only the owner during the short time the name exists. O_CLOEXEC keeps the descriptor
    // out of programs started later.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) {
        fail(kMessageTempFileFailed);
    }
    // The name goes at once: from here on only the descriptor keeps the file,
    // and the kernel frees it when the descriptor closes, also on a crash.
    if (::unlink(path.c_str()) != 0) {
        fail(kMessageTempFileFailed);
    }
    return fd;
}

std::unique_ptr<SegmentFile> createIn(const std::string& folder, TmpfileMode mode) {
    requireLocalFolder(folder);
    if (mode == TmpfileMode::IfSupported) {
        // With O_TMPFILE the path names the folder, not a file.
        UniqueFd fd(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        if (fd) {
            return std::make_unique<LinuxSegmentFile>(std::move(fd));
        }
        // EOPNOTSUPP: this file system has no O_TMPFILE; EISDIR: nor has the
        // kernel (O_TMPFILE contains O_DIRECTORY).
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            // Errors other than the three above, such as a denied folder, are raised without
            // trying a named file.
            fail(kMessageTempFileFailed);
        }
    }
    return std::make_unique<LinuxSegmentFile>(openNamedAndUnlink(folder));
}

class LinuxSegmentFiles final : public SegmentFiles {
public:
    explicit LinuxSegmentFiles(TmpfileMode mode) : mode_(mode) {}
    // The folder is looked up again for each segment, so a changed TMPDIR applies from the next
    // one on.
    std::unique_ptr<SegmentFile> create() override { return createIn(segmentFolder(), mode_); }

private:
    TmpfileMode mode_;
};

}  // namespace

std::string segmentFolder() {
    const char* folder = std::getenv("TMPDIR");
    // A relative path is passed over, since its meaning would change with the working directory.
    if (folder != nullptr && folder[0] == '/') {
        return folder;
    }
    return "/tmp";
}

std::unique_ptr<SegmentFiles> linuxSegmentFiles(TmpfileMode mode) {
    return std::make_unique<LinuxSegmentFiles>(mode);
}

SegmentFiles& platformSegmentFiles() {
    // Built on the first call and kept until the process ends, so a ReplayStore can hold a plain
    // reference to it.
    static LinuxSegmentFiles files(TmpfileMode::IfSupported);
    return files;
}

bool isNetworkFileSystem(unsigned long type, std::string_view fuseSubtype) {
    for (unsigned long network : kNetworkTypes) {
        if (type == network) {
            return true;
        }
    }
    if (type != kFuseType) {
        return false;
    }
    for (std::string_view network : kNetworkFuseSubtypes) {
        // The whole subtype must match: "sshfs" counts, "sshfs2" does not.
        if (fuseSubtype == network) {
            return true;
        }
    }
    return false;
}

std::string mountTypeOf(std::string_view mountinfo, unsigned major, unsigned minor) {
    // "36 35 98:0 /root /mnt rw,noatime master:1 - ext3 /dev/root rw": the
    // third field is the device, the type follows the " - " separator.
    const std::string device = std::to_string(major) + ":" + std::to_string(minor);
    std::size_t start = 0;
    while (start < mountinfo.size()) {
        std::size_t end = mountinfo.find('\n', start);
        if (end == std::string_view::npos) {
            end = mountinfo.size();
        }
        std::string_view line = mountinfo.substr(start, end - start);
        // After the last line this moves past the end of the text, which stops the loop.
        start = end + 1;
        std::istringstream fields{std::string(line)};
        std::string id, parent, lineDevice;
        if (!(fields >> id >> parent >> lineDevice) || lineDevice != device) {
            continue;
        }
        // The number of optional fields before the separator varies, so the type cannot be found
        // by counting fields.
        std::size_t separator = line.find(" - ");
        if (separator == std::string_view::npos) {
            continue;
        }
        // Skips the three characters of the separator. In the example above, "ext3 /dev/root rw"
        // remains and "ext3" is returned.
        std::istringstream rest{std::string(line.substr(separator + 3))};
        std::string type;
        if (rest >> type) {
            return type;
        }
    }
    return {};
}

}  // namespace zelk
