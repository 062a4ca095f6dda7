#include "engine/outputs/mp4_complete.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file_system.h"
#include "engine/outputs/mp4_index.h"
#include "tests/support/mp4_fragments_fixture.h"
#include "tests/support/mp4_times.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

using test::FragmentSample;
using test::FragmentTrack;
using test::Mp4Edit;

// A second of pictures at 30 frames per second (90 kHz).
std::vector<FragmentSample> videoSecond() {
    return std::vector<FragmentSample>(30, FragmentSample{3'000, std::string(40, 'v')});
}

// A second of AAC at 48 kHz after one frame of the encoder's priming: 47
// whole frames, then the last one cut to what the recording held.
std::vector<FragmentSample> primedAudioSecond() {
    std::vector<FragmentSample> samples(47, FragmentSample{1'024, std::string(20, 'a')});
    samples.push_back({896, std::string(20, 'a')});
    return samples;
}

struct TrackCase {
    FragmentTrack track;
    std::uint64_t firstDecodeTime = 0;
    std::vector<FragmentSample> samples;
    // What the completed index says: the track's length and its edits.
    std::uint64_t duration = 0;
    std::vector<Mp4Edit> edits;
};

struct Case {
    const char* name;
    std::vector<TrackCase> tracks;
    std::uint64_t movieDuration = 0;
};

// The edit lists of the completed index. The writer's edits in the first
// "moov" are written for media whose length it did not know yet; completed,
// they end with the media, and the track and the movie last as long as they
// show.
TEST(CompleteMp4Edits, TheWritersEditsGetTheirRealDurations) {
    const std::vector<Case> cases = {
        {"an audio encoder's priming is not shown",
         {{{1, "vide", 90'000, {}}, 0, videoSecond(), 1'000, {}},
          {{2, "soun", 48'000, {{0, 1'024}}}, 0, primedAudioSecond(), 1'000, {{1'000, 1'024}}}},
         1'000},
        {"a track whose first fragment starts late waits for it",
         {{{1, "vide", 90'000, {}}, 45'000, videoSecond(), 1'500, {{500, -1}, {1'000, 0}}}},
         1'500},
        {"an empty edit of the writer stays",
         {{{1, "vide", 90'000, {{200, -1}, {0, 0}}},
           0,
           videoSecond(),
           1'200,
           {{200, -1}, {1'000, 0}}}},
         1'200},
        {"an edit list of another form is kept as it is",
         {{{1, "vide", 90'000, {{100, 0}, {100, 45'000}}},
           0,
           videoSecond(),
           1'000,
           {{100, 0}, {100, 45'000}}}},
         1'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FragmentTrack> tracks;
        for (const TrackCase& track : c.tracks) {
            tracks.push_back(track.track);
        }
        std::string bytes = test::fragmentedHead(tracks);
        std::uint32_t sequence = 1;
        for (const TrackCase& track : c.tracks) {
            bytes +=
                test::fragment(sequence++, track.track.id, track.firstDecodeTime, track.samples);
        }
        test::TempFolder folder;
        const std::wstring path = folder.file(L"edits.mp4");
        ASSERT_TRUE(test::writeFile(path, bytes));
        {
            OpenOutcome outcome = OpenOutcome::Failed;
            std::unique_ptr<CheckedFile> file = platformFileSystem().openForCheck(path, outcome);
            ASSERT_TRUE(file);
            EXPECT_EQ(completeMp4(*file), Mp4Completion::Progressive);
        }

        const std::string done = test::readFile(path);
        const std::optional<test::MovieTimes> times = test::readMovieTimes(done);
        ASSERT_TRUE(times);
        EXPECT_EQ(times->duration, c.movieDuration);
        ASSERT_EQ(times->tracks.size(), c.tracks.size());
        for (std::size_t i = 0; i < c.tracks.size(); ++i) {
            SCOPED_TRACE(c.tracks[i].track.handler);
            EXPECT_EQ(times->tracks[i].duration, c.tracks[i].duration);
            EXPECT_EQ(times->tracks[i].edits, c.tracks[i].edits);
            EXPECT_EQ(times->tracks[i].firstSampleDuration, c.tracks[i].samples[0].duration);
        }
        std::unique_ptr<CheckedFile> file = openReadOnly(path);
        EXPECT_TRUE(file && hasSoundMp4Index(*file, done.size()));
    }
}

}  // namespace
}  // namespace zelk
