/*
 * Records short clips with ffmpeg, lets completeMp4() rewrite them in place, and judges the result
 * by its top-level boxes, by its raw bytes and by what ffprobe and ffmpeg read back. Tests get
 * their clips from make(), then either complete them as they are or first damage the bytes. Two
 * CheckedFile wrappers stand between completeMp4() and the real file to make chosen writes fail.
 * Since completion changes the file itself, whatever a test compares with has to be read before
 * complete() runs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "base/text.h"
#include "encoders/mp4_media_types.h"
#include "engine/outputs/complete_recording.h"
#include "engine/outputs/mp4_complete.h"
#include "engine/outputs/mp4_index.h"
#include "engine/outputs/recording_files.h"
#include "tests/support/ffprobe_linux.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

// A file that cannot be opened or sized gives an empty list, in which each count is 0, so an
// absent "moof" means little without a second check that the file is readable.
std::vector<std::string> topLevelTypes(const std::wstring& path) {
    std::vector<std::string> types;
    std::unique_ptr<CheckedFile> file = openReadOnly(path);
    std::uint64_t size = 0;
    if (!file || !file->size(size)) {
        return types;
    }
    for (const Mp4Box& box : readTopLevel(*file, size).boxes) {
        // The length is passed because a box type is four plain characters, with no terminator to
        // rely on.
        types.emplace_back(box.type.data(), 4);
    }
    return types;
}

std::size_t count(const std::vector<std::string>& types, const std::string& type) {
    return static_cast<std::size_t>(std::count(types.begin(), types.end(), type));
}

// Unsound also stands for a file that could not be opened. The handle is closed on return, so a
// test can read or probe the path straight afterwards.
Mp4Completion complete(const std::wstring& path) {
    OpenOutcome outcome = OpenOutcome::Failed;
    std::unique_ptr<CheckedFile> file = platformFileSystem().openForCheck(path, outcome);
    return file ? completeMp4(*file) : Mp4Completion::Unsound;
}

bool strictlyWhole(const std::wstring& path) {
    std::unique_ptr<CheckedFile> file = openReadOnly(path);
    std::uint64_t size = 0;
    // The order matters: size() has to fill in the length before checkCompleteRecording() is given
    // it.
    return file && file->size(size) && checkCompleteRecording(*file, size).complete;
}

// A first-"moov" offset and the offsets of the fragments, for cutting.
std::vector<Mp4Box> boxesOf(const std::wstring& path) {
    std::unique_ptr<CheckedFile> file = openReadOnly(path);
    std::uint64_t size = 0;
    file->size(size);
    return readTopLevel(*file, size).boxes;
}

// Fragmented files as the three writers make them (libavformat's fragment
// options), completed into the progressive form.
class CompleteMp4 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::ffmpegToolsAvailable()) {
            // A skip in SetUp() also keeps the test body from running, so a machine without the
            // tools reports skipped tests, not failed ones.
            GTEST_SKIP() << "ffmpeg is not available";
        }
    }

    // The two generated inputs come first, then the options of the output. The default of 4
    // seconds at 30 pictures per second gives 120 pictures. With -y an existing file is
    // overwritten, so a loop may ask for the same name again.
    std::wstring make(const std::wstring& name, const std::vector<std::wstring>& flags,
                      const std::wstring& seconds = L"4") {
        const std::wstring path = folder_.file(name);
        std::vector<std::wstring> args = {
            L"ffmpeg",  L"-v",        L"error", L"-y",
            L"-f",      L"lavfi",     L"-i",    L"testsrc2=size=320x240:rate=30",
            L"-f",      L"lavfi",     L"-i",    L"sine=frequency=440:sample_rate=48000",
            L"-t",      seconds,      L"-c:v",  L"libx264",
            L"-preset", L"superfast", L"-tune", L"zerolatency",
            L"-c:a",    L"aac"};
        // ffmpeg applies options to the next file named on its command line, so the flags have to
        // stand before the output path.
        args.insert(args.end(), flags.begin(), flags.end());
        args.push_back(path);
        const test::ProcessResult made = test::runProcess(args);
        // An ASSERT cannot be used in a function that returns a value, so a failed encode is noted
        // here and the path is returned all the same.
        EXPECT_EQ(made.exitCode, 0) << made.err;
        return path;
    }

    // GoogleTest builds a new fixture for each test, so file names need to differ only within one
    // test.
    test::TempFolder folder_;
};

// The recording writers' fragments.
const std::vector<std::wstring> kRecordingFragments = {L"-movflags", fromUtf8(kMp4FragmentFlags),
                                                       L"-frag_duration",
                                                       fromUtf8(kMp4FragmentMicroseconds)};

// The same encode written as a plain MP4 is what the completed file must
// match in timing: every packet's time and duration, the streams' start and
// length (the AAC encoder's priming not shown, the first picture at its own
// length), and the sound as decoded.
void expectTimingOf(const std::wstring& plain, const std::wstring& path) {
    // Video and sound are compared separately, as a shift in just one of them would put them out
    // of step.
    for (const char* stream : {"v:0", "a:0"}) {
        SCOPED_TRACE(stream);
        const std::string expected = test::packetTimings(plain, stream);
        // Without this, two probes that both returned nothing would count as equal.
        ASSERT_FALSE(expected.empty());
        // Compared inside EXPECT_TRUE so that a failure prints the first 80 characters of each
        // list and not the whole of both.
        EXPECT_TRUE(test::packetTimings(path, stream) == expected)
            << "first packets: " << test::packetTimings(path, stream).substr(0, 80)
            << " instead of " << expected.substr(0, 80);
    }
    const test::ProbeResult want = test::probeFile(plain);
    const test::ProbeResult got = test::probeFile(path);
    ASSERT_TRUE(want.ok && got.ok) << got.output;
    EXPECT_DOUBLE_EQ(got.duration, want.duration);
    // The loop below indexes both lists with one counter, so their lengths must agree first.
    ASSERT_EQ(got.streams.size(), want.streams.size());
    for (std::size_t i = 0; i < got.streams.size(); ++i) {
        SCOPED_TRACE(want.streams[i].codecType);
        EXPECT_DOUBLE_EQ(got.streams[i].startTime, want.streams[i].startTime);
        EXPECT_DOUBLE_EQ(got.streams[i].duration, want.streams[i].duration);
        EXPECT_EQ(got.streams[i].readFrames, want.streams[i].readFrames);
    }
    EXPECT_EQ(test::decodedAudioFrames(path), test::decodedAudioFrames(plain));
}

TEST_F(CompleteMp4, FragmentsBecomeOneIndexOverTheSameMediaWithThePlainTiming) {
    struct Case {
        const wchar_t* name;
        std::vector<std::wstring> encoding;
        std::vector<std::wstring> fragments;
    };
    const std::vector<Case> cases = {
        {L"recording.mp4", {}, kRecordingFragments},
        // Offsets from the start of the file, a fragment per key frame and
        // the random-access box at the end.
        {L"keyframes.mp4", {L"-g", L"30"}, {L"-movflags", L"+frag_keyframe+empty_moov+delay_moov"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
        // Made with the same encoder options but no fragment options, so any difference in timing
        // comes from the container and not from the encode.
        const std::wstring plain = make(std::wstring(L"plain-") + c.name, c.encoding);
        std::vector<std::wstring> flags = c.encoding;
        flags.insert(flags.end(), c.fragments.begin(), c.fragments.end());
        const std::wstring path = make(c.name, flags);
        // Probed before completion, since the packet counts of the fragmented form can't be had
        // afterwards.
        const test::ProbeResult before = test::probeFile(path);
        ASSERT_TRUE(before.ok) << before.output;
        // A crash leftover already shows the picture as the plain file does.
        EXPECT_TRUE(test::packetTimings(path, "v:0") == test::packetTimings(plain, "v:0"));
        const std::uint64_t sizeBefore = test::readFile(path).size();

        EXPECT_EQ(complete(path), Mp4Completion::Progressive);

        const std::vector<std::string> types = topLevelTypes(path);
        EXPECT_EQ(count(types, "moof"), 0u);
        EXPECT_EQ(count(types, "moov"), 1u);
        // The index has to come after the media. Together with the count of one, this shows that
        // the writer's "moov" in front of the fragments no longer appears under that type.
        EXPECT_EQ(types.back(), "moov");
        EXPECT_TRUE(test::decodeFile(path).clean()) << test::decodeFile(path).errors;
        const test::ProbeResult after = test::probeFile(path);
        ASSERT_TRUE(after.ok) << after.output;
        ASSERT_EQ(after.streams.size(), before.streams.size());
        for (std::size_t i = 0; i < after.streams.size(); ++i) {
            EXPECT_EQ(after.streams[i].readPackets, before.streams[i].readPackets);
        }
        expectTimingOf(plain, path);
        EXPECT_DOUBLE_EQ(after.duration, 4.0);
        // Only the index was added: the media was not copied.
        EXPECT_LT(test::readFile(path).size() - sizeBefore, 64u * 1024);
        EXPECT_TRUE(verifySavedMp4(path, platformFileSystem()));
        EXPECT_TRUE(strictlyWhole(path));
        // Seeking to the middle lands on a picture and decodes on cleanly.
        const test::ProcessResult seek = test::runProcess(
            {L"ffmpeg", L"-v", L"error", L"-ss", L"2.5", L"-i", path, L"-f", L"null", L"-"});
        EXPECT_EQ(seek.exitCode, 0);
        // At -v error ffmpeg prints nothing unless something went wrong, so even one line of
        // output is a failure.
        EXPECT_EQ(seek.err, "");
        // Done once, the file is left alone.
        const std::string done = test::readFile(path);
        EXPECT_EQ(complete(path), Mp4Completion::Progressive);
        EXPECT_EQ(test::readFile(path), done);
    }
}

TEST_F(CompleteMp4, AFragmentCutShortIsCutOff) {
    const std::wstring path = make(L"whole.mp4", kRecordingFragments);
    const std::string whole = test::readFile(path);
    std::vector<Mp4Box> fragments;
    for (const Mp4Box& box : boxesOf(path)) {
        if (box.is("moof")) {
            fragments.push_back(box);
        }
    }
    // Four are needed so that fragments[2], cut further down, is not also the last one.
    ASSERT_GE(fragments.size(), 4u);
    const Mp4Box& last = fragments.back();
    // What whole fragments up to a boundary hold.
    const auto secondsBefore = [&](const Mp4Box& fragment) {
        const std::wstring boundary = folder_.file(L"boundary.mp4");
        EXPECT_TRUE(test::writeFile(boundary, whole.substr(0, fragment.offset)));
        return test::probeFile(boundary).duration;
    };
    struct Cut {
        const char* where;
        std::uint64_t size;
        double seconds;  // what remains
    };
    const Mp4Box& earlier = fragments[2];
    const std::vector<Cut> cuts = {
        {"inside the last fragment's media", last.end() + 12, secondsBefore(last)},
        {"inside the last fragment's index", last.offset + 20, secondsBefore(last)},
        {"inside the header of the last fragment", last.offset + 3, secondsBefore(last)},
        {"inside an earlier fragment's media", earlier.end() + 100, secondsBefore(earlier)},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.where);
        const std::wstring cutPath = folder_.file(L"cut.mp4");
        ASSERT_TRUE(test::writeFile(cutPath, whole.substr(0, cut.size)));
        // The damaged file has to be refused first, otherwise the checks after complete() would
        // not show that it changed anything.
        EXPECT_FALSE(verifySavedMp4(cutPath, platformFileSystem()));

        EXPECT_EQ(complete(cutPath), Mp4Completion::Progressive);

        EXPECT_TRUE(test::decodeFile(cutPath).clean()) << test::decodeFile(cutPath).errors;
        const test::ProbeResult probed = test::probeFile(cutPath);
        // Guards the next check, which would also pass if both lengths were close to zero.
        EXPECT_GT(cut.seconds, 0.9);
        // The tolerance is just under one picture, 1/30 s or about 0.033, so a picture too many or
        // too few is noticed.
        EXPECT_NEAR(probed.duration, cut.seconds, 0.03) << probed.output;
        EXPECT_TRUE(strictlyWhole(cutPath));
    }
}

// A file whose completion stopped after the new index was written (a crash
// at the end of a recording) is completed when found again.
class FailingTypeWrites final : public CheckedFile {
public:
    FailingTypeWrites(CheckedFile& inner, int allowed) : inner_(inner), allowed_(allowed) {}
    bool readAt(std::uint64_t offset, void* buffer, std::size_t size) override {
        return inner_.readAt(offset, buffer, size);
    }
    bool size(std::uint64_t& bytes) override { return inner_.size(bytes); }
    bool flush() override { return inner_.flush(); }
    bool writeAt(std::uint64_t offset, const void* data, std::size_t size) override {
        // Only 4-byte writes use up the allowance, as the size is tested first. With allowed at 1,
        // the first such write passes and leaves 0; the second and all later ones fail without
        // touching the file.
        if (size == 4 && allowed_-- <= 0) {
            return false;
        }
        return inner_.writeAt(offset, data, size);
    }
    bool truncate(std::uint64_t size) override { return inner_.truncate(size); }

private:
    // Borrowed, not owned: the real file must outlive the wrapper.
    CheckedFile& inner_;
    int allowed_;
};

TEST_F(CompleteMp4, AnInterruptedCompletionIsCompletedLater) {
    // The values stop completion at the first, second and fourth 4-byte write. The clip is
    // recorded anew on each pass, so no pass starts from the file the last one completed.
    for (int allowed : {0, 1, 3}) {
        SCOPED_TRACE(allowed);
        const std::wstring path = make(L"interrupted.mp4", kRecordingFragments);
        {
            OpenOutcome outcome = OpenOutcome::Failed;
            std::unique_ptr<CheckedFile> file = platformFileSystem().openForCheck(path, outcome);
            ASSERT_TRUE(file);
            FailingTypeWrites failing(*file, allowed);
            // The handle closes right after this, so the next complete() starts with only what
            // reached the file, as after a restart.
            EXPECT_EQ(completeMp4(failing), Mp4Completion::Unsound);
        }
        EXPECT_EQ(complete(path), Mp4Completion::Progressive);
        EXPECT_EQ(count(topLevelTypes(path), "moof"), 0u);
        EXPECT_TRUE(test::decodeFile(path).clean()) << test::decodeFile(path).errors;
        // The full 4 seconds must be there: an interruption may not cost any of the recording.
        EXPECT_NEAR(test::probeFile(path).duration, 4.0, 0.05);
    }
}

// The disk is full: the tables cannot be appended, the fragments stay and play.
class FailingAppend final : public CheckedFile {
public:
    explicit FailingAppend(CheckedFile& inner) : inner_(inner) {}
    bool readAt(std::uint64_t offset, void* buffer, std::size_t size) override {
        return inner_.readAt(offset, buffer, size);
    }
    bool size(std::uint64_t& bytes) override { return inner_.size(bytes); }
    bool flush() override { return inner_.flush(); }
    bool writeAt(std::uint64_t offset, const void* data, std::size_t size) override {
        // Writes of up to 4 bytes still succeed, so only larger ones such as the tables meet the
        // full disk.
        if (size > 4) {
            // Part of it lands before the disk is full.
            inner_.writeAt(offset, data, size / 2);
            return false;
        }
        return inner_.writeAt(offset, data, size);
    }
    // Has to work even here: once half of the tables has landed behind the old end, only
    // truncation can give the file its former length back.
    bool truncate(std::uint64_t size) override { return inner_.truncate(size); }

private:
    CheckedFile& inner_;
};

TEST_F(CompleteMp4, WithoutRoomForTheTablesTheFragmentsStay) {
    const std::wstring path = make(L"full.mp4", kRecordingFragments);
    const std::string before = test::readFile(path);
    {
        OpenOutcome outcome = OpenOutcome::Failed;
        std::unique_ptr<CheckedFile> file = platformFileSystem().openForCheck(path, outcome);
        ASSERT_TRUE(file);
        FailingAppend failing(*file);
        // Fragmented, unlike Unsound, goes with a file that still verifies and plays, as the
        // checks below confirm.
        EXPECT_EQ(completeMp4(failing), Mp4Completion::Fragmented);
    }
    EXPECT_EQ(test::readFile(path), before);
    EXPECT_TRUE(verifySavedMp4(path, platformFileSystem()));
    EXPECT_TRUE(test::decodeFile(path).clean());
}

TEST_F(CompleteMp4, AHiddenLastFragmentIsShownWhenWhole) {
    const std::wstring path = make(L"hidden.mp4", kRecordingFragments);
    std::string bytes = test::readFile(path);
    const std::vector<Mp4Box> boxes = boxesOf(path);
    // Searching from the back finds the last "moof".
    const auto last = std::find_if(boxes.rbegin(), boxes.rend(),
                                   [](const Mp4Box& box) { return box.is("moof"); });
    ASSERT_NE(last, boxes.rend());
    // A box starts with its 4-byte size and the type follows, hence the 4. The new type is as long
    // as the old one, so no offset moves, and readers skip a "free" box.
    bytes.replace(static_cast<std::size_t>(last->offset + 4), 4, "free");
    ASSERT_TRUE(test::writeFile(path, bytes));

    EXPECT_EQ(complete(path), Mp4Completion::Progressive);
    // Without the hidden fragment the length would fall short of 4 seconds.
    EXPECT_NEAR(test::probeFile(path).duration, 4.0, 0.05);
    EXPECT_TRUE(test::decodeFile(path).clean());
}

TEST_F(CompleteMp4, WhatIsNotAFragmentedRecordingIsLeftAlone) {
    const std::wstring progressive = make(L"progressive.mp4", {});
    const std::string bytes = test::readFile(progressive);
    EXPECT_EQ(complete(progressive), Mp4Completion::Progressive);
    EXPECT_EQ(test::readFile(progressive), bytes);

    // A finished file with bytes after it that are no box is not called
    // sound: they may be what its index points at.
    const std::wstring torn = folder_.file(L"torn-tail.mp4");
    // The length 12 is given because the text starts with null bytes, which would otherwise end
    // it. The header claims 0x40, or 64, bytes, but only 12 follow the finished file: size, type
    // and four more.
    ASSERT_TRUE(test::writeFile(torn, bytes + std::string("\0\0\0\x40mdat-cut", 12)));
    EXPECT_EQ(complete(torn), Mp4Completion::Unsound);

    // A normal MP4 killed before its index was written.
    const std::wstring noIndex = folder_.file(L"no-index.mp4");
    // The last match is taken because the same four letters could also turn up by chance in the
    // media before the index.
    const std::size_t moov = bytes.rfind("moov");
    ASSERT_NE(moov, std::string::npos);
    // The type stands 4 bytes into its box, so stepping back 4 removes the size field too and the
    // file ends exactly where the index began.
    ASSERT_TRUE(test::writeFile(noIndex, bytes.substr(0, moov - 4)));
    EXPECT_EQ(complete(noIndex), Mp4Completion::Unsound);
    // Unsound must also mean untouched: the media is still there for some other repair.
    EXPECT_EQ(test::readFile(noIndex), bytes.substr(0, moov - 4));

    // Fragments with nothing in them yet.
    const std::wstring fragmented = make(L"short.mp4", kRecordingFragments);
    const std::string head = test::readFile(fragmented);
    const std::wstring empty = folder_.file(L"empty.mp4");
    const std::vector<Mp4Box> boxes = boxesOf(fragmented);
    ASSERT_GE(boxes.size(), 3u);
    // Cutting where the third box starts keeps the first two whole, so the file ends on a box
    // boundary and is refused for holding no media, not for a torn tail.
    ASSERT_TRUE(test::writeFile(empty, head.substr(0, boxes[2].offset)));
    EXPECT_EQ(complete(empty), Mp4Completion::Unsound);
}

}  // namespace
}  // namespace zelk
