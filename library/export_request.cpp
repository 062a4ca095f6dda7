/*
 * Runs one export at a time on its own thread; start launches it, and collect waits for it and
 * fetches its result.
 */
#include "library/export_request.h"

#include <system_error>

namespace zelk {

ThreadExportRunner::ThreadExportRunner(std::function<void(const ExportRequest&)> body,
                                       std::function<std::wstring()> takeResult)
    : body_(std::move(body)), takeResult_(std::move(takeResult)) {}

ThreadExportRunner::~ThreadExportRunner() {
    // The job has no cancellation; its owner waits for it.
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool ThreadExportRunner::start(const ExportRequest& request) {
    // A finished thread stays joinable until collect joins it, so a new export is refused until
    // then.
    if (thread_.joinable()) {
        return false;
    }
    try {
        thread_ = std::thread(body_, request);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

std::wstring ThreadExportRunner::collect() {
    if (!thread_.joinable()) {
        return {};
    }
    // Joining first ensures the body has finished before its result is read.
    thread_.join();
    return takeResult_();
}

}  // namespace zelk
