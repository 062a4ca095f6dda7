#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "replay/segment_file.h"

namespace zelk {

// O_TMPFILE makes a file that never has a name; where the file system lacks
// it, a "Zelk-{GUID}.tmp" file is created with O_EXCL and unlinked at once.
enum class TmpfileMode { IfSupported, Never };

// $TMPDIR when it holds an absolute path, otherwise /tmp.
std::string segmentFolder();

// Segment files in segmentFolder(), made in the given way.
std::unique_ptr<SegmentFiles> linuxSegmentFiles(TmpfileMode mode);

// statfs types of network file systems; a FUSE mount counts as one when its
// subtype (the part after "fuse." in mountinfo) names a network client.
bool isNetworkFileSystem(unsigned long type, std::string_view fuseSubtype);

// The file system type ("ext4", "fuse.sshfs", …) that /proc/self/mountinfo
// text gives for the device major:minor; empty when no line matches.
std::string mountTypeOf(std::string_view mountinfo, unsigned major, unsigned minor);

}  // namespace zelk
