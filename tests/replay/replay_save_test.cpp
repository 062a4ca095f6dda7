#include "replay/replay_save.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/mix_buffer.h"
#include "encoders/avi_writer.h"
#include "replay/replay.h"
#include "replay/replay_store.h"
#include "tests/replay/replay_payloads.h"
#include "tests/support/fake_segment_files.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

constexpr OutputSize kSize{160, 90};

// The file as a save writes it entry by entry on one thread: each record
// opened when its entry is written, one AVI writer on a plain stream.
void writeOneByOne(ReplayStore& store, const std::wstring& path, bool hasAudio) {
    AviWriter writer;
    writer.open(path, kSize.width, kSize.height, kReplayFps, hasAudio);
    std::vector<std::uint8_t> bytes;
    for (const ReplayEntry& entry : store.entries()) {
        store.open(entry.video, bytes);
        writer.writeChunk("00dc", bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        writer.videoFrames += 1;
        if (entry.audio.segment) {
            store.open(entry.audio, bytes);
            writer.writeChunk("01wb", bytes.data(), static_cast<std::uint32_t>(bytes.size()));
            writer.audioFrames += static_cast<std::uint32_t>(bytes.size() / mixBytesPerFrame);
        }
    }
    writer.finish();
}

struct StoreCase {
    const char* name;
    int entries;
    bool sound;
    int stillEvery;  // a picture repeats for this many ticks (1: a new one each tick)
    std::size_t pictureBytes;
};

class ReplaySaveFile : public ::testing::TestWithParam<StoreCase> {};

// The save reads ahead on a thread of its own and writes through a large
// buffer; the file it leaves is the very same.
TEST_P(ReplaySaveFile, IsByteForByteTheFileOfAnEntryByEntrySave) {
    const StoreCase& c = GetParam();
    test::FakeSegmentFiles segments;
    ReplayStore store(segments);
    store.init();
    for (int n = 0; n < c.entries; ++n) {
        const test::Bytes video = test::picture(n / c.stillEvery, c.pictureBytes);
        test::push(store, video, c.sound ? test::sound(n) : test::Bytes{});
    }
    test::TempFolder folder;
    const std::wstring expected = folder.file(L"one by one.avi");
    const std::wstring saved = folder.file(L"saved.avi");
    writeOneByOne(store, expected, c.sound);
    int between = 0;
    writeReplayAvi(store, saved, kSize, c.sound, FileStreamOpener(openSequentialFileStream),
                   [&between] { ++between; });

    const std::string reference = test::readFile(expected);
    ASSERT_GT(reference.size(), 324u);
    EXPECT_TRUE(test::readFile(saved) == reference) << c.name;
    EXPECT_GE(between, c.entries) << "the sound devices were read between the entries";
}

INSTANTIATE_TEST_SUITE_P(Stores, ReplaySaveFile,
                         ::testing::Values(StoreCase{"AFullMinuteWithSound", 600, true, 1, 40'000},
                                           StoreCase{"StillScreenWithSound", 240, true, 25, 3'000},
                                           StoreCase{"WithoutSound", 300, false, 3, 9'000},
                                           StoreCase{"OneEntry", 1, true, 1, 500}),
                         [](const auto& info) { return std::string(info.param.name); });

// A record that fails its check stops the save with the buffer's failure,
// after every entry before it has gone into the file.
TEST(ReplaySave, ARecordThatFailsItsCheckIsTheBuffersFailure) {
    test::FakeSegmentFiles segments;
    ReplayStore store(segments);
    store.init();
    for (int n = 0; n < 100; ++n) {
        test::push(store, test::picture(n), test::sound(n));
    }
    // The sixth second's file was changed on disk.
    segments.files[5]->bytes[10] ^= 0x40;
    test::TempFolder folder;
    int between = 0;
    bool bufferFailure = false;
    try {
        writeReplayAvi(store, folder.file(L"saved.avi"), kSize, true,
                       FileStreamOpener(openSequentialFileStream), [&between] { ++between; });
    } catch (const ReplayBufferFailure& failure) {
        bufferFailure = failure.message == kMessageSealFailed;
    }
    EXPECT_TRUE(bufferFailure);
    EXPECT_EQ(between, 50) << "the entries of the first five seconds were written";
}

}  // namespace
}  // namespace zelk
