#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/text.h"
#include "encoders/avi_writer.h"
#include "tests/support/avi_reader.h"

namespace zelk {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// A file seen three ways, as a crash may leave it: what the process wrote,
// what the system holds (flushed or written at an offset through the side
// channel) and what is on the disk (committed). Shared by the writer's
// thread and the committer's.
struct SharedDisk {
    std::mutex lock;
    std::condition_variable changed;
    Bytes written;
    Bytes system;
    Bytes durable;
    std::uint64_t position = 0;
    int streamCommits = 0;
    int channelCommitsStarted = 0;
    int channelCommitsEnded = 0;
    // The side channel's commits wait this long unless released.
    std::chrono::milliseconds commitTakes{0};
    bool released = false;
    bool failChannelCommit = false;
    bool failChannelWrite = false;
    // Every moment the system's header claimed data the disk did not have.
    std::vector<std::string> violations;

    // A crash now could leave the disk's data under the system's newest
    // header (its page written first): that header must claim only chunks
    // the disk holds.
    void checkHeaderAgainstDisk() {
        if (system.size() < 12 || test::readU32(system, 4) == 0) {
            return;  // nothing claimed yet
        }
        const std::size_t claimed = test::readU32(system, 4) + 8;
        if (durable.size() < claimed) {
            violations.push_back("header claims " + std::to_string(claimed) + " bytes, disk has " +
                                 std::to_string(durable.size()));
            return;
        }
        Bytes crashed(durable.begin(), durable.begin() + static_cast<std::ptrdiff_t>(claimed));
        const std::size_t header = std::min<std::size_t>(324, system.size());
        std::copy(system.begin(), system.begin() + static_cast<std::ptrdiff_t>(header),
                  crashed.begin());
        const test::ReadAvi avi = test::readAvi(crashed);
        if (!avi.error.empty() || avi.count("00dc") != avi.totalFrames) {
            violations.push_back("crash image: " + avi.error);
        }
    }
};

class SideChannel final : public FileSideChannel {
public:
    explicit SideChannel(std::shared_ptr<SharedDisk> disk) : disk_(std::move(disk)) {}

    bool commit() override {
        std::unique_lock<std::mutex> lock(disk_->lock);
        ++disk_->channelCommitsStarted;
        disk_->changed.notify_all();
        disk_->changed.wait_for(lock, disk_->commitTakes, [this] { return disk_->released; });
        ++disk_->channelCommitsEnded;
        disk_->changed.notify_all();
        if (disk_->failChannelCommit) {
            return false;
        }
        disk_->durable = disk_->system;
        return true;
    }
    bool writeAt(std::uint64_t offset, const void* data, std::size_t size) override {
        std::lock_guard<std::mutex> lock(disk_->lock);
        if (disk_->failChannelWrite || offset + size > disk_->system.size()) {
            return false;
        }
        std::memcpy(disk_->system.data() + offset, data, size);
        disk_->checkHeaderAgainstDisk();
        return true;
    }

private:
    std::shared_ptr<SharedDisk> disk_;
};

class SharedStream final : public FileStream {
public:
    SharedStream(std::shared_ptr<SharedDisk> disk, bool sideChannel)
        : disk_(std::move(disk)), sideChannel_(sideChannel) {}

    std::size_t write(const void* data, std::size_t size) override {
        std::lock_guard<std::mutex> lock(disk_->lock);
        SharedDisk& d = *disk_;
        if (d.written.size() < d.position + size) {
            d.written.resize(d.position + size);
        }
        std::memcpy(d.written.data() + d.position, data, size);
        d.position += size;
        return size;
    }
    bool getPosition(std::uint64_t& offset) override {
        std::lock_guard<std::mutex> lock(disk_->lock);
        offset = disk_->position;
        return true;
    }
    bool setPosition(std::uint64_t offset) override {
        std::lock_guard<std::mutex> lock(disk_->lock);
        disk_->position = offset;
        return true;
    }
    // What the process wrote reaches the system, around the header bytes
    // the side channel has written there meanwhile.
    bool flush() override {
        std::lock_guard<std::mutex> lock(disk_->lock);
        SharedDisk& d = *disk_;
        const std::size_t from = std::min(flushedUpTo_, d.written.size());
        if (d.system.size() < d.written.size()) {
            d.system.resize(d.written.size());
        }
        std::copy(d.written.begin() + static_cast<std::ptrdiff_t>(from), d.written.end(),
                  d.system.begin() + static_cast<std::ptrdiff_t>(from));
        // Writes the stream made below the end (the writer's own patches).
        for (const auto& [at, size] : patchedByStream_) {
            std::copy(d.written.begin() + static_cast<std::ptrdiff_t>(at),
                      d.written.begin() + static_cast<std::ptrdiff_t>(at + size),
                      d.system.begin() + static_cast<std::ptrdiff_t>(at));
        }
        patchedByStream_.clear();
        flushedUpTo_ = d.written.size();
        d.checkHeaderAgainstDisk();
        return true;
    }
    bool commit() override {
        std::lock_guard<std::mutex> lock(disk_->lock);
        ++disk_->streamCommits;
        disk_->durable = disk_->system;
        return true;
    }
    bool close() override { return flush(); }
    std::unique_ptr<FileSideChannel> openSideChannel() override {
        if (!sideChannel_) {
            return nullptr;
        }
        return std::make_unique<SideChannel>(disk_);
    }

    // The writer's own patches go through write at a lower position.
    void notePatch(std::uint64_t at, std::size_t size) { patchedByStream_.emplace_back(at, size); }

private:
    std::shared_ptr<SharedDisk> disk_;
    bool sideChannel_;
    std::size_t flushedUpTo_ = 0;
    std::vector<std::pair<std::uint64_t, std::size_t>> patchedByStream_;
};

// Lets the stream tell its own patches (writes below the end) from appends.
class PatchAwareStream final : public FileStream {
public:
    PatchAwareStream(std::shared_ptr<SharedDisk> disk, bool sideChannel)
        : disk_(disk), inner_(disk, sideChannel) {}

    std::size_t write(const void* data, std::size_t size) override {
        std::uint64_t at = 0;
        inner_.getPosition(at);
        bool below = false;
        {
            std::lock_guard<std::mutex> lock(disk_->lock);
            below = at < disk_->written.size();
        }
        if (below) {
            inner_.notePatch(at, size);
        }
        return inner_.write(data, size);
    }
    bool getPosition(std::uint64_t& offset) override { return inner_.getPosition(offset); }
    bool setPosition(std::uint64_t offset) override { return inner_.setPosition(offset); }
    bool flush() override { return inner_.flush(); }
    bool commit() override { return inner_.commit(); }
    bool close() override { return inner_.close(); }
    std::unique_ptr<FileSideChannel> openSideChannel() override { return inner_.openSideChannel(); }

private:
    std::shared_ptr<SharedDisk> disk_;
    SharedStream inner_;
};

Bytes fakeJpeg(std::size_t size, std::uint8_t seed) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) {
        b[i] = static_cast<std::uint8_t>(seed + i * 7);
    }
    return b;
}

class BackgroundCommits : public ::testing::Test {
protected:
    std::unique_ptr<AviWriter> openWriter(bool sideChannel = true, bool audio = true) {
        auto writer = std::make_unique<AviWriter>(
            [this, sideChannel](const std::wstring&) -> std::unique_ptr<FileStream> {
                return std::make_unique<PatchAwareStream>(disk, sideChannel);
            });
        writer->commitInBackground(true);
        writer->open(L"backup.avi", 64, 48, 15, audio);
        return writer;
    }

    void writeFrame(AviWriter& writer, int n) {
        const Bytes pcm(3'200 * 4, static_cast<std::uint8_t>(n));
        writer.writeChunk("01wb", pcm.data(), static_cast<std::uint32_t>(pcm.size()));
        writer.audioFrames += 3'200;
        const Bytes jpeg =
            fakeJpeg(500 + static_cast<std::size_t>(n % 7), static_cast<std::uint8_t>(n));
        writer.writeChunk("00dc", jpeg.data(), static_cast<std::uint32_t>(jpeg.size()));
        ++writer.videoFrames;
    }

    template <typename Predicate>
    bool waitFor(Predicate done) {
        std::unique_lock<std::mutex> lock(disk->lock);
        return disk->changed.wait_for(lock, 10s, done);
    }

    int commitsEnded() {
        std::lock_guard<std::mutex> lock(disk->lock);
        return disk->channelCommitsEnded;
    }

    std::shared_ptr<SharedDisk> disk = std::make_shared<SharedDisk>();
};

// The disk takes 2 s for a commit: the frames of those seconds are written,
// and their checkpoints skipped, without the writer ever waiting for it.
// Finishing waits for it; then the file is complete.
TEST_F(BackgroundCommits, ASyncThatTakesTwoSecondsNeverHoldsTheWriterUp) {
    disk->commitTakes = 2'000ms;
    auto writer = openWriter();
    for (int n = 0; n < 60; ++n) {  // 4 s at 15 frames per second
        writeFrame(*writer, n);
        if (n % 15 == 0) {
            writer->checkpoint();
        }
    }
    ASSERT_TRUE(waitFor([this] { return disk->channelCommitsStarted > 0; }));
    {
        std::lock_guard<std::mutex> lock(disk->lock);
        EXPECT_EQ(disk->channelCommitsStarted, 1) << "the later checkpoints were skipped";
        EXPECT_EQ(disk->channelCommitsEnded, 0) << "all 60 frames went in while the sync ran";
        EXPECT_EQ(disk->streamCommits, 0) << "nothing was committed on the writer's thread";
        EXPECT_EQ(test::readU32(disk->system, 48), 0u) << "no header before its data is durable";
        disk->released = true;
    }
    disk->changed.notify_all();
    writer->finish();
    EXPECT_EQ(commitsEnded(), 2) << "finish waited for the committer";
    const test::ReadAvi avi = test::readAvi(disk->durable);
    ASSERT_EQ(avi.error, "");
    EXPECT_TRUE(avi.hasIndex);
    EXPECT_EQ(avi.totalFrames, 60u);
    EXPECT_EQ(writer->framesOnDisk(), 60u);
    EXPECT_TRUE(disk->violations.empty()) << disk->violations.front();
}

// At every moment of a recording with background checkpoints, whatever
// header the system holds claims only data already on the disk.
TEST_F(BackgroundCommits, NoHeaderEverClaimsDataThatIsNotDurable) {
    disk->commitTakes = 3ms;
    auto writer = openWriter();
    for (int n = 0; n < 300; ++n) {
        writeFrame(*writer, n);
        if (n % 5 == 4) {
            writer->checkpoint();
        }
    }
    // flush waits for the committer, so that this last checkpoint runs.
    writer->flush();
    const int before = commitsEnded();
    writer->checkpoint();
    ASSERT_TRUE(waitFor([this, before] { return disk->channelCommitsEnded == before + 2; }));
    {
        std::lock_guard<std::mutex> lock(disk->lock);
        EXPECT_GE(disk->channelCommitsStarted, 4);
        const test::ReadAvi crashed = test::readAvi(disk->durable);
        ASSERT_EQ(crashed.error, "");
        EXPECT_EQ(crashed.flags, 0x100u);
        EXPECT_EQ(crashed.totalFrames, 300u);
    }
    writer->finish();
    EXPECT_EQ(test::readAvi(disk->durable).totalFrames, 300u);
    EXPECT_TRUE(disk->violations.empty()) << disk->violations.front();
}

std::string failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Failure& failure) {
        return toUtf8(failure.message);
    }
    return "(no failure)";
}

// A failure on the committer's thread reaches the writer as the message the
// same failure raises on the writer's own thread, by the next checkpoint that
// finds the committer idle, or by finish; the file keeps the last header that
// was made good, and the owner's close still finishes it.
TEST_F(BackgroundCommits, AFailedBackgroundCommitIsRaisedWithItsMessage) {
    struct Case {
        const char* name;
        bool failCommit;
        bool atFinish;
        std::wstring message;
    };
    const Case cases[] = {
        {"commit, next checkpoint", true, false, kMessageAviCommit},
        {"header write, next checkpoint", false, false, kMessageAviWrite},
        {"commit, finish", true, true, kMessageAviCommit},
        {"header write, finish", false, true, kMessageAviWrite},
    };
    for (const Case& c : cases) {
        disk = std::make_shared<SharedDisk>();
        auto writer = openWriter();
        for (int n = 0; n < 15; ++n) {
            writeFrame(*writer, n);
        }
        writer->checkpoint();
        writer->flush();  // waits for the committer
        {
            std::lock_guard<std::mutex> lock(disk->lock);
            disk->failChannelCommit = c.failCommit;
            disk->failChannelWrite = !c.failCommit;
        }
        for (int n = 15; n < 30; ++n) {
            writeFrame(*writer, n);
        }
        EXPECT_EQ(failureOf([&] { writer->checkpoint(); }), "(no failure)") << c.name;
        std::string raised;
        if (c.atFinish) {
            raised = failureOf([&] { writer->finish(); });
        } else {
            // Checkpoints that find the committer still busy are skipped.
            const auto until = std::chrono::steady_clock::now() + 10s;
            do {
                raised = failureOf([&] { writer->checkpoint(); });
            } while (raised == "(no failure)" && std::chrono::steady_clock::now() < until);
        }
        EXPECT_EQ(raised, toUtf8(c.message)) << c.name;
        {
            std::lock_guard<std::mutex> lock(disk->lock);
            const test::ReadAvi avi = test::readAvi(disk->durable);
            ASSERT_EQ(avi.error, "") << c.name;
            EXPECT_EQ(avi.totalFrames, 15u) << c.name << ": the first checkpoint's header";
        }
        EXPECT_EQ(writer->framesOnDisk(), c.failCommit ? 15u : 30u)
            << c.name << ": what the failed checkpoint still made durable";
        writer->close();
        const test::ReadAvi finished = test::readAvi(disk->durable);
        EXPECT_TRUE(finished.hasIndex) << c.name;
        EXPECT_EQ(finished.totalFrames, 30u) << c.name;
        EXPECT_TRUE(disk->violations.empty()) << c.name;
    }
}

// A stream without a side channel (a pipe, a test's stream) keeps its
// checkpoints on the writer's thread: two commits each.
TEST_F(BackgroundCommits, WithoutASideChannelTheCheckpointStaysOnTheWritersThread) {
    auto writer = openWriter(false);
    for (int n = 0; n < 15; ++n) {
        writeFrame(*writer, n);
    }
    writer->checkpoint();
    std::lock_guard<std::mutex> lock(disk->lock);
    EXPECT_EQ(disk->streamCommits, 2);
    EXPECT_EQ(disk->channelCommitsStarted, 0);
    EXPECT_EQ(test::readAvi(disk->durable).totalFrames, 15u);
}

}  // namespace
}  // namespace zelk
