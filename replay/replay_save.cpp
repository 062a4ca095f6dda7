#include "replay/replay_save.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "base/mix_buffer.h"
#include "encoders/avi_writer.h"
#include "replay/replay.h"
#include "replay/replay_store.h"

namespace zelk {

namespace {

using Picture = std::shared_ptr<const std::vector<std::uint8_t>>;

// How far the reader may run ahead of the file: enough to cover a slow write
// or two, little enough not to matter beside the buffer itself.
constexpr std::size_t kReadAheadBytes = 8 * 1024 * 1024;
// While the file waits for the reader, the sound devices are still read this often.
constexpr auto kReaderWait = std::chrono::milliseconds(10);

// Entries of a still picture share one record: the same file, offset, nonce
// and tag give the same plain bytes, so a record that was just opened and
// authenticated is not read and decrypted again.
bool sameRecord(const SealedRecord& a, const SealedRecord& b) {
    return a.segment == b.segment && a.offset == b.offset && a.size == b.size &&
           a.nonce == b.nonce && a.tag == b.tag;
}

void openRecord(ReplayStore& store, const SealedRecord& record, std::vector<std::uint8_t>& bytes) {
    try {
        store.open(record, bytes);
    } catch (const Failure& failure) {
        throw ReplayBufferFailure{failure};
    }
}

// One entry's payloads in plain bytes, authenticated.
struct OpenedEntry {
    Picture picture;
    std::vector<std::uint8_t> sound;
    bool hasSound = false;

    std::size_t bytes() const { return picture->size() + sound.size(); }
};

// Opens the store's entries in order. The picture of a still screen is opened
// once and shared by the entries that repeat it.
class EntryOpener {
public:
    explicit EntryOpener(ReplayStore& store) : store_(store), entries_(store.entries()) {}

    bool done() const { return next_ == entries_.size(); }

    OpenedEntry openNext() {
        const ReplayEntry& entry = entries_[next_];
        OpenedEntry opened;
        if (last_ == nullptr || !sameRecord(*last_, entry.video)) {
            last_ = nullptr;
            auto picture = std::make_shared<std::vector<std::uint8_t>>();
            openRecord(store_, entry.video, *picture);
            lastPicture_ = std::move(picture);
            last_ = &entry.video;
        }
        opened.picture = lastPicture_;
        if (entry.audio.segment) {
            openRecord(store_, entry.audio, opened.sound);
            opened.hasSound = true;
        }
        ++next_;
        return opened;
    }

private:
    ReplayStore& store_;
    const std::deque<ReplayEntry>& entries_;
    std::size_t next_ = 0;
    const SealedRecord* last_ = nullptr;
    Picture lastPicture_;
};

// Reads and authenticates the next entries on a thread of its own while the
// caller writes the earlier ones. The store is the reader's alone until it is
// destroyed (the buffer pushes nothing during a save). A failure is handed
// over in its place in the order, so that every entry before it is written
// as before. Without a thread, the entries are opened on the caller's.
class EntryReader {
public:
    explicit EntryReader(ReplayStore& store) : opener_(store) {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            inline_ = true;
        }
    }
    EntryReader(const EntryReader&) = delete;
    EntryReader& operator=(const EntryReader&) = delete;
    ~EntryReader() {
        {
            std::lock_guard<std::mutex> lock(lock_);
            stopped_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    // The next entry; raises the failure that opening it met. waiting runs
    // every 10 ms while the reader is behind.
    OpenedEntry next(const std::function<void()>& waiting) {
        if (inline_) {
            return opener_.openNext();
        }
        std::unique_lock<std::mutex> lock(lock_);
        while (ready_.empty() && !failure_) {
            if (changed_.wait_for(lock, kReaderWait) == std::cv_status::timeout && waiting) {
                lock.unlock();
                waiting();
                lock.lock();
            }
        }
        if (ready_.empty()) {
            std::rethrow_exception(failure_);
        }
        OpenedEntry entry = std::move(ready_.front());
        ready_.pop_front();
        readyBytes_ -= entry.bytes();
        lock.unlock();
        changed_.notify_all();
        return entry;
    }

private:
    void run() {
        try {
            while (!opener_.done()) {
                OpenedEntry entry = opener_.openNext();
                std::unique_lock<std::mutex> lock(lock_);
                changed_.wait(lock, [this] {
                    return stopped_ || readyBytes_ < kReadAheadBytes || ready_.empty();
                });
                if (stopped_) {
                    return;
                }
                readyBytes_ += entry.bytes();
                ready_.push_back(std::move(entry));
                lock.unlock();
                changed_.notify_all();
            }
        } catch (...) {
            {
                std::lock_guard<std::mutex> lock(lock_);
                failure_ = std::current_exception();
            }
            changed_.notify_all();
        }
    }

    EntryOpener opener_;
    bool inline_ = false;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<OpenedEntry> ready_;
    std::size_t readyBytes_ = 0;
    std::exception_ptr failure_;
    bool stopped_ = false;
    std::thread thread_;  // last: started once everything it uses exists
};

}  // namespace

void writeReplayAvi(ReplayStore& store, const std::wstring& path, OutputSize size, bool hasAudio,
                    const FileStreamOpener& streams, const std::function<void()>& betweenEntries) {
    AviWriter writer(streams);
    // The file keeps its temporary name until it is verified, so nothing has
    // to be durable before the end.
    writer.commitOnlyAtFinish(true);
    writer.open(path, size.width, size.height, kReplayFps, hasAudio);
    const std::size_t count = store.entries().size();
    EntryReader reader(store);
    for (std::size_t i = 0; i < count; ++i) {
        const OpenedEntry entry = reader.next(betweenEntries);
        writer.writeChunk("00dc", entry.picture->data(),
                          static_cast<std::uint32_t>(entry.picture->size()));
        writer.videoFrames += 1;
        if (entry.hasSound) {
            writer.writeChunk("01wb", entry.sound.data(),
                              static_cast<std::uint32_t>(entry.sound.size()));
            writer.audioFrames += static_cast<std::uint32_t>(entry.sound.size() / mixBytesPerFrame);
        }
        if (betweenEntries) {
            betweenEntries();
        }
    }
    writer.finish();
}

}  // namespace zelk
