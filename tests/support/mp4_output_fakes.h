#pragma once

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/audio_format.h"
#include "base/frame_buffer.h"
#include "base/mix_buffer.h"
#include "encoders/ffmpeg_process.h"
#include "encoders/file_stream.h"
#include "encoders/mp4_writer.h"
#include "encoders/nv12.h"
#include "tests/support/memory_stream.h"
#include "tests/support/mp4_fixture.h"
#include "tests/support/temp_folder.h"

namespace zelk::test {

// The smallest file the end-of-recording check takes for an MP4: an "ftyp",
// an "mdat" and a "moov" whose one track indexes the "mdat".
inline std::string minimalMp4() {
    return Mp4Fixture{}.file();
}

// What the writer was asked to do, shared between the test and the fake that
// the output creates (and uses on its opening thread).
struct WriterScript {
    struct Sample {
        bool video = false;
        std::int64_t time = 0;
        std::int64_t duration = 0;
        std::string bytes;
    };

    std::mutex lock;
    std::condition_variable changed;
    bool openHeld = false;                      // create waits until releaseOpen
    bool createReturned = false;                // the last create has come back (or raised)
    std::optional<std::wstring> createFailure;  // create raises this
    bool refuseHardware = false;                // create with hardware raises before writing began
    std::optional<std::wstring> writeFailure;   // every sample write raises this
    std::optional<std::wstring> finalizeFailure;
    EncoderKind hardwareKind = EncoderKind::IntelH264;

    // Written on the opening thread, read by the test after the open.
    std::vector<bool> createdWithHardware;
    std::thread::id createThread;
    std::wstring path;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t fps = 0;
    bool hasAudio = false;

    // Written on the session thread (events also by the open, before the
    // session thread takes its result).
    std::vector<Sample> samples;
    std::vector<std::string> events;  // "created", "create failed", "finalized", "released"
    int finalizes = 0;

    void releaseOpen() {
        {
            std::lock_guard guard(lock);
            openHeld = false;
        }
        changed.notify_all();
    }

    void waitForCreate() {
        std::unique_lock guard(lock);
        changed.wait(guard, [this] { return createReturned; });
    }

    std::vector<Sample> video() const {
        std::vector<Sample> found;
        for (const Sample& sample : samples) {
            if (sample.video) {
                found.push_back(sample);
            }
        }
        return found;
    }

    std::vector<Sample> audio() const {
        std::vector<Sample> found;
        for (const Sample& sample : samples) {
            if (!sample.video) {
                found.push_back(sample);
            }
        }
        return found;
    }

    std::string audioPcm() const {
        std::string pcm;
        for (const Sample& sample : samples) {
            if (!sample.video) {
                pcm += sample.bytes;
            }
        }
        return pcm;
    }
};

// An MP4 writer that keeps every sample in memory and, when finalised,
// leaves a file that passes the end-of-recording check.
class FakeMp4Writer final : public Mp4Writer {
public:
    explicit FakeMp4Writer(WriterScript& script) : script_(script) {}

    HResult enterThread() override { return 0; }
    void leaveThread() override {}
    HResult startFramework() override { return 0; }

    void create(const std::wstring& path, std::int32_t width, std::int32_t height, std::int32_t fps,
                bool hasAudio, bool hardware) override {
        std::unique_lock guard(script_.lock);
        script_.changed.wait(guard, [this] { return !script_.openHeld; });
        script_.createdWithHardware.push_back(hardware);
        script_.createThread = std::this_thread::get_id();
        script_.path = path;
        script_.width = width;
        script_.height = height;
        script_.fps = fps;
        script_.hasAudio = hasAudio;
        std::optional<std::wstring> failure = script_.createFailure;
        if (!failure && hardware && script_.refuseHardware) {
            failure = kMessageH264EncoderUnavailable;
        }
        script_.createReturned = true;
        script_.events.push_back(failure ? "create failed" : "created");
        guard.unlock();
        script_.changed.notify_all();
        if (failure) {
            fail(*failure);
        }
        begun_ = true;
    }

    EncoderKind encoder() override { return script_.hardwareKind; }
    bool begun() const override { return begun_; }

    void writeVideo(const SampleFill& fill, std::int64_t time, std::int64_t duration) override {
        write(true, nv12FrameBytes(script_.width, script_.height), fill, time, duration);
    }

    void writeAudio(std::int32_t count, const SampleFill& fill, std::int64_t time,
                    std::int64_t duration) override {
        write(false, static_cast<std::size_t>(count) * 4, fill, time, duration);
    }

    void finalize() override {
        begun_ = false;
        ++script_.finalizes;
        script_.events.push_back("finalized");
        if (script_.finalizeFailure) {
            fail(*script_.finalizeFailure);
        }
        writeFile(script_.path, minimalMp4());
    }

    void release() override {
        begun_ = false;
        script_.events.push_back("released");
    }

private:
    void write(bool video, std::size_t size, const SampleFill& fill, std::int64_t time,
               std::int64_t duration) {
        if (!begun_) {
            fail(kMessageMediaProcessing);
        }
        std::string bytes(size, '\0');
        fill(reinterpret_cast<std::uint8_t*>(bytes.data()), size);
        if (script_.writeFailure) {
            fail(*script_.writeFailure);
        }
        script_.samples.push_back({video, time, duration, std::move(bytes)});
    }

    WriterScript& script_;
    bool begun_ = false;
};

// A picture that differs from frame to frame: coloured bands shifted by the
// frame's index.
inline void paintFrame(FrameBuffer frame, int index) {
    for (std::int32_t y = 0; y < frame.height; ++y) {
        std::uint8_t* row = frame.row(y);
        for (std::int32_t x = 0; x < frame.width; ++x) {
            row[x * 3 + 0] = static_cast<std::uint8_t>((x * 4 + index * 8) & 0xFF);
            row[x * 3 + 1] = static_cast<std::uint8_t>((y * 4 + index) & 0xFF);
            row[x * 3 + 2] = static_cast<std::uint8_t>((index * 16) & 0xFF);
        }
    }
}

inline std::string nv12Of(FrameBuffer frame) {
    std::string bytes(nv12FrameBytes(frame.width, frame.height), '\0');
    toNv12(frame, reinterpret_cast<std::uint8_t*>(bytes.data()));
    return bytes;
}

// A 440 Hz tone at half scale on the 48 kHz frames [from, to), mixed as a
// source's packets would be.
inline void mixTone(MixBuffer& mix, std::int64_t from, std::int64_t to) {
    if (to <= from) {
        return;
    }
    std::vector<float> samples;
    samples.reserve(static_cast<std::size_t>(to - from) * 2);
    for (std::int64_t k = from; k < to; ++k) {
        const float v =
            0.5f * static_cast<float>(std::sin(2 * 3.14159265358979 * 440 * k / 48'000.0));
        samples.push_back(v);
        samples.push_back(v);
    }
    mix.mixPacket(SampleFormat{2, 4, 48'000, true}, samples.data(), to - from, from);
}

// The first window of `window` frames of 16-bit stereo PCM (from the start of
// pcm) that holds only near-silence, or -1 when the tone is everywhere.
inline std::int64_t firstSilentWindow(const std::string& pcm, std::int64_t window = 480) {
    const std::int64_t frames = static_cast<std::int64_t>(pcm.size()) / 4;
    for (std::int64_t start = 0; start + window <= frames; start += window) {
        int loudest = 0;
        for (std::int64_t k = start; k < start + window; ++k) {
            std::int16_t left = 0;
            std::memcpy(&left, pcm.data() + k * 4, 2);
            loudest = std::max(loudest, std::abs(static_cast<int>(left)));
        }
        if (loudest < 8'000) {
            return start;
        }
    }
    return -1;
}

// A file stream that counts the commits of the real one below it.
class CountingStream final : public test::ForwardingStream {
public:
    CountingStream(std::unique_ptr<FileStream> inner, int& commits)
        : ForwardingStream(std::move(inner)), commits_(commits) {}
    bool commit() override {
        ++commits_;
        return inner().commit();
    }

private:
    int& commits_;
};

// What the fake ffmpeg was asked and how it behaves.
struct PipeScript {
    bool starts = true;
    int failWriteAt = -1;  // this write call (0-based) fails
    int exitCode = 0;
    std::wstring exe;
    std::vector<std::wstring> arguments;
    std::string stream;
    std::vector<std::size_t> writeSizes;
    std::vector<int> stops;
    bool running = false;
    int launches = 0;
};

// Stands in for the ffmpeg process: keeps the stream in memory and, when its
// input ends with exit code 0, leaves an MP4 at the output path.
class FakeFfmpeg final : public FfmpegProcess {
public:
    explicit FakeFfmpeg(PipeScript& script) : script_(script) {}

    bool launch(const std::wstring& exe, const std::vector<std::wstring>& arguments) override {
        ++script_.launches;
        script_.exe = exe;
        script_.arguments = arguments;
        script_.running = script_.starts;
        return script_.starts;
    }
    bool write(const void* data, std::size_t size) override {
        const int call = static_cast<int>(script_.writeSizes.size());
        script_.writeSizes.push_back(size);
        if (!script_.running || call == script_.failWriteAt) {
            return false;
        }
        script_.stream.append(static_cast<const char*>(data), size);
        return true;
    }
    bool stop(int timeoutMilliseconds) override {
        script_.stops.push_back(timeoutMilliseconds);
        if (!script_.running) {
            return false;
        }
        script_.running = false;
        if (script_.exitCode == 0 && !script_.arguments.empty()) {
            writeFile(script_.arguments.back(), minimalMp4());
        }
        return script_.exitCode == 0;
    }
    bool running() const override { return script_.running; }

private:
    PipeScript& script_;
};

// The real launcher with the stand-in ffmpeg in its "sleep" mode: it takes
// its input and never reads it, as a hung encoder does. The stall limit is
// short so that tests do not wait the product's 20 s.
class HungFfmpeg final : public FfmpegProcess {
public:
    explicit HungFfmpeg(std::wstring fake, int stallMilliseconds = 300) : fake_(std::move(fake)) {
        setStallLimit(stallMilliseconds);
    }
    bool launch(const std::wstring&, const std::vector<std::wstring>&) override {
        return FfmpegProcess::launch(fake_, {L"--mode", L"sleep"});
    }

private:
    std::wstring fake_;
};

}  // namespace zelk::test
