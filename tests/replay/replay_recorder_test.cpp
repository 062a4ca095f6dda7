#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "encoders/avi_writer.h"
#include "engine/capture/screen_capture.h"
#include "engine/outputs/recording_files.h"
#include "replay/replay.h"
#include "tests/replay/replay_run.h"
#include "tests/support/avi_reader.h"
#include "tests/support/fake_replay_machine.h"
#include "tests/support/memory_stream.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

using test::FakeReplayMachine;
using test::kMs;
using test::kSecondTicks;
using test::ReplayRun;

// What a "01wb" chunk carries, read from the fake tone's level: the tenth
// of a second of its non-zero samples (-1 when all are zero, -2 when they
// belong to more than one tenth or to none) and whether any sample is zero.
struct ChunkSound {
    int tenth = -1;
    bool silence = false;
};

ChunkSound soundOf(const std::string& pcm, std::size_t chunk) {
    ChunkSound sound;
    const std::size_t begin = chunk * 19'200;
    for (std::size_t at = begin; at + 1 < begin + 19'200 && at + 1 < pcm.size(); at += 2) {
        const auto sample = static_cast<std::int16_t>(static_cast<unsigned char>(pcm[at]) |
                                                      static_cast<unsigned char>(pcm[at + 1]) << 8);
        if (sample == 0) {
            sound.silence = true;
            continue;
        }
        int found = -2;
        for (int t = 0; t < 50; ++t) {
            if (std::abs(sample - test::mixedLevel(test::toneLevel(t))) <= 1) {
                found = t;
            }
        }
        if (sound.tenth == -1) {
            sound.tenth = found;
        } else if (found != sound.tenth) {
            sound.tenth = -2;  // two tenths in one chunk: picture and sound drift apart
        }
    }
    return sound;
}

// Every chunk must carry the tenth after the previous one, the first `first`
// (mod 50), in full; chunks listed in `lost` may have silence in place of
// some or all of their sound, but nothing of another tenth.
void expectTenthsInOrder(const test::AviContents& avi, int first,
                         const std::set<std::size_t>& lost = {}) {
    const std::size_t chunks = avi.audio.size() / 19'200;
    for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
        const ChunkSound sound = soundOf(avi.audio, chunk);
        const int expected = static_cast<int>((first + chunk) % 50);
        if (lost.count(chunk)) {
            ASSERT_TRUE(sound.tenth == expected || sound.tenth == -1)
                << "chunk " << chunk << " carries " << sound.tenth;
            continue;
        }
        ASSERT_EQ(sound.tenth, expected) << "chunk " << chunk;
        ASSERT_FALSE(sound.silence) << "chunk " << chunk << " has a gap";
    }
}

TEST(ReplayOutputSize, ShortSideAndLongSideAreLimited) {
    struct Case {
        Rect monitor;
        bool eco;
        OutputSize expected;
    };
    const Case cases[] = {
        {{0, 0, 1920, 1080}, false, {1280, 720}},
        {{0, 0, 1920, 1080}, true, {960, 540}},
        {{0, 0, 1280, 1024}, false, {900, 720}},
        {{0, 0, 1280, 1024}, true, {674, 540}},
        {{-1080, 0, 0, 1920}, false, {720, 1280}},
        {{0, 0, 3440, 1440}, false, {1280, 536}},
        {{0, 0, 2560, 1440}, false, {1280, 720}},
        {{0, 0, 1024, 600}, false, {1024, 600}},  // never enlarged
        {{0, 0, 1023, 601}, false, {1022, 600}},  // odd sides lose their lowest bit
    };
    for (const Case& c : cases) {
        EXPECT_EQ(replayOutputSize(c.monitor, c.eco), c.expected)
            << c.monitor.width() << "x" << c.monitor.height() << (c.eco ? " eco" : "");
    }
}

TEST(ReplayRecorder, SavingThreeSecondsAfterTheStart) {
    ReplayRun run;
    run.saveAt(3.0);
    run.run(3.5);

    ASSERT_EQ(run.paths.size(), 1u);
    EXPECT_TRUE(run.replay.replayError.empty()) << test::toPath(run.replay.replayError);
    EXPECT_TRUE(run.replay.replayEnded);
    EXPECT_EQ(run.machine.posts, 2) << "one for the save, one for the end";
    const test::AviContents avi = run.saved(0);
    ASSERT_TRUE(avi.valid);
    // Pictures wait 0.2 s for their sound, so the file ends that much before
    // the request.
    EXPECT_GE(avi.frames.size(), 28u);
    EXPECT_LE(avi.frames.size(), 31u);
    EXPECT_EQ(avi.audioFrames, avi.frames.size() * 4'800);
    EXPECT_EQ(avi.videoLength, avi.frames.size());
    EXPECT_EQ(avi.audioLength, avi.audioFrames);
    EXPECT_EQ(avi.rate, 10u);
    EXPECT_EQ(avi.width, 160u);
    EXPECT_EQ(avi.height, 90u);
    EXPECT_EQ(avi.indexEntries, avi.frames.size() * 2);
    // Each picture is followed by its own tenth of a second of sound, from the first on.
    EXPECT_EQ(avi.audioBeforeFrame.front(), 0u);
    expectTenthsInOrder(avi, 0);
    for (const std::string& frame : avi.frames) {
        ASSERT_GE(frame.size(), 4u);
        EXPECT_EQ(frame.substr(0, 2), "\xFF\xD8");
    }
    const std::wstring name = test::fromPath(test::toPath(run.paths[0]).filename());
    EXPECT_EQ(name.substr(0, 5), L"Зелк ");
    EXPECT_TRUE(endsWith(name, L".avi"));
}

TEST(ReplayRecorder, AfterMoreThanAMinuteExactlySixHundredFrames) {
    ReplayRun run;
    run.saveAt(70.0);
    run.run(70.5);

    ASSERT_EQ(run.paths.size(), 1u);
    const test::AviContents avi = run.saved(0);
    ASSERT_TRUE(avi.valid);
    EXPECT_EQ(avi.frames.size(), 600u);
    EXPECT_EQ(avi.audioFrames, 600u * 4'800);
    EXPECT_EQ(run.bufferedSeen.back(), 600);
    // The minute before the request: tenths 99 … 698 (pictures lag 0.2 s).
    expectTenthsInOrder(avi, 99 % 50);
    // The buffer keeps 60 or 61 one-second segment files.
    EXPECT_EQ(run.machine.segments.openCount(), 0) << "all gone after the end";
    EXPECT_GE(run.machine.segments.files.size(), 70u);
}

TEST(ReplayRecorder, BufferedCountGrowsToSixHundredAndStays) {
    ReplayRun run;
    run.run(65.0);
    std::int32_t previous = 0;
    for (std::int32_t value : run.bufferedSeen) {
        ASSERT_GE(value, previous);
        ASSERT_LE(value, 600);
        previous = value;
    }
    EXPECT_EQ(previous, 600);
}

TEST(ReplayRecorder, AStallOfTwoSecondsRepeatsThePictureWithContinuousSound) {
    ReplayRun run;
    // The capture of the pass at 2.0 s (tick 20) takes two seconds.
    const auto step = run.machine.onCapture;
    bool stalled = false;
    run.machine.onCapture = [&run, &stalled, step] {
        if (!stalled && run.machine.seconds() >= 2.0) {
            stalled = true;
            run.machine.clock += 2 * kSecondTicks;
        }
        step();
    };
    run.saveAt(6.0);
    run.run(6.5);

    ASSERT_EQ(run.paths.size(), 1u);
    const test::AviContents avi = run.saved(0);
    ASSERT_TRUE(avi.valid);
    ASSERT_GE(avi.frames.size(), 58u);
    // Tick 20 shows the picture taken just before the stall; ticks 21 … 40
    // all show the one taken when it ended.
    for (int tick = 22; tick <= 40; ++tick) {
        EXPECT_EQ(avi.frames[tick], avi.frames[21]) << "tick " << tick;
    }
    EXPECT_NE(avi.frames[20], avi.frames[21]);
    EXPECT_NE(avi.frames[41], avi.frames[40]);
    EXPECT_EQ(avi.audioFrames, avi.frames.size() * 4'800);
    // The devices keep 0.5 s: the sound of tenths 35 … 39 survived the stall
    // and lands on its own ticks; what they dropped before is silence, and
    // nothing after the stall is shifted.
    std::set<std::size_t> lost;
    for (std::size_t tick = 18; tick <= 34; ++tick) {
        lost.insert(tick);
    }
    expectTenthsInOrder(avi, 0, lost);
    for (std::size_t tick = 35; tick <= 39; ++tick) {
        const ChunkSound sound = soundOf(avi.audio, tick);
        EXPECT_EQ(sound.tenth, static_cast<int>(tick)) << "tick " << tick;
        EXPECT_FALSE(sound.silence) << "tick " << tick;
    }
}

TEST(ReplayRecorder, SlowPassesKeepOneEntryPerTenthOfASecond) {
    // The grid counts from the start: late passes catch up, none is added.
    for (std::int64_t cost : {std::int64_t{0}, 7 * kMs, 95 * kMs, 150 * kMs, 330 * kMs}) {
        ReplayRun run;
        run.machine.captureCost = cost;
        run.saveAt(10.0);
        run.run(10.5);
        ASSERT_EQ(run.paths.size(), 1u) << "capture cost " << cost / kMs << " ms";
        const test::AviContents avi = run.saved(0);
        // The request is taken by the pass that runs at 10 s or, with slow
        // captures, by the one under way then; that pass saves the ticks
        // whose sound is complete.
        const auto tick = static_cast<std::int64_t>(10.0 * kSecondTicks - cost) / (100 * kMs);
        EXPECT_GE(static_cast<std::int64_t>(avi.frames.size()), tick - 2)
            << "capture cost " << cost / kMs << " ms";
        EXPECT_LE(avi.frames.size(), 99u) << "capture cost " << cost / kMs << " ms";
        expectTenthsInOrder(avi, 0);
    }
}

TEST(ReplayRecorder, WithoutSoundOneStreamAndNoAudioChunks) {
    ReplayRun run;
    run.settings.sound = false;
    run.settings.mic = false;
    run.saveAt(3.0);
    run.run(3.5);

    ASSERT_EQ(run.paths.size(), 1u);
    const std::string bytes = test::readFile(run.paths[0]);
    const test::AviContents avi = test::readAviContents(bytes);
    ASSERT_TRUE(avi.valid);
    EXPECT_EQ(test::le32At(bytes, 56), 1u) << "streams";
    EXPECT_EQ(bytes.find("01wb"), std::string::npos);
    EXPECT_EQ(avi.audioFrames, 0u);
    // Without sound nothing waits: the file reaches the request.
    EXPECT_EQ(avi.frames.size(), 31u);
    EXPECT_TRUE(run.machine.packetsRead.empty());
}

TEST(ReplayRecorder, MicrophoneAloneAndBothSourcesMix) {
    struct Case {
        bool sound;
        bool mic;
        std::size_t devices;
    };
    for (const Case c : {Case{false, true, 1}, Case{true, true, 2}}) {
        ReplayRun run;
        run.settings.sound = c.sound;
        run.settings.mic = c.mic;
        run.saveAt(2.0);
        run.run(2.5);
        ASSERT_EQ(run.paths.size(), 1u);
        const std::string bytes = test::readFile(run.paths[0]);
        EXPECT_EQ(test::le32At(bytes, 56), 2u) << "streams";
        const test::AviContents avi = test::readAviContents(bytes);
        EXPECT_EQ(avi.audioFrames, avi.frames.size() * 4'800);
        EXPECT_EQ(run.machine.packetsRead.size(), c.devices);
        if (c.devices == 1) {
            expectTenthsInOrder(avi, 0);
        }
    }
}

TEST(ReplayRecorder, AfterTheComputerSleptTheBufferStartsAgain) {
    ReplayRun run;
    // Five minutes asleep after ten seconds of buffering.
    run.at(10.0, [&run] { run.machine.clock += 300 * kSecondTicks; });
    run.saveAt(312.0);
    run.run(312.5);

    ASSERT_EQ(run.paths.size(), 1u);
    const test::AviContents avi = run.saved(0);
    ASSERT_TRUE(avi.valid);
    // Only what came after waking: two seconds, less the 0.2 s of waiting.
    EXPECT_EQ(avi.audioFrames, avi.frames.size() * 4'800);
    // The sound starts again on the grid: the first tick after waking is
    // tick 3100, and each one carries its own tenth.
    EXPECT_EQ(avi.frames.size(), 19u);
    expectTenthsInOrder(avi, 3'100 % 50);
}

TEST(ReplayRecorder, EverySaveIsANewFileAndTheBufferGoesOn) {
    ReplayRun run;
    run.saveAt(3.0);
    run.saveAt(5.0);
    run.run(5.5);

    ASSERT_EQ(run.paths.size(), 2u);
    EXPECT_NE(run.paths[0], run.paths[1]);
    const std::size_t first = run.saved(0).frames.size();
    const std::size_t second = run.saved(1).frames.size();
    EXPECT_EQ(second, first + 20) << "the second save holds the first one's minute too";
    EXPECT_EQ(run.machine.posts, 3);
}

TEST(ReplayRecorder, ARequestWhileAPathWaitsOrNothingIsBufferedIsNotMade) {
    Replay replay;
    replay.reset();
    EXPECT_FALSE(replay.requestSave()) << "nothing buffered";
    replay.replayBuffered = 5;
    {
        std::lock_guard<std::mutex> lock(replay.replayLock);
        replay.replaySavedPath = L"waiting.avi";
    }
    EXPECT_FALSE(replay.requestSave()) << "a saved path waits";
    EXPECT_FALSE(replay.replaySaveRequest);
    EXPECT_EQ(replay.takeSavedPath(), L"waiting.avi");
    EXPECT_EQ(replay.takeSavedPath(), L"");
    EXPECT_TRUE(replay.requestSave());
    EXPECT_TRUE(replay.replaySaveRequest);
    replay.replaySaveRequest = false;
    replay.replayEnded = true;
    EXPECT_FALSE(replay.requestSave()) << "the thread has ended";
}

// A request taken while a save was being written must not start a second
// save that replaces the first one's path before the front end has taken it.
TEST(ReplayRecorder, ASecondSaveWaitsUntilTheFirstPathIsTaken) {
    ReplayRun run;
    run.takePathsFrom = 4.0;
    run.saveAt(3.0);
    // As if the request had come in while the first save was being written.
    run.at(3.05, [&run] { run.replay.replaySaveRequest = true; });
    run.run(5.0);
    ASSERT_EQ(run.paths.size(), 2u) << "both saves reach the front end";
    EXPECT_NE(run.paths[0], run.paths[1]);
    EXPECT_TRUE(run.saved(0).valid);
    EXPECT_TRUE(run.saved(1).valid);
}

// The save starts when it is asked for: a request between two pictures is
// not held until the next one.
TEST(ReplayRecorder, ASaveStartsWhenItIsAskedFor) {
    ReplayRun run;
    run.saveAt(3.05);
    std::size_t savedBeforeTheNextPicture = 0;
    run.at(3.06, [&] { savedBeforeTheNextPicture = run.paths.size(); });
    run.run(4.0);
    EXPECT_EQ(savedBeforeTheNextPicture, 1u);
    ASSERT_EQ(run.paths.size(), 1u);
    EXPECT_TRUE(run.saved(0).valid);
}

// A file stream that takes `budget` bytes and then refuses every write, as a
// full disk does.
class FullDiskStream final : public test::ForwardingStream {
public:
    FullDiskStream(std::unique_ptr<FileStream> inner, std::size_t budget)
        : ForwardingStream(std::move(inner)), budget_(budget) {}
    std::size_t write(const void* data, std::size_t size) override {
        const std::size_t taken = std::min(size, budget_);
        budget_ -= taken;
        return taken == 0 ? 0 : inner().write(data, taken);
    }
    bool flush() override { return budget_ > 0 && inner().flush(); }
    bool commit() override { return budget_ > 0 && inner().commit(); }
    bool close() override { return inner().close() && budget_ > 0; }

private:
    std::size_t budget_;
};

// Every file under the save folder, by its name.
std::vector<std::wstring> filesUnder(const std::wstring& folder) {
    std::vector<std::wstring> names;
    std::error_code error;
    for (const auto& item :
         std::filesystem::recursive_directory_iterator(test::toPath(folder), error)) {
        if (item.is_regular_file()) {
            names.push_back(test::fromPath(item.path().filename()));
        }
    }
    return names;
}

TEST(ReplayRecorder, ASaveThatFailsIsReportedDeletesItsFileAndBufferingGoesOn) {
    struct Case {
        const char* name;
        std::function<void(FakeReplayMachine&)> arrange;  // for the first save only
        std::wstring message;
    };
    const Case cases[] = {
        {"disk full",
         [](FakeReplayMachine& machine) {
             machine.streams = [](const std::wstring& path) -> std::unique_ptr<FileStream> {
                 return std::make_unique<FullDiskStream>(openFileStream(path), 20'000);
             };
         },
         kMessageAviWrite},
        {"file cannot be opened",
         [](FakeReplayMachine& machine) {
             machine.streams = [](const std::wstring&) { return std::unique_ptr<FileStream>(); };
         },
         kMessageAviOpen},
        {"saved file does not verify", [](FakeReplayMachine& machine) { machine.verifies = false; },
         kMessageReplayNotSaved},
    };
    for (const Case& c : cases) {
        ReplayRun run;
        c.arrange(run.machine);
        run.saveAt(3.0);
        std::wstring failure;
        // Space is freed before the second request.
        run.at(4.0, [&run, &failure] {
            failure = run.replay.takeSaveFailure();
            run.machine.streams = nullptr;
            run.machine.verifies = true;
        });
        run.saveAt(5.0);
        run.run(5.5);
        EXPECT_EQ(failure, c.message) << c.name;
        EXPECT_TRUE(run.replay.replayError.empty()) << c.name;
        ASSERT_EQ(run.machine.deleted.size(), 1u) << c.name;
        EXPECT_FALSE(test::fileExists(run.machine.deleted[0])) << c.name;
        EXPECT_EQ(run.machine.posts, 3) << c.name << ": the failed save, the saved one, the end";
        ASSERT_EQ(run.paths.size(), 1u) << c.name;
        const test::AviContents avi = run.saved(0);
        ASSERT_TRUE(avi.valid) << c.name;
        // The second save holds the whole buffer, also the minute the first one lost.
        EXPECT_GE(avi.frames.size(), 48u) << c.name;
        expectTenthsInOrder(avi, 0);
        EXPECT_EQ(filesUnder(run.folder.path()).size(), 1u) << c.name;
    }
}

TEST(ReplayRecorder, ASaveFolderThatCannotBeUsedIsReportedAndBufferingGoesOn) {
    ReplayRun run;
    test::writeFile(run.folder.file(L"файл"), "not a folder");
    run.settings.saveFolder = run.folder.file(L"файл");
    run.saveAt(1.0);
    std::wstring failure;
    run.at(2.0, [&run, &failure] { failure = run.replay.takeSaveFailure(); });
    run.saveAt(2.5);
    run.run(5.0);
    EXPECT_EQ(failure.rfind(L"Не удаётся создать папку за ", 0), 0u) << test::toPath(failure);
    EXPECT_EQ(run.replay.takeSaveFailure().rfind(L"Не удаётся создать папку за ", 0), 0u)
        << "each request is answered";
    EXPECT_TRUE(run.machine.deleted.empty()) << "no file was made";
    EXPECT_TRUE(run.replay.replayError.empty());
    EXPECT_GE(run.machine.seconds(), 5.0) << "the buffer ran to the stop";
}

TEST(ReplayRecorder, ABrokenStoreAtTheSaveStillEndsTheBuffer) {
    ReplayRun run;
    run.at(2.9, [&run] {
        for (auto& file : run.machine.segments.files) {
            file->failReads = true;
        }
    });
    run.saveAt(3.0);
    run.run(10.0);
    EXPECT_EQ(run.replay.replayError,
              L"Ошибка буфера повтора. Проверьте свободное место на диске.");
    EXPECT_TRUE(run.replay.takeSaveFailure().empty());
    EXPECT_LT(run.machine.seconds(), 3.2);
    ASSERT_EQ(run.machine.deleted.size(), 1u);
    EXPECT_FALSE(test::fileExists(run.machine.deleted[0]));
}

TEST(ReplayRecorder, ASoundDeviceThatFailsDuringASaveEndsTheBuffer) {
    ReplayRun run;
    // From the opening of the saved file on, the device is gone.
    run.machine.streams = [&run](const std::wstring& path) -> std::unique_ptr<FileStream> {
        run.machine.soundFails = true;
        return openFileStream(path);
    };
    run.saveAt(3.0);
    run.run(10.0);
    EXPECT_EQ(run.replay.replayError, sourceMessage(true));
    EXPECT_TRUE(run.replay.takeSaveFailure().empty()) << "not a failure of the file";
    EXPECT_LT(run.machine.seconds(), 3.2);
    ASSERT_EQ(run.machine.deleted.size(), 1u);
    EXPECT_FALSE(test::fileExists(run.machine.deleted[0]));
}

// A file stream that looks into the save folder at each write, as a crash
// at that moment would find it, and can make each write take time.
class WatchedStream final : public test::ForwardingStream {
public:
    WatchedStream(std::unique_ptr<FileStream> inner, std::function<void()> watch)
        : ForwardingStream(std::move(inner)), watch_(std::move(watch)) {}
    std::size_t write(const void* data, std::size_t size) override {
        watch_();
        return inner().write(data, size);
    }

private:
    std::function<void()> watch_;
};

TEST(ReplayRecorder, AnInterruptedSaveLeavesNoFileUnderARecordingsName) {
    ReplayRun run;
    int writes = 0;
    std::vector<std::wstring> seen;
    run.machine.streams = [&](const std::wstring& path) -> std::unique_ptr<FileStream> {
        return std::make_unique<WatchedStream>(openFileStream(path), [&] {
            ++writes;
            for (const std::wstring& name : filesUnder(run.folder.path())) {
                seen.push_back(name);
            }
        });
    };
    run.saveAt(3.0);
    run.run(3.5);

    ASSERT_EQ(run.paths.size(), 1u);
    EXPECT_GT(writes, 50);
    for (const std::wstring& name : seen) {
        ASSERT_TRUE(endsWith(name, L".avi.partial")) << test::toPath(name);
    }
    const std::vector<std::wstring> left = filesUnder(run.folder.path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(endsWith(left[0], L".avi"));
    EXPECT_EQ(test::toPath(run.paths[0]).filename(), test::toPath(left[0]));
    EXPECT_TRUE(run.saved(0).valid);
}

TEST(ReplayRecorder, TheBufferStartsByRemovingWhatACrashedSaveLeft) {
    ReplayRun run;
    const std::wstring day = run.folder.file(dayFolderName(localTimeNow()));
    std::filesystem::create_directory(test::toPath(day));
    const std::wstring leftover = day + pathSeparator() + L"Зелк 2026-12-18 10-00-00.avi.partial";
    ASSERT_TRUE(test::writeFile(leftover, "RIFF"));
    run.saveAt(1.0);
    run.run(1.5);
    EXPECT_FALSE(test::fileExists(leftover));
    ASSERT_EQ(run.paths.size(), 1u);
    EXPECT_TRUE(run.saved(0).valid);
}

TEST(ReplayRecorder, ASaveGetsTheNextNameWhenItsOwnWasTakenMeanwhile) {
    ReplayRun run;
    bool taken = false;
    run.machine.streams = [&](const std::wstring& path) -> std::unique_ptr<FileStream> {
        return std::make_unique<WatchedStream>(openFileStream(path), [&, path] {
            if (!taken) {
                taken = true;
                const std::wstring final = path.substr(0, path.size() - 8);  // ".partial"
                test::writeFile(final, "another program's file");
            }
        });
    };
    run.saveAt(3.0);
    run.run(3.5);
    ASSERT_EQ(run.paths.size(), 1u);
    EXPECT_TRUE(endsWith(run.paths[0], L" (2).avi")) << test::toPath(run.paths[0]);
    EXPECT_TRUE(run.saved(0).valid);
    EXPECT_EQ(filesUnder(run.folder.path()).size(), 2u) << "the other file stays as it was";
}

TEST(ReplayRecorder, ASlowSaveLeavesNoSilenceInTheNextSave) {
    ReplayRun run;
    // The first save takes 2 s: each of its writes moves the clock.
    run.machine.streams = [&run](const std::wstring& path) -> std::unique_ptr<FileStream> {
        return std::make_unique<WatchedStream>(openFileStream(path),
                                               [&run] { run.machine.clock += 5 * kMs; });
    };
    double saveEnded = 0;
    run.saveAt(20.0);
    run.at(20.01, [&run, &saveEnded] {
        saveEnded = run.machine.seconds();
        run.machine.streams = nullptr;
    });
    run.saveAt(30.0);
    run.run(30.5);

    ASSERT_EQ(run.paths.size(), 2u);
    EXPECT_GE(saveEnded, 21.5) << "the first save was slow";
    const test::AviContents avi = run.saved(1);
    ASSERT_TRUE(avi.valid);
    EXPECT_EQ(avi.audioFrames, avi.frames.size() * 4'800);
    // The whole buffer, the 2 s of the first save included, has its sound.
    expectTenthsInOrder(avi, 0);
}

TEST(ReplayRecorder, FailuresEndTheThreadWithTheirMessage) {
    struct Case {
        const char* name;
        std::function<void(FakeReplayMachine&)> arrange;
        std::wstring message;
        std::vector<std::wstring> events;  // the opened and closed parts, in order
    };
    const Case cases[] = {
        {"capture",
         [](FakeReplayMachine& m) {
             m.failOpen = L"capture";
             m.failure = kMessageCaptureSetup;
         },
         L"Не удалось подготовить захват экрана.",
         {}},
        {"computer sound",
         [](FakeReplayMachine& m) {
             m.failOpen = L"loopback";
             m.failure = sourceMessage(true);
         },
         sourceMessage(true),
         {L"capture opened", L"capture closed"}},
        {"microphone after the computer sound",
         [](FakeReplayMachine& m) {
             m.failOpen = L"microphone";
             m.failure = sourceMessage(false);
         },
         sourceMessage(false),
         {L"capture opened", L"loopback opened", L"loopback closed", L"capture closed"}},
        {"anything else",
         [](FakeReplayMachine& m) {
             m.failOpen = L"microphone";
             m.throwOther = true;
         },
         L"Недостаточно памяти для повтора.",
         {L"capture opened", L"loopback opened", L"loopback closed", L"capture closed"}},
        {"network temporary folder",
         [](FakeReplayMachine& m) { m.segments.createFailure = kMessageNeedLocalTempFolder; },
         L"Буферу нужна локальная временная папка.",
         {L"capture opened", L"loopback opened", L"microphone opened", L"microphone closed",
          L"loopback closed", L"capture closed"}},
    };
    for (const Case& c : cases) {
        ReplayRun run;
        run.settings.mic = true;
        c.arrange(run.machine);
        run.run(5.0);
        EXPECT_EQ(run.replay.replayError, c.message) << c.name;
        EXPECT_EQ(run.machine.events, c.events) << c.name;
        EXPECT_TRUE(run.replay.replayEnded) << c.name;
        EXPECT_EQ(run.machine.posts, 1) << c.name;
        EXPECT_EQ(run.machine.uninitialized, 1) << c.name;
        EXPECT_LT(run.machine.seconds(), 0.5) << c.name << ": ended at once, not at the stop";
    }
}

TEST(ReplayRecorder, AStopEndsWithoutMessageAndReleasesInOrder) {
    ReplayRun run;
    run.settings.mic = true;
    run.run(2.0);
    EXPECT_TRUE(run.replay.replayError.empty());
    EXPECT_TRUE(run.replay.replayEnded);
    EXPECT_EQ(run.machine.posts, 1);
    EXPECT_EQ(run.machine.uninitialized, 1);
    // Microphone first, then the computer sound, the capture, and the store
    // (its files were still open when the capture went).
    const std::vector<std::wstring> expected = {L"capture opened",    L"loopback opened",
                                                L"microphone opened", L"microphone closed",
                                                L"loopback closed",   L"capture closed"};
    EXPECT_EQ(run.machine.events, expected);
    EXPECT_EQ(run.machine.segments.openCount(), 0);
    EXPECT_FALSE(run.machine.segments.files.empty());
    ASSERT_EQ(run.machine.packetsRead.size(), 2u);
    for (int packets : run.machine.packetsRead) {
        EXPECT_GT(packets, 180) << "both devices were read throughout";
    }
}

TEST(ReplayRecorder, ApartmentFailureEndsAtOnceWithItsCode) {
    ReplayRun run;
    run.machine.apartment = static_cast<HResult>(0x8001010E);  // RPC_E_WRONG_THREAD
    run.run(5.0);
    EXPECT_EQ(run.replay.replayError, L"Ошибка обработки медиа. (0x8001010E)");
    EXPECT_EQ(run.machine.uninitialized, 0) << "only after a successful initialisation";
    EXPECT_TRUE(run.machine.events.empty());
    EXPECT_EQ(run.machine.posts, 1);
    EXPECT_TRUE(run.replay.replayEnded);
}

TEST(ReplayRecorder, AStillScreenIsStoredOncePerSegment) {
    ReplayRun run;
    run.settings.sound = false;
    run.machine.stillScreen = true;
    run.saveAt(20.0);
    run.run(20.5);
    ASSERT_EQ(run.paths.size(), 1u);
    const test::AviContents avi = run.saved(0);
    EXPECT_EQ(avi.frames.size(), 201u);
    // One picture per one-second segment file, however often it was pushed.
    std::size_t writes = 0;
    for (const auto& file : run.machine.segments.files) {
        writes += static_cast<std::size_t>(file->writes);
    }
    EXPECT_EQ(writes, run.machine.segments.files.size());
    for (const std::string& frame : avi.frames) {
        EXPECT_EQ(frame, avi.frames.front());
    }
}

}  // namespace
}  // namespace zelk
