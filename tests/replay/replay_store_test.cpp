#include <gtest/gtest.h>

#include <set>

#include "replay/replay_store.h"
#include "tests/replay/replay_payloads.h"
#include "tests/support/fake_segment_files.h"

namespace zelk {
namespace {

using test::Bytes;
using test::failureOf;
using test::opened;
using test::picture;
using test::push;
using test::sound;

// Equal only when both point at the same sealed bytes. Sealing the same picture twice gives a
// different place and nonce, so this tells reuse from a second seal.
bool sameRecord(const SealedRecord& a, const SealedRecord& b) {
    return a.segment == b.segment && a.offset == b.offset && a.size == b.size &&
           a.nonce == b.nonce && a.tag == b.tag;
}

// The store's bookkeeping over in-memory segment files and the real cipher.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override { store.init(); }

    test::FakeSegmentFiles files;
    // Works on the files declared above it, so it must be destroyed before them.
    ReplayStore store{files};
};

TEST_F(StoreTest, EverySegmentReceivesTenConsecutivePushes) {
    for (int n = 1; n <= 21; ++n) {
        push(store, picture(n), sound(n));
        // Push 10 gives 9 / 10 + 1 = 1 and push 11 gives 10 / 10 + 1 = 2.
        const std::size_t expectedFiles = static_cast<std::size_t>((n - 1) / 10 + 1);
        ASSERT_EQ(files.files.size(), expectedFiles) << "after push " << n;
    }
    const auto& entries = store.entries();
    for (int i = 0; i < 21; ++i) {
        const auto& segment = entries[static_cast<std::size_t>(i)].video.segment;
        // i / 10 * 10 rounds down to the first entry of the segment: 17 becomes 10.
        EXPECT_EQ(segment, entries[static_cast<std::size_t>(i / 10 * 10)].video.segment) << i;
        EXPECT_EQ(segment, entries[static_cast<std::size_t>(i)].audio.segment) << i;
    }
    EXPECT_NE(entries[9].video.segment, entries[10].video.segment);
    // Payloads lie back to back in the order sealed, nothing else in the file.
    EXPECT_EQ(entries[1].video.offset, entries[0].audio.offset + 19200);
    // The tenth push's sound, 19200 bytes long, ends the file.
    EXPECT_EQ(files.files[0]->bytes.size(), entries[9].audio.offset + 19200u);
}

TEST_F(StoreTest, KeepsSixHundredEntriesAndClosesTheFirstFileAfterPush610) {
    for (int n = 1; n <= 601; ++n) {
        push(store, picture(n));
    }
    EXPECT_EQ(store.size(), 600u);
    EXPECT_EQ(opened(store, store.entries().front().video), picture(2));
    for (int n = 602; n <= 609; ++n) {
        push(store, picture(n));
        ASSERT_TRUE(files.files[0]->open) << "closed too early, at push " << n;
    }
    EXPECT_EQ(files.openCount(), 61);
    push(store, picture(610));
    // Entries 11 to 610 remain and none of them points into the first file, so it closes with
    // entry 10.
    EXPECT_FALSE(files.files[0]->open);
    EXPECT_TRUE(files.files[1]->open);
    EXPECT_EQ(files.openCount(), 60);
    EXPECT_EQ(store.size(), 600u);
    EXPECT_EQ(opened(store, store.entries().front().video), picture(11));
    EXPECT_EQ(opened(store, store.entries().back().video), picture(610));
}

TEST_F(StoreTest, SamePictureWithinASegmentIsStoredOnce) {
    const Bytes a = picture(1);
    push(store, a, sound(1));
    push(store, a, sound(2));
    const auto& entries = store.entries();
    EXPECT_TRUE(sameRecord(entries[0].video, entries[1].video));
    // One copy of the picture and two sounds.
    EXPECT_EQ(files.files[0]->bytes.size(), a.size() + 2 * 19200);
    EXPECT_EQ(opened(store, entries[0].video), a);
    EXPECT_EQ(opened(store, entries[1].video), a);
    EXPECT_EQ(opened(store, entries[1].audio), sound(2));
}

TEST_F(StoreTest, SamePictureStartingANewSegmentIsSealedAgain) {
    const Bytes a = picture(1);
    for (int n = 0; n < 11; ++n) {
        push(store, a);
    }
    const auto& entries = store.entries();
    for (int i = 1; i < 10; ++i) {
        EXPECT_TRUE(sameRecord(entries[0].video, entries[static_cast<std::size_t>(i)].video));
    }
    EXPECT_NE(entries[10].video.segment, entries[9].video.segment);
    // A new nonce shows that the picture was encrypted afresh, not copied over from the first
    // file.
    EXPECT_NE(entries[10].video.nonce, entries[9].video.nonce);
    EXPECT_EQ(files.files[0]->bytes.size(), a.size());
    EXPECT_EQ(files.files[1]->bytes.size(), a.size());
    for (const auto& entry : entries) {
        EXPECT_EQ(opened(store, entry.video), a);
    }
}

TEST_F(StoreTest, OnlyTheNewestPictureIsComparedAndEveryByteCounts) {
    const Bytes a = picture(1);
    Bytes changed = a;
    changed[changed.size() - 1] ^= 1;
    const Bytes lastByteChanged = changed;
    const Bytes b = picture(2);
    // The second a follows b, so it is sealed again although its bytes are already in the file.
    // The last picture differs from a in one bit of its final byte, which a comparison of lengths
    // or leading bytes would miss. That makes four seals, three of them of a's size.
    for (const Bytes* video : {&a, &b, &a, &lastByteChanged}) {
        push(store, *video);
    }
    EXPECT_EQ(store.nonceCounter(), 4u);
    EXPECT_EQ(files.files[0]->bytes.size(), 3 * a.size() + b.size());
    EXPECT_EQ(opened(store, store.entries()[3].video), lastByteChanged);
}

TEST_F(StoreTest, NoncesCountFromOneAndReusedRecordsKeepTheirs) {
    // Pictures repeat in runs of three; every push carries sound.
    for (int n = 0; n < 30; ++n) {
        push(store, picture(n / 3), sound(n));
    }
    std::set<std::uint64_t> seen;
    for (const auto& entry : store.entries()) {
        for (const SealedRecord* record : {&entry.video, &entry.audio}) {
            for (std::size_t i = 8; i < kNonceBytes; ++i) {
                ASSERT_EQ(record->nonce[i], 0);
            }
            // Reused records bring the same number again and fall together in the set.
            seen.insert(test::nonceNumber(record->nonce));
        }
    }
    // 30 sounds and 10 pictures, plus the pictures sealed again at the two
    // segment starts that fall inside a run (pushes 11 and 21).
    const std::uint64_t expected = 30 + 10 + 2;
    EXPECT_EQ(store.nonceCounter(), expected);
    // With as many distinct numbers as the counter shows, running from 1 to that count, no number
    // was skipped or given to two seals.
    ASSERT_EQ(seen.size(), expected);
    EXPECT_EQ(*seen.begin(), 1u);
    EXPECT_EQ(*seen.rbegin(), expected);
    // Within a push the picture is sealed before the sound. The second push reuses picture nonce
    // 1, so its sound takes 3.
    EXPECT_EQ(store.entries()[0].video.nonce, nonceFor(1));
    EXPECT_EQ(store.entries()[0].audio.nonce, nonceFor(2));
    EXPECT_EQ(store.entries()[1].audio.nonce, nonceFor(3));
    EXPECT_EQ(store.entries()[1].video.nonce, nonceFor(1));
}

TEST(NonceFor, EightBytesLittleEndianThenFourZeros) {
    // Eight different byte values make any swapped position show.
    const Nonce nonce = nonceFor(0x0102030405060708ull);
    const Nonce expected = {8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0, 0};
    EXPECT_EQ(nonce, expected);
}

TEST_F(StoreTest, AudioLengthZeroGivesNoSoundRecord) {
    const Bytes a = picture(1);
    push(store, a);
    const SealedRecord& audio = store.entries()[0].audio;
    EXPECT_EQ(audio.segment, nullptr);
    EXPECT_EQ(audio.size, 0u);
    EXPECT_EQ(files.files[0]->bytes.size(), a.size());
    EXPECT_EQ(store.nonceCounter(), 1u);
    // An absent record opens to nothing and reads no file.
    Bytes buffer = {1, 2, 3};
    store.open(audio, buffer);
    // The buffer held three bytes before, so being empty proves that open() cleared it.
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(files.files[0]->reads, 0);
}

TEST_F(StoreTest, AnEmptyPictureAtASegmentStartIsNotTakenForTheLastOne) {
    for (int n = 0; n < 10; ++n) {
        push(store, picture(1));
    }
    // The eleventh push begins a segment, where no earlier picture may be reused. An empty picture
    // must not match that blank state and pick up an old record; it gets an absent record of its
    // own.
    push(store, Bytes{});
    EXPECT_EQ(store.entries()[10].video.segment, nullptr);
    EXPECT_TRUE(opened(store, store.entries()[10].video).empty());
}

// Every way a record can disagree with what was sealed.
TEST_F(StoreTest, AnyChangeToFileOrRecordFailsTheCheck) {
    for (int n = 1; n <= 3; ++n) {
        push(store, picture(n), sound(n));
    }
    const auto& entries = store.entries();
    const struct {
        const char* what;
        std::function<void(SealedRecord&)> change;
    } cases[] = {
        {"tag of another record", [&](SealedRecord& r) { r.tag = entries[2].video.tag; }},
        {"nonce of another record", [&](SealedRecord& r) { r.nonce = entries[2].video.nonce; }},
        {"one tag bit", [](SealedRecord& r) { r.tag[15] ^= 0x80; }},
        {"offset moved by one", [](SealedRecord& r) { r.offset += 1; }},
        {"size one shorter", [](SealedRecord& r) { r.size -= 1; }},
    };
    for (const auto& c : cases) {
        // Each case spoils a copy, so the store's own record stays good for the checks that
        // follow.
        SealedRecord record = entries[1].video;
        c.change(record);
        Bytes buffer;
        EXPECT_EQ(failureOf([&] { store.open(record, buffer); }), kMessageSealFailed) << c.what;
        // Bytes that failed the check must not reach the caller.
        EXPECT_TRUE(buffer.empty()) << c.what;
    }

    // One byte changed in the file: only the payload holding it fails.
    files.files[0]->bytes[entries[1].video.offset + 5] ^= 0x01;
    EXPECT_EQ(failureOf([&] { opened(store, entries[1].video); }), kMessageSealFailed);
    EXPECT_EQ(opened(store, entries[0].video), picture(1));
    EXPECT_EQ(opened(store, entries[1].audio), sound(2));
    EXPECT_EQ(opened(store, entries[2].video), picture(3));
}

TEST_F(StoreTest, ClearDropsEverythingButTheNonceCounter) {
    const Bytes a = picture(1);
    for (int n = 0; n < 15; ++n) {
        push(store, a, sound(n));
    }
    // 15 sounds and two seals of the picture, one in each segment, make 17. The next seal after
    // clear() must take 18: records sealed earlier still open then, so the key is still in use,
    // and a nonce must not repeat under one key.
    const std::uint64_t counter = store.nonceCounter();
    store.clear();
    EXPECT_EQ(store.size(), 0u);
    EXPECT_EQ(store.currentSegment(), nullptr);
    EXPECT_EQ(files.openCount(), 0);

    // The same picture again is sealed anew into a new file.
    push(store, a);
    // The fake list keeps closed files too: two from before clear() and the new one.
    EXPECT_EQ(files.files.size(), 3u);
    EXPECT_EQ(store.entries()[0].video.nonce, nonceFor(counter + 1));
    EXPECT_EQ(opened(store, store.entries()[0].video), a);
}

TEST_F(StoreTest, ARecordKeptByTheCallerKeepsItsFileOpen) {
    for (int n = 1; n <= 12; ++n) {
        push(store, picture(n));
    }
    // The copies share ownership of their segment. All three lie in the first file, so clear() can
    // close only the second, which holds pushes 11 and 12.
    std::vector<ReplayEntry> kept(store.entries().begin(), store.entries().begin() + 3);
    store.clear();
    EXPECT_TRUE(files.files[0]->open);
    EXPECT_FALSE(files.files[1]->open);
    // clear() leaves the key in place, so a kept record still opens.
    EXPECT_EQ(opened(store, kept[2].video), picture(3));
    kept.clear();
    EXPECT_FALSE(files.files[0]->open);
}

TEST_F(StoreTest, DestructionClosesEveryFile) {
    {
        ReplayStore local(files);
        local.init();
        for (int n = 1; n <= 35; ++n) {
            push(local, picture(n / 2), sound(n));
        }
        // The fixture's own store has pushed nothing, so the four open files all belong to the
        // local one: 35 pushes at ten a file.
        EXPECT_EQ(files.openCount(), 4);
    }
    EXPECT_EQ(files.openCount(), 0);
}

TEST_F(StoreTest, FailedSegmentCreationAddsNothingAndIsTriedAgain) {
    for (int n = 1; n <= 10; ++n) {
        push(store, picture(n));
    }
    files.createFailure = kMessageNeedLocalTempFolder;
    // Push 11 is the first to need a second file, so the failure surfaces there.
    EXPECT_EQ(failureOf([&] { push(store, picture(11)); }), kMessageNeedLocalTempFolder);
    EXPECT_EQ(store.size(), 10u);
    files.createFailure.clear();
    // The failed push does not count towards the ten of a segment: these ten fit into the second
    // file, and only push 21 begins a third.
    for (int n = 11; n <= 20; ++n) {
        push(store, picture(n));
    }
    EXPECT_EQ(files.files.size(), 2u);
    push(store, picture(21));
    EXPECT_EQ(files.files.size(), 3u);
}

TEST_F(StoreTest, WriteAndReadFailuresRaiseTheDiskMessage) {
    push(store, picture(1), sound(1));
    files.files[0]->failWrites = true;
    EXPECT_EQ(failureOf([&] { push(store, picture(2), sound(2)); }), kMessageSegmentIoFailed);
    // An entry is added only once its payloads are written.
    EXPECT_EQ(store.size(), 1u);
    files.files[0]->failWrites = false;

    files.files[0]->failReads = true;
    Bytes buffer;
    EXPECT_EQ(failureOf([&] { store.open(store.entries()[0].video, buffer); }),
              kMessageSegmentIoFailed);
    EXPECT_TRUE(buffer.empty());
    files.files[0]->failReads = false;

    // A file shorter than the record says is a short read.
    files.files[0]->bytes.resize(files.files[0]->bytes.size() - 1);
    // The sound is the last payload in the file, so the missing byte is its own.
    EXPECT_EQ(failureOf([&] { opened(store, store.entries()[0].audio); }), kMessageSegmentIoFailed);
}

TEST_F(StoreTest, AfterAFailedPushTheSamePictureOpensToItself) {
    const Bytes a = picture(1);
    const Bytes b = picture(2);
    push(store, a, sound(1));
    // The next picture is sealed and written, then its sound fails to reach
    // the disk: the newest entry still shows a, the last sealed picture is b.
    files.files[0]->failFromWrite = 4;
    // The first push made writes 1 and 2, picture b is write 3 and its sound is write 4, the one
    // that fails.
    EXPECT_EQ(failureOf([&] { push(store, b, sound(2)); }), kMessageSegmentIoFailed);
    ASSERT_EQ(store.size(), 1u);
    files.files[0]->failFromWrite = 0;
    // b may match the last sealed picture, but its record is not in the newest entry. Reusing that
    // entry's record here would show a in place of b.
    push(store, b, sound(3));
    EXPECT_EQ(opened(store, store.entries().back().video), b);
    EXPECT_EQ(opened(store, store.entries().back().audio), sound(3));
}

TEST_F(StoreTest, ASealerFailureAddsNothing) {
    ReplayStore failing(files);
    // The first push uses seals 1 and 2, so the third is the second push's picture.
    failing.init(std::make_unique<test::FailingSealer>(3));
    push(failing, picture(1), sound(1));
    EXPECT_EQ(failureOf([&] { push(failing, picture(2), sound(2)); }), kMessageSealFailed);
    EXPECT_EQ(failing.size(), 1u);
    EXPECT_EQ(opened(failing, failing.entries()[0].audio), sound(1));
}

TEST_F(StoreTest, APayloadBeyondThe32BitOffsetsIsRefused) {
    push(store, picture(1));
    // 0xFFFFFF00 is 256 bytes short of 2^32, so the next picture would end beyond what a 32-bit
    // offset can reach.
    store.currentSegment()->written = 0xFFFFFF00u;
    const std::size_t writes = static_cast<std::size_t>(files.files[0]->writes);
    EXPECT_EQ(failureOf([&] { push(store, picture(2)); }), kMessageSegmentIoFailed);
    // An unchanged write count shows that the payload was refused before the file was touched.
    EXPECT_EQ(static_cast<std::size_t>(files.files[0]->writes), writes);
    EXPECT_EQ(store.size(), 1u);
}

TEST(ReplayStoreSetup, PushBeforeInitRaisesTheEncryptionMessage) {
    test::FakeSegmentFiles files;
    ReplayStore store(files);
    EXPECT_EQ(failureOf([&] { push(store, picture(1)); }), kMessageEncryptionUnavailable);
    EXPECT_EQ(store.size(), 0u);
    // A null sealer is reported at init() itself, with the same message as a push without init().
    EXPECT_EQ(failureOf([&] { store.init(nullptr); }), kMessageEncryptionUnavailable);
}

}  // namespace
}  // namespace zelk
