#pragma once

#include <string>
#include <vector>

#include "library/clipboard.h"
#include "library/export_request.h"
#include "library/library_actions.h"

namespace zelk::test {

// A clipboard that remembers the one file on it.
class FakeClipboard final : public FileClipboard {
public:
    std::wstring file;
    // Goes up with each change of content, whoever made it: a putFile followed by takenByOthers
    // takes it from 1 to 3.
    std::uint32_t sequence = 1;
    bool owned = false;
    bool refuse = false;
    int puts = 0;

    bool putFile(const std::wstring& path) override {
        ++puts;
        // A refused put is counted in puts but leaves file, sequence and owned as they were.
        if (refuse) {
            return false;
        }
        file = path;
        ++sequence;
        owned = true;
        return true;
    }
    std::uint32_t sequenceNumber() override { return sequence; }
    bool ownedByMainWindow() override { return owned; }
    // Another program copies something.
    void takenByOthers() {
        file.clear();
        ++sequence;
        owned = false;
    }
};

// An export begins with start() and counts as held until collect(); no work happens in between, so
// the test sets result itself.
class FakeExportRunner final : public ExportRunner {
public:
    std::vector<ExportRequest> started;
    bool refuseStart = false;
    bool running = false;
    std::wstring result;
    int collects = 0;

    bool start(const ExportRequest& request) override {
        // A refused request is not recorded and does not change running.
        if (refuseStart) {
            return false;
        }
        started.push_back(request);
        running = true;
        return true;
    }
    bool held() const override { return running; }
    std::wstring collect() override {
        ++collects;
        running = false;
        // Hands the result over once; a second collect() returns an empty string unless the test
        // sets a new one.
        return std::exchange(result, {});
    }
};

// Records what the library asked of the application.
class FakeHost final : public LibraryHost {
public:
    struct Notice {
        std::wstring title;
        std::wstring text;
        std::wstring video;
    };
    struct Message {
        bool owned;
        std::wstring text;
        std::wstring caption;
        MessageIcon icon;
        bool topmost;
    };
    std::vector<Notice> notices;
    std::vector<Message> messages;
    int hides = 0;
    int panelHides = 0;
    // The flags starting with "is" are set by the test and returned as they stand; no recorded
    // call changes them.
    bool isExiting = false;
    bool isWaiting = false;
    int uiRefreshes = 0;
    int panelRefreshes = 0;
    int cues = 0;
    bool isIdle = true;
    std::wstring saved;
    LibrarySettings current;

    void showNotice(const std::wstring& title, const std::wstring& text,
                    const std::wstring& video) override {
        notices.push_back({title, text, video});
    }
    void hideNotice() override { ++hides; }
    void hideQuickPanel() override { ++panelHides; }
    bool exiting() override { return isExiting; }
    bool waitingForGame() override { return isWaiting; }
    void refreshUi() override { ++uiRefreshes; }
    void refreshQuickPanel() override { ++panelRefreshes; }
    void playSaveCue() override { ++cues; }
    bool idle() override { return isIdle; }
    // The caller gets a reference to saved, so what the library assigns through it can be read
    // there.
    std::wstring& lastSavedPath() override { return saved; }
    LibrarySettings settings() override { return current; }
    void showMessage(bool owned, const std::wstring& text, const std::wstring& caption,
                     MessageIcon icon, bool topmost) override {
        messages.push_back({owned, text, caption, icon, topmost});
    }
};

}  // namespace zelk::test
