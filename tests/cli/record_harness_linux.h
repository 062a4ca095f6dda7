#pragma once

#include <sys/types.h>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace zelk::test {

// A child process with its own environment and its output in files.
class Child {
public:
    // env: variables to set; a value of std::nullopt removes the variable.
    Child(const std::vector<std::string>& args,
          const std::map<std::string, std::optional<std::string>>& env = {});
    ~Child();  // kills and reaps the child if it still runs
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    void signal(int number);
    // The exit code (128 + signal when killed), or -1 when it is still
    // running after timeoutMs.
    int wait(int timeoutMs);
    std::string out() const;
    std::string err() const;

private:
    TempFolder folder_;
    pid_t pid_ = -1;
    int status_ = -1;
};

// A private Xvfb display of 1920 × 1080 whose root window shows four
// coloured quadrants: red, green / blue, white.
class VirtualScreen {
public:
    VirtualScreen();
    ~VirtualScreen();
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;

    bool ready() const { return display_ != nullptr; }
    const std::string& name() const { return name_; }  // ":N"
    // Kills the X server, as a crash of it would end it.
    void kill();

    // The colour of the quadrant under the point (x, y) of a frame of the
    // given size, as red, green, blue.
    static std::array<int, 3> expectedColour(int x, int y, int width, int height);

private:
    std::unique_ptr<Child> server_;
    std::string name_;
    void* display_ = nullptr;  // Display*, kept open so the picture stays
};

// A private PulseAudio server with a null sink whose monitor is the default
// source, playing a tone (440 Hz unless asked otherwise) into that sink.
class PrivateSound {
public:
    explicit PrivateSound(int frequency = 440);
    ~PrivateSound();
    bool ready() const { return ready_; }
    const std::string& server() const { return server_; }  // for PULSE_SERVER
    // Waits until the sink's monitor carries the tone: a new player's sound
    // starts only once the server has filled its buffer (about 2 s).
    bool waitUntilAudible(int timeoutMs);
    // Ends the server (and the tone) as a crash would.
    void kill();

private:
    TempFolder folder_;
    std::string server_;
    std::unique_ptr<Child> daemon_;
    std::unique_ptr<Child> tone_;
    bool ready_ = false;
};

// ffprobe's entries for one stream of a file ("codec_name" → "mjpeg", …).
std::map<std::string, std::string> probeStream(const std::string& path, const std::string& selector,
                                               bool countFrames = false);

// The RGB24 pixels of video frame `index` (0-based) of a file, decoded by ffmpeg.
std::string decodeFrame(const std::string& path, int index, int width, int height);

// The sample frames of the file's sound as ffmpeg decodes them (48 kHz stereo).
long long decodedAudioFrames(const std::string& path);

// Whether ffmpeg decodes the whole file without a single error message.
bool decodesCleanly(const std::string& path, std::string& errors);

// The loudest sample of the file's sound in dB, from ffmpeg's volumedetect.
double maxVolume(const std::string& path);

bool haveProgram(const char* name);

// The Windows build beside this one (build/linux and build/windows), or the
// one ZELK_WINDOWS_BUILD_DIR names.
std::string windowsBuild();

// A Linux folder as Wine's programs see it, on drive Z:.
std::string wineFolderPath(const std::wstring& folder);

}  // namespace zelk::test
