#include "encoders/fragment_file.h"

#include <cerrno>
#include <cstring>

namespace zelk {

namespace {

std::uint64_t be32(const std::uint8_t* bytes) {
    return static_cast<std::uint64_t>(bytes[0]) << 24 | static_cast<std::uint64_t>(bytes[1]) << 16 |
           static_cast<std::uint64_t>(bytes[2]) << 8 | bytes[3];
}

// The size of the box at the start of bytes, or 0 while its header is not
// all there yet.
std::uint64_t boxSize(const std::uint8_t* bytes, std::size_t available) {
    if (available < 8) {
        return 0;
    }
    std::uint64_t size = be32(bytes);
    if (size == 1) {
        if (available < 16) {
            return 0;
        }
        size = be32(bytes + 8) << 32 | be32(bytes + 12);
    }
    // Size 0 (to the end of the file) never comes from a fragment writer.
    return size < 8 ? ~0ull : size;
}

}  // namespace

FragmentFile::FragmentFile(std::unique_ptr<FragmentTarget> target)
    : target_(std::move(target)), commits_([this] { return commitTarget(); }) {}

int FragmentFile::commitTarget() {
    errno = 0;
    if (target_->commit()) {
        return 0;
    }
    return errno != 0 ? errno : EIO;
}

void FragmentFile::append(const std::uint8_t* data, std::size_t size) {
    held_.insert(held_.end(), data, data + size);
}

bool FragmentFile::writeWhole() {
    if (failed_) {
        return false;
    }
    if (const int error = commits_.failure()) {
        errno = error;
        return false;
    }
    // The whole boxes held, and among them the "moof" boxes to show last.
    std::size_t whole = 0;
    std::vector<std::size_t> fragments;
    const auto wholeBoxAt = [this](std::size_t at) -> std::uint64_t {
        const std::uint64_t size = boxSize(held_.data() + at, held_.size() - at);
        return size == 0 || size > held_.size() - at ? 0 : size;
    };
    for (;;) {
        const std::uint64_t size = wholeBoxAt(whole);
        if (size == 0) {
            break;
        }
        if (std::memcmp(held_.data() + whole + 4, "moof", 4) == 0) {
            // A fragment's index goes only with the media after it.
            const std::uint64_t media = wholeBoxAt(whole + static_cast<std::size_t>(size));
            if (media == 0) {
                break;
            }
            fragments.push_back(whole);
            std::memcpy(held_.data() + whole + 4, "free", 4);
            whole += static_cast<std::size_t>(size + media);
            continue;
        }
        whole += static_cast<std::size_t>(size);
    }
    if (whole == 0) {
        return true;
    }
    bool ok = target_->writeAt(written_, held_.data(), whole);
    for (std::size_t at : fragments) {
        ok = ok && target_->writeAt(written_ + at + 4, "moof", 4);
    }
    if (!ok) {
        // What landed of it goes again; the file ends with its last whole box.
        // The write's errno is what the caller reports, not the cut's.
        const int error = errno;
        target_->truncate(written_);
        errno = error;
        failed_ = true;
        return false;
    }
    written_ += whole;
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(whole));
    commits_.request();
    return true;
}

bool FragmentFile::finish() {
    if (!writeWhole() || !held_.empty()) {
        return false;
    }
    if (!commits_.finish()) {
        errno = commits_.failure();
        return false;
    }
    return true;
}

}  // namespace zelk
