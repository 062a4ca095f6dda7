// 60 s of 1280×720 MJPEG at 15 frames per second with 48 kHz stereo sound:
// AviWriter against writing the very same file bytes with one fwrite per
// chunk, the same work on both sides: without checkpoints both end the file
// with its index, made durable (fdatasync), the header's five size fields
// patched and made durable again; with a checkpoint once per recorded second
// both do that same protocol every second (two fdatasync calls each). The
// writer's checkpoints made durable on the committer's thread (as the
// recordings do) are timed as well, until finish has waited for the last
// one; nothing by hand does the same, so that time is given alone.

#include <benchmark/benchmark.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/text.h"
#include "bench/bench_ratio.h"
#include "encoders/avi_writer.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFps = 15;
// 60 × 15 = 900 pictures, each with one sound chunk.
constexpr int kFrames = 60 * kFps;
// 48,000 / 15 = 3,200 with no remainder, so sound and picture have exactly the same length. A
// frame rate that does not divide 48,000 would let the sound fall short.
constexpr std::uint32_t kAudioFramesPerVideoFrame = 48'000 / kFps;

using Bytes = std::vector<std::uint8_t>;

// A few distinct screen-like pictures at quality 84, about the size the
// recorder's JPEGs have.
const std::vector<Bytes>& pictures() {
    // Encoded once, on the first call, and then shared by all benchmarks.
    static const std::vector<Bytes> jpegs = [] {
        std::vector<Bytes> out;
        std::vector<unsigned char> bgr(static_cast<std::size_t>(kWidth) * kHeight * 3);
        tjhandle handle = tjInitCompress();
        for (int seed = 0; seed < 4; ++seed) {
            // A fixed start value per picture gives the same pixels, and so the same amount of
            // data, in every run.
            unsigned state = 12345u + seed;
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    unsigned char* p = &bgr[(static_cast<std::size_t>(y) * kWidth + x) * 3];
                    state = state * 1103515245u + 12345u;
                    // Cells of 8 × 16 pixels, one in five along each row, can hold text; in those,
                    // 6 of the 16 values of the top four bits make a pixel dark. The seed shifts
                    // the cells: x = 40, y = 0 lies in a text cell for seed 0 (5 % 5 = 0) but not
                    // for seed 1.
                    const bool text = ((x / 8 + y / 16 + seed) % 5 == 0) && (state >> 28) < 6;
                    // The background is a slow gradient that can't overflow a byte: 719 >> 5 = 22
                    // gives at most 222 here, and 1279 >> 7 = 9 at most 219 below.
                    p[0] = text ? 20 : static_cast<unsigned char>(200 + (y >> 5));
                    p[1] = text ? 20 : static_cast<unsigned char>(210 + (x >> 7));
                    p[2] = text ? 20 : static_cast<unsigned char>(220);
                }
            }
            // Starting from null lets TurboJPEG allocate the output itself, which is why it is
            // released with tjFree once the bytes are copied.
            unsigned char* jpeg = nullptr;
            unsigned long size = 0;
            tjCompress2(handle, bgr.data(), kWidth, 0, kHeight, TJPF_BGR, &jpeg, &size, TJSAMP_420,
                        84, 0);
            out.emplace_back(jpeg, jpeg + size);
            tjFree(jpeg);
        }
        tjDestroy(handle);
        return out;
    }();
    return jpegs;
}

// One video frame's worth of sound: 3,200 frames × 4 bytes (two 16-bit channels) = 12,800 bytes.
// The value of the bytes does not matter, as the sound is stored uncompressed.
const Bytes& pcm() {
    static const Bytes samples(kAudioFramesPerVideoFrame * 4, 0x11);
    return samples;
}

// The process id keeps two runs at the same time from writing to each other's files.
std::string benchPath(const char* name) {
    return (std::filesystem::temp_directory_path() /
            ("zelk-avi-bench-" + std::to_string(getpid()) + "-" + name + ".avi"))
        .string();
}

// Writes sound before picture for each frame, the order plainFile uses as well; both must change
// together or the two sides no longer write the same bytes. The caller raises audioFrames and
// videoFrames itself after each chunk.
void writeWithAviWriter(const std::string& path, bool checkpoints, bool background) {
    zelk::AviWriter writer;
    writer.commitInBackground(background);
    writer.open(zelk::fromUtf8(path), kWidth, kHeight, kFps, true);
    const auto& jpegs = pictures();
    for (int frame = 0; frame < kFrames; ++frame) {
        writer.writeChunk("01wb", pcm().data(), static_cast<std::uint32_t>(pcm().size()));
        writer.audioFrames += kAudioFramesPerVideoFrame;
        const Bytes& jpeg = jpegs[frame % jpegs.size()];
        writer.writeChunk("00dc", jpeg.data(), static_cast<std::uint32_t>(jpeg.size()));
        ++writer.videoFrames;
        // True after frames 14, 29 and so on up to 899, which makes 60 checkpoints, the last one
        // right before finish.
        if (checkpoints && (frame + 1) % kFps == 0) {
            writer.checkpoint();
        }
    }
    writer.finish();
}

// The same file, assembled beforehand: header, every chunk with its 8-byte
// head and pad byte, the index.
struct PlainFile {
    Bytes header;
    std::vector<Bytes> chunks;
    Bytes index;
};

const PlainFile& plainFile() {
    static const PlainFile file = [] {
        PlainFile f;
        f.header = zelk::aviFileHeader(kWidth, kHeight, kFps, true);
        // Index offsets count from the "movi" tag, whose four bytes come before the first chunk.
        std::uint32_t offset = 4;
        auto add = [&](const char* id, const Bytes& data) {
            // RIFF chunks start at even positions. 12,345 bytes of data make 8 + 12,345 + 1 =
            // 12,354 bytes here, while the length field still says 12,345. The zero fill supplies
            // the pad byte.
            Bytes chunk(8 + data.size() + (data.size() & 1), 0);
            const auto length = static_cast<std::uint32_t>(data.size());
            std::memcpy(chunk.data(), id, 4);
            std::memcpy(chunk.data() + 4, &length, 4);
            std::memcpy(chunk.data() + 8, data.data(), data.size());
            zelk::AviIndexEntry entry{
                {id[0], id[1], id[2], id[3]}, zelk::kAviKeyFrame, offset, length};
            // The entry goes into the index just as it lies in memory, so AviIndexEntry must keep
            // the file's field order and have no padding.
            const auto* raw = reinterpret_cast<const std::uint8_t*>(&entry);
            f.index.insert(f.index.end(), raw, raw + sizeof entry);
            // Moves on by the whole chunk, head and pad included: the first sound chunk sits at 4
            // and takes 12,808 bytes, so the first picture sits at 12,812.
            offset += static_cast<std::uint32_t>(chunk.size());
            f.chunks.push_back(std::move(chunk));
        };
        for (int frame = 0; frame < kFrames; ++frame) {
            add("01wb", pcm());
            add("00dc", pictures()[frame % pictures().size()]);
        }
        return f;
    }();
    return file;
}

// The durable step of a checkpoint or of the end, by hand: the data made
// durable, the header's size fields patched (as many as the writer's), made
// durable again.
void commitWithPatches(FILE* file) {
    constexpr long kPatchedFields[] = {4, 48, 140, 220, 232};
    std::fflush(file);
    fdatasync(fileno(file));
    const long end = std::ftell(file);
    const std::uint32_t value = static_cast<std::uint32_t>(end);
    for (const long position : kPatchedFields) {
        std::fseek(file, position, SEEK_SET);
        std::fwrite(&value, 1, 4, file);
    }
    std::fseek(file, end, SEEK_SET);
    std::fflush(file);
    fdatasync(fileno(file));
}

void writeWithFwrite(const std::string& path, bool commits) {
    const PlainFile& f = plainFile();
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(f.header.data(), 1, f.header.size(), file);
    for (std::size_t i = 0; i < f.chunks.size(); ++i) {
        std::fwrite(f.chunks[i].data(), 1, f.chunks[i].size(), file);
        if (commits && (i + 1) % (2 * kFps) == 0) {
            commitWithPatches(file);
        }
    }
    std::fwrite("idx1", 1, 4, file);
    const auto indexSize = static_cast<std::uint32_t>(f.index.size());
    std::fwrite(&indexSize, 1, 4, file);
    std::fwrite(f.index.data(), 1, f.index.size(), file);
    commitWithPatches(file);
    std::fclose(file);
}

// This wrapper and the next fix the third argument, because run takes a function of exactly (path,
// bool) as its template argument.
void writeWithAviWriterOnItsThread(const std::string& path, bool checkpoints) {
    writeWithAviWriter(path, checkpoints, false);
}

void writeWithAviWriterInBackground(const std::string& path, bool checkpoints) {
    writeWithAviWriter(path, checkpoints, true);
}

// Each iteration writes the complete file to the same path; its size is read from the last one
// before it is removed.
template <void (*Write)(const std::string&, bool)>
void run(benchmark::State& state, const char* name, bool commits) {
    // Builds the pictures and the finished chunks before the timed loop; otherwise the first
    // iteration would pay for the JPEG encoding.
    plainFile();
    const std::string path = benchPath(name);
    for (auto _ : state) {
        Write(path, commits);
    }
    std::error_code ignored;
    const auto bytes = std::filesystem::file_size(path, ignored);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
    std::filesystem::remove(path, ignored);
}

void BM_AviWriter(benchmark::State& state) {
    run<writeWithAviWriterOnItsThread>(state, "writer", false);
}
void BM_FwritePerChunk(benchmark::State& state) {
    run<writeWithFwrite>(state, "fwrite", false);
}
void BM_AviWriterCheckpointEverySecond(benchmark::State& state) {
    run<writeWithAviWriterOnItsThread>(state, "writer-cp", true);
}
void BM_AviWriterBackgroundCheckpointEverySecond(benchmark::State& state) {
    run<writeWithAviWriterInBackground>(state, "writer-bg", true);
}
void BM_FwritePerChunkFsyncEverySecond(benchmark::State& state) {
    run<writeWithFwrite>(state, "fwrite-cp", true);
}

// Wall-clock time is what counts here: waiting for the disk or for another thread costs this
// thread no CPU time and would not show up.
BENCHMARK(BM_AviWriter)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_FwritePerChunk)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_AviWriterCheckpointEverySecond)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);
BENCHMARK(BM_AviWriterBackgroundCheckpointEverySecond)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);
BENCHMARK(BM_FwritePerChunkFsyncEverySecond)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    zelk::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf(
        "\nSpeed of the writer against plain writes of the same bytes with the same syncs "
        "(higher is faster):\n");
    reporter.printRatio("BM_AviWriter", "BM_FwritePerChunk", "of fwrite per chunk");
    reporter.printRatio("BM_AviWriterCheckpointEverySecond", "BM_FwritePerChunkFsyncEverySecond",
                        "of fwrite per chunk + the same durable checkpoint every second");
    const double background = reporter.timeOf("BM_AviWriterBackgroundCheckpointEverySecond");
    if (background > 0) {
        std::printf(
            "  with the checkpoints committed on the committer's thread: %.0f ms per file "
            "(wall time, the last commit waited for)\n",
            background * 1e3);
    }
    benchmark::Shutdown();
    return 0;
}
