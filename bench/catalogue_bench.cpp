// The catalogue inside one process (no process start-up): the gallery's
// list and the recent list over 10 000 recordings in 365 day folders,
// against a bare readdir walk that matches names as find -name does.

#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "bench/bench_ratio.h"
#include "library/catalogue.h"

namespace {

namespace fs = std::filesystem;

// The static is filled on the first call and later calls return the same path, so repeated runs of
// a benchmark body read one tree.
const fs::path& tree() {
    static const fs::path root = [] {
        const fs::path folder =
            fs::temp_directory_path() /
            ("zelk-catalogue-bench-" +
             std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        for (int i = 0; i < 10000; ++i) {
            char day[16];
            // Month and day come from i % 365, the time of day from i itself, so no two names are
            // equal. For i = 9999, i % 365 is 144, which gives 2025-05-05, and the file becomes
            // "Зелк 2025-05-05 10-46-39.avi".
            std::snprintf(day, sizeof day, "2025-%02d-%02d", 1 + (i % 365) / 31,
                          1 + (i % 365) % 28);
            const fs::path dir = folder / day;
            // Later rounds come back to folders that exist already, which create_directories
            // accepts.
            fs::create_directories(dir);
            char name[96];
            std::snprintf(name, sizeof name, "Зелк %s %02d-%02d-%02d%s", day, 8 + i / 3600,
                          i / 60 % 60, i % 60, i % 10 == 9 ? ".avi" : ".mp4");
            // The temporary stream closes at the end of this statement, so each file is written
            // out before the next one is made.
            std::ofstream(dir / name) << std::string(2048, 'x');
        }
        return folder;
    }();
    return root;
}

struct TreeRemover {
    ~TreeRemover() {
        std::error_code ignored;
        // The error_code overload keeps a failed deletion from throwing out of the destructor.
        fs::remove_all(tree(), ignored);
    }
};

void BM_Readdir(benchmark::State& state) {
    const std::string root = tree().string();
    const std::string prefix = "Зелк ";
    for (auto _ : state) {
        std::size_t found = 0;
        DIR* top = ::opendir(root.c_str());
        while (const dirent* day = ::readdir(top)) {
            // Skips "." and "..", which would otherwise be walked as day folders.
            if (day->d_name[0] == '.') {
                continue;
            }
            DIR* dir = ::opendir((root + "/" + day->d_name).c_str());
            // A day entry that cannot be opened gives a null dir and counts as empty.
            while (const dirent* item = dir ? ::readdir(dir) : nullptr) {
                found += std::string_view(item->d_name).starts_with(prefix);
            }
            if (dir) {
                ::closedir(dir);
            }
        }
        ::closedir(top);
        benchmark::DoNotOptimize(found);
    }
}

// Both variants collect into a fresh vector, so its allocations are timed, and the difference
// between their times is the cost of the sort.
void BM_Gallery(benchmark::State& state, bool sorted) {
    const std::wstring root = zelk::fromUtf8(tree().string());
    for (auto _ : state) {
        std::vector<std::wstring> paths;
        zelk::collectGalleryPaths(zelk::platformCatalogueDisk(), root, true, paths);
        if (sorted) {
            zelk::sortGalleryPaths(paths);
        }
        benchmark::DoNotOptimize(paths.data());
    }
}

void BM_Recent(benchmark::State& state) {
    const std::wstring root = zelk::fromUtf8(tree().string());
    for (auto _ : state) {
        // The last argument is empty on each pass, so no earlier list is handed back in.
        auto recent = zelk::refreshRecentRecordings(zelk::platformCatalogueDisk(), root, {});
        benchmark::DoNotOptimize(recent.data());
    }
}

// main passes this name to printRatios as the baseline, so the two strings must stay equal.
BENCHMARK(BM_Readdir)->Name("readdir/365 folders/prefix")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Gallery, collect, false)
    ->Name("zelk/collectGalleryPaths")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Gallery, sorted, true)
    ->Name("zelk/collectGalleryPaths+sortGalleryPaths")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Recent)->Name("zelk/refreshRecentRecordings")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // Declared after the argument check, so a bad command line builds no tree. The path is a
    // static that outlives main's locals, so it is still valid when the destructor runs.
    TreeRemover remover;
    // Builds the tree before the first benchmark starts.
    tree();
    zelk::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios("readdir/365 folders/prefix");
    return 0;
}
