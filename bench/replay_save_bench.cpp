// A replay save of a full minute (600 pictures of 1280 × 720 at quality 70
// of screen content, about 20 KB each, and 600 tenths of a second of sound,
// read back from the encrypted segment files and written into a new AVI,
// then verified) against copying a file of the same size with cp on the same
// disk and making the copy durable, as the save does (cp started directly,
// no shell; the fsync in this process); and the disk a still screen takes for
// a minute, with and without the store's de-duplication.
//
// Both files live in the system's temporary folder (TMPDIR), where the
// segment files are.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/frame_buffer.h"
#include "base/text.h"
#include "bench/bench_ratio.h"
#include "encoders/file_stream.h"
#include "encoders/jpeg_encoder.h"
#include "engine/outputs/recording_files.h"
#include "replay/replay.h"
#include "replay/replay_save.h"
#include "replay/replay_store.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr zelk::OutputSize kSize{1280, 720};
constexpr int kEntries = 600;
constexpr int kDistinctPictures = 12;

// A screen-like picture: a title bar, a side panel, a document window with
// lines of "text" that scroll with n, and a small photo-like area; mostly
// flat, as desktops are.
Bytes screenPicture(int n) {
    zelk::FrameStorage storage(kSize.width, kSize.height);
    const zelk::FrameBuffer frame = storage.view();
    std::uint32_t noise = 0x2545F491u * static_cast<std::uint32_t>(n + 1);
    for (int y = 0; y < frame.height; ++y) {
        std::uint8_t* row = frame.row(y);
        for (int x = 0; x < frame.width; ++x) {
            std::uint8_t* pixel = row + x * 3;
            std::uint8_t b = 245, g = 245, r = 245;  // the document
            if (y < 40) {
                b = 90, g = 60, r = 40;  // the title bar
            } else if (x < 260) {
                b = g = r = 225;  // the side panel
            } else if (x > 1040 && y > 460 && y < 580) {
                noise = noise * 1664525u + 1013904223u;  // a picture in the page
                b = static_cast<std::uint8_t>(80 + (x + n * 4) / 4 % 60 + (noise >> 30));
                g = static_cast<std::uint8_t>(120 + y / 4 % 40);
                r = static_cast<std::uint8_t>(150 + (x + y) / 8 % 40);
            }
            // Lines of text: words of dark strokes in rows 18 pixels apart.
            const int shifted = y - 60 + n * 3;
            const int line = shifted % 18;
            const int word = (x + shifted / 18 * 37) % 53;
            if (x > 300 && x < 620 && y > 60 && y < 320 && line >= 6 && line < 11 && word < 40 &&
                word % 4 < 2) {
                b = g = r = 40;
            }
            pixel[0] = b, pixel[1] = g, pixel[2] = r;
        }
    }
    return zelk::encodeJpeg(frame, zelk::kJpegQualityReplay);
}

const std::vector<Bytes>& pictures() {
    static const std::vector<Bytes> all = [] {
        std::vector<Bytes> made;
        for (int n = 0; n < kDistinctPictures; ++n) {
            made.push_back(screenPicture(n));
        }
        return made;
    }();
    return all;
}

Bytes tenthOfSound(int n) {
    Bytes pcm(19'200);
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        pcm[i] = static_cast<std::uint8_t>(i * 3 + static_cast<std::size_t>(n));
    }
    return pcm;
}

std::string folder() {
    const char* tmp = std::getenv("TMPDIR");
    static const std::string path =
        (tmp && *tmp ? std::string(tmp) : std::string("/tmp")) + "/zelk-replay-save-bench";
    fs::create_directories(path);
    return path;
}

// Bytes of all distinct segment files the store's entries point into.
std::uint64_t storedBytes(const zelk::ReplayStore& store) {
    std::set<const zelk::ReplayStore::Segment*> segments;
    std::uint64_t bytes = 0;
    for (const zelk::ReplayEntry& entry : store.entries()) {
        for (const zelk::SealedRecord* record : {&entry.video, &entry.audio}) {
            if (record->segment && segments.insert(record->segment.get()).second) {
                bytes += record->segment->written;
            }
        }
    }
    return bytes;
}

// A full minute in the store, a new picture every tenth of a second.
std::unique_ptr<zelk::ReplayStore> fullMinute() {
    auto store = std::make_unique<zelk::ReplayStore>();
    store->init();
    for (int n = 0; n < kEntries; ++n) {
        const Bytes& picture = pictures()[static_cast<std::size_t>(n % kDistinctPictures)];
        const Bytes sound = tenthOfSound(n);
        store->push(picture.data(), picture.size(), sound.data(), sound.size());
    }
    return store;
}

void BM_SaveFullMinute(benchmark::State& state) {
    auto store = fullMinute();
    const std::wstring path = zelk::fromUtf8(folder() + "/save.avi");
    std::uintmax_t bytes = 0;
    for (auto _ : state) {
        zelk::writeReplayAvi(*store, path, kSize, true,
                             zelk::FileStreamOpener(zelk::openSequentialFileStream));
        if (!zelk::verifySaved(path)) {
            state.SkipWithError("the saved file does not verify");
        }
        state.PauseTiming();
        bytes = fs::file_size(zelk::toUtf8(path));
        fs::remove(zelk::toUtf8(path));
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_SaveFullMinute)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// cp of a file as large as the saved minute, in the same folder, started
// directly (no shell); with the copy made durable after it (fsync, what
// `sync FILE` does) for a copy that reaches the disk as the save does. The
// copying happens in the child, so only wall time means anything.
bool runCp(const std::string& source, const std::string& copy) {
    std::vector<std::string> words = {"cp", source, copy};
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, "cp", nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool makeDurable(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

void copyWithCp(benchmark::State& state, bool sync) {
    auto store = fullMinute();
    const std::string source = folder() + "/source.avi";
    const std::string copy = folder() + "/copy.avi";
    zelk::writeReplayAvi(*store, zelk::fromUtf8(source), kSize, true,
                         zelk::FileStreamOpener(zelk::openFileStream));
    for (auto _ : state) {
        if (!runCp(source, copy) || (sync && !makeDurable(copy))) {
            state.SkipWithError("cp failed");
        }
        state.PauseTiming();
        fs::remove(copy);
        state.ResumeTiming();
    }
    const auto bytes = fs::file_size(source);
    fs::remove(source);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_CopyWithCp(benchmark::State& state) {
    copyWithCp(state, false);
}
BENCHMARK(BM_CopyWithCp)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_CopyWithCpAndSync(benchmark::State& state) {
    copyWithCp(state, true);
}
BENCHMARK(BM_CopyWithCpAndSync)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// A minute of a still screen with sound: the picture is stored once per
// one-second segment. The counters give the bytes in the segment files, and
// what 600 distinct pictures of the same size take.
void BM_StillScreenMinuteOnDisk(benchmark::State& state) {
    const Bytes& picture = pictures().front();
    const Bytes sound = tenthOfSound(0);
    std::uint64_t still = 0;
    std::uint64_t distinct = 0;
    for (auto _ : state) {
        zelk::ReplayStore store;
        store.init();
        for (int n = 0; n < kEntries; ++n) {
            store.push(picture.data(), picture.size(), sound.data(), sound.size());
        }
        still = storedBytes(store);
        state.PauseTiming();
        zelk::ReplayStore moving;
        moving.init();
        Bytes changed = picture;
        for (int n = 0; n < kEntries; ++n) {
            changed[changed.size() / 2] =
                static_cast<std::uint8_t>(n);  // one byte: another picture
            moving.push(changed.data(), changed.size(), sound.data(), sound.size());
        }
        distinct = storedBytes(moving);
        state.ResumeTiming();
    }
    state.counters["picture_KB"] = static_cast<double>(picture.size()) / 1e3;
    state.counters["still_MB"] = static_cast<double>(still) / 1e6;
    state.counters["distinct_MB"] = static_cast<double>(distinct) / 1e6;
    state.counters["sound_MB"] = kEntries * 19'200 / 1e6;
    state.counters["pictures_stored"] =
        static_cast<double>(still - kEntries * 19'200ull) / static_cast<double>(picture.size());
}
BENCHMARK(BM_StillScreenMinuteOnDisk)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    zelk::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double save = reporter.timeOf("BM_SaveFullMinute");
    const double copy = reporter.timeOf("BM_CopyWithCpAndSync");
    if (save > 0 && copy > 0) {
        std::printf("\nA full minute's save takes %.2fx the time of cp && sync of the same file\n",
                    save / copy);
    }
    benchmark::Shutdown();
    return 0;
}
