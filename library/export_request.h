#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace zelk {

// What the export job needs from a request: the export's ExportJob fields.
struct ExportRequest {
    std::wstring sourcePath;
    bool hardware = false;
    std::wstring ffmpegPath;
    std::int32_t startSeconds = 0;
    std::int32_t endSeconds = 0;  // 0: to the end of the video
    bool forClipboard = false;
};

// The export thread as the request side holds it: at most one at a time,
// started here, joined and its result taken once when it has reported.
class ExportRunner {
public:
    virtual ~ExportRunner() = default;
    // Starts the job on a thread of its own; false when it cannot start.
    virtual bool start(const ExportRequest& request) = 0;
    // A started job has not been collected yet.
    virtual bool held() const = 0;
    // Joins the thread and takes the finished copy's path (empty after a
    // failure). Only when held.
    virtual std::wstring collect() = 0;
};

// An ExportRunner over a std::thread. body is the export job (it posts its
// own end message to the main window); takeResult hands over the path the
// job left behind and empties it.
class ThreadExportRunner final : public ExportRunner {
public:
    ThreadExportRunner(std::function<void(const ExportRequest&)> body,
                       std::function<std::wstring()> takeResult);
    ~ThreadExportRunner() override;

    bool start(const ExportRequest& request) override;
    bool held() const override { return thread_.joinable(); }
    std::wstring collect() override;

private:
    std::function<void(const ExportRequest&)> body_;
    std::function<std::wstring()> takeResult_;
    std::thread thread_;
};

}  // namespace zelk
