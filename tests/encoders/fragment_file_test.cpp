#include "encoders/fragment_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/mp4_fixture.h"
#include "tests/support/wait_until.h"

namespace zelk {
namespace {

// The file in memory, with every write it was given.
struct Disk {
    std::string bytes;
    std::vector<std::pair<std::uint64_t, std::string>> writes;
    std::atomic<int> commits = 0;      // counted on the commit thread
    std::atomic<int> commitError = 0;  // errno of every commit while set
    int failWritesFrom = -1;  // the n-th write (from 0) and all after it fail halfway
};

class MemoryTarget final : public FragmentTarget {
public:
    explicit MemoryTarget(Disk& disk) : disk_(disk) {}
    bool writeAt(std::uint64_t offset, const void* data, std::size_t size) override {
        const bool fails = disk_.failWritesFrom >= 0 &&
                           static_cast<int>(disk_.writes.size()) >= disk_.failWritesFrom;
        const std::size_t put = fails ? size / 2 : size;
        disk_.writes.emplace_back(offset, std::string(static_cast<const char*>(data), put));
        if (disk_.bytes.size() < offset + put) {
            disk_.bytes.resize(offset + put);
        }
        disk_.bytes.replace(offset, put, static_cast<const char*>(data), put);
        return !fails;
    }
    bool truncate(std::uint64_t size) override {
        disk_.bytes.resize(size);
        return true;
    }
    bool commit() override {
        ++disk_.commits;
        errno = disk_.commitError;
        return disk_.commitError == 0;
    }

private:
    Disk& disk_;
};

void feed(FragmentFile& file, const std::string& bytes) {
    file.append(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

const std::string kHeader =
    test::mp4Box("ftyp", "isom") + test::mp4Box("moov", std::string(40, 'm'));
const std::string kFragment =
    test::mp4Box("moof", std::string(30, 'f')) + test::mp4Box("mdat", std::string(500, 'd'));

TEST(FragmentFile, AFragmentGoesInWholeWithItsIndexShownLast) {
    Disk disk;
    FragmentFile file(std::make_unique<MemoryTarget>(disk));
    feed(file, kHeader);
    ASSERT_TRUE(file.writeWhole());
    EXPECT_EQ(disk.bytes, kHeader);

    // Arriving in pieces, nothing of it reaches the file before all of it.
    feed(file, kFragment.substr(0, 100));
    ASSERT_TRUE(file.writeWhole());
    EXPECT_EQ(disk.bytes, kHeader);
    feed(file, kFragment.substr(100));
    ASSERT_TRUE(file.writeWhole());
    EXPECT_EQ(disk.bytes, kHeader + kFragment);
    EXPECT_EQ(file.written(), (kHeader + kFragment).size());

    ASSERT_EQ(disk.writes.size(), 3u) << "the header, the fragment in one write, its type";
    EXPECT_EQ(disk.writes[1].first, kHeader.size());
    EXPECT_EQ(disk.writes[1].second.substr(4, 4), "free") << "hidden until it is all there";
    EXPECT_EQ(disk.writes[1].second.size(), kFragment.size());
    EXPECT_EQ(disk.writes[2], (std::pair<std::uint64_t, std::string>{kHeader.size() + 4, "moof"}));
    EXPECT_TRUE(file.finish());
    EXPECT_GE(disk.commits, 1);
}

TEST(FragmentFile, AFailedWriteLeavesTheLastWholeFragment) {
    Disk disk;
    FragmentFile file(std::make_unique<MemoryTarget>(disk));
    feed(file, kHeader + kFragment);
    ASSERT_TRUE(file.writeWhole());
    disk.failWritesFrom = static_cast<int>(disk.writes.size());
    feed(file, kFragment);
    EXPECT_FALSE(file.writeWhole());
    EXPECT_EQ(disk.bytes, kHeader + kFragment) << "cut back to the end of the last whole box";
    // The file stays so: nothing more is written.
    disk.failWritesFrom = -1;
    feed(file, kFragment);
    EXPECT_FALSE(file.writeWhole());
    EXPECT_FALSE(file.finish());
    EXPECT_EQ(disk.bytes, kHeader + kFragment);
}

TEST(FragmentFile, CommitsComeAtMostOnceAnInterval) {
    Disk disk;
    {
        FragmentFile file(std::make_unique<MemoryTarget>(disk));
        file.setCommitInterval(60'000);
        feed(file, kHeader);
        ASSERT_TRUE(file.writeWhole());
        for (int i = 0; i < 20; ++i) {
            feed(file, kFragment);
            ASSERT_TRUE(file.writeWhole());
        }
        ASSERT_TRUE(file.finish());
    }
    // One in the background after the first write (perhaps not yet run when
    // finish took over) and the one of finish.
    EXPECT_GE(disk.commits, 1);
    EXPECT_LE(disk.commits, 2);
}

// The disk may have dropped what a failed commit was to make durable, and a
// system reports that only once: the recording's writes fail from then on
// with the commit's error, and so does its finish, whatever later commits say.
TEST(FragmentFile, AFailedCommitFailsWhatFollows) {
    Disk disk;
    disk.commitError = EIO;
    FragmentFile file(std::make_unique<MemoryTarget>(disk));
    feed(file, kHeader);
    ASSERT_TRUE(file.writeWhole());
    ASSERT_TRUE(test::waitUntil([&] { return !file.writeWhole(); }, 10'000))
        << "the commit after the first write failed";
    disk.commitError = 0;
    feed(file, kFragment);
    errno = 0;
    EXPECT_FALSE(file.writeWhole());
    EXPECT_EQ(errno, EIO);
    EXPECT_FALSE(file.finish());
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(disk.bytes, kHeader) << "what is in the file stays";
}

}  // namespace
}  // namespace zelk
