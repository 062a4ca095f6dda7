#include <gtest/gtest.h>

#include <memory>

#include "replay/replay_store.h"
#include "tests/replay/replay_payloads.h"
#include "tests/replay/segment_probe.h"
#include "tests/support/fake_segment_files.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

using test::Bytes;
using test::failureOf;
using test::opened;
using test::picture;
using test::push;
using test::sound;

// The store on the platform's real segment files, in a temporary folder of
// the test's own so that the files can be counted.
class DiskStoreTest : public ::testing::Test {
protected:
    test::TempFolder folder;
    // Declared after the folder it points to, so it is also undone before that folder goes.
    test::ScopedTempFolder tempFolder{folder.path()};
};

TEST_F(DiskStoreTest, SegmentFilesComeAndGoWithTheirEntries) {
    {
        ReplayStore store;
        store.init();
        // init() creates no file; the first push does.
        EXPECT_EQ(test::liveSegmentFiles(folder.path()), 0);
        push(store, picture(1), sound(1));
        EXPECT_EQ(test::liveSegmentFiles(folder.path()), 1);
        for (int n = 2; n <= 10; ++n) {
            push(store, picture(n), sound(n));
        }
        EXPECT_EQ(test::liveSegmentFiles(folder.path()), 1);
        push(store, picture(11), sound(11));
        EXPECT_EQ(test::liveSegmentFiles(folder.path()), 2);

        for (int n = 12; n <= 601; ++n) {
            push(store, picture(n));
        }
        EXPECT_EQ(store.size(), 600u);
        // Push 601 dropped entry 1 and began file 61, while entries 2 to 10 still hold the first
        // file.
        EXPECT_EQ(test::liveSegmentFiles(folder.path()), 61);
        for (int n = 602; n <= 609; ++n) {
            push(store, picture(n));
        }
        EXPECT_EQ(test::liveSegmentFiles(folder.path()), 61) << "the first file went too early";
        push(store, picture(610));
        // Push 610 drops entry 10, the last one in the first file, and itself fills up file 61.
        // Push 611 then begins another file while entry 12 keeps the second one, which makes 61
        // again.
        EXPECT_EQ(test::liveSegmentFiles(folder.path()), 60);
        push(store, picture(611));
        EXPECT_EQ(test::liveSegmentFiles(folder.path()), 61);

        EXPECT_EQ(opened(store, store.entries().front().video), picture(12));
        EXPECT_EQ(opened(store, store.entries().back().video), picture(611));
    }
    EXPECT_EQ(test::liveSegmentFiles(folder.path()), 0);
    EXPECT_TRUE(test::zelkNamesIn(folder.path()).empty());
}

TEST_F(DiskStoreTest, ReadsBackRealisticPayloads) {
    ReplayStore store;
    store.init();
    for (int n = 0; n < 30; ++n) {
        // Each picture lasts four pushes, so the segment start at n = 10 falls inside the run from
        // 8 to 11.
        push(store, picture(n / 4, 120000), sound(n));
    }
    for (int n = 0; n < 30; ++n) {
        const ReplayEntry& entry = store.entries()[static_cast<std::size_t>(n)];
        ASSERT_EQ(opened(store, entry.video), picture(n / 4, 120000)) << n;
        ASSERT_EQ(opened(store, entry.audio), sound(n)) << n;
    }
}

TEST_F(DiskStoreTest, AByteChangedOnDiskFailsOnlyItsRecord) {
    ReplayStore store;
    store.init();
    for (int n = 1; n <= 5; ++n) {
        push(store, picture(n), sound(n));
    }
    const ReplayEntry& target = store.entries()[2];
    // Offset plus 7 lies inside the third picture's payload, so its own sound and the neighbouring
    // pictures stay intact.
    ASSERT_TRUE(
        test::alterSegmentByte(folder.path(), *target.video.segment, target.video.offset + 7));
    EXPECT_EQ(failureOf([&] { opened(store, target.video); }), kMessageSealFailed);
    EXPECT_EQ(opened(store, target.audio), sound(3));
    EXPECT_EQ(opened(store, store.entries()[1].video), picture(2));
    EXPECT_EQ(opened(store, store.entries()[3].video), picture(4));
}

TEST_F(DiskStoreTest, NothingIsLeftAfterAFailure) {
    {
        ReplayStore store;
        store.init(std::make_unique<test::FailingSealer>(25));
        // Two seals a push: the 25th is the picture of push 13.
        for (int n = 1; n <= 12; ++n) {
            push(store, picture(n), sound(n));
        }
        EXPECT_EQ(failureOf([&] { push(store, picture(13), sound(13)); }), kMessageSealFailed);
        // Push 13 failed in the second file, which pushes 11 and 12 still hold open.
        EXPECT_EQ(test::liveSegmentFiles(folder.path()), 2);
    }
    EXPECT_EQ(test::liveSegmentFiles(folder.path()), 0);
    EXPECT_TRUE(test::zelkNamesIn(folder.path()).empty());
}

TEST_F(DiskStoreTest, AMissingTemporaryFolderFailsTheFirstPush) {
    test::ScopedTempFolder missing{folder.file(L"missing")};
    ReplayStore store;
    store.init();
    // The redirect alone raises nothing, nor does init(); the folder is first needed when the push
    // creates a segment file.
    EXPECT_EQ(failureOf([&] { push(store, picture(1)); }), kMessageTempFileFailed);
    EXPECT_EQ(store.size(), 0u);
}

}  // namespace
}  // namespace zelk
