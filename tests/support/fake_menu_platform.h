/*
 * Replaces the dialogs and side effects of the settings menu with scripted answers and a single
 * list of calls. Messages and paths are appended to the call's name, so a test can compare both
 * the order and the texts. The file choices and the two yes-or-no results stay the same from call
 * to call, while confirmations are used up one by one.
 */
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "ui/settings_menu_model.h"

namespace zelk::test {

// The settings menu's platform for tests: answers as scripted and writes
// down every call, in order.
class FakeMenuPlatform final : public SettingsMenuPlatform {
public:
    std::vector<std::wstring> calls;
    std::deque<bool> confirmAnswers;
    std::optional<std::wstring> pictureChoice;
    std::optional<std::wstring> ffmpegChoice;
    bool pictureAccepted = true;
    bool nvencPasses = true;

    void inform(const std::wstring& text) override { calls.push_back(L"inform " + text); }
    void warn(const std::wstring& text) override { calls.push_back(L"warn " + text); }
    // Takes answers from the front and says no once they run out: with only true queued, the first
    // question gets yes and the second no.
    bool confirm(const std::wstring& text) override {
        calls.push_back(L"confirm " + text);
        if (confirmAnswers.empty()) {
            return false;
        }
        const bool answer = confirmAnswers.front();
        confirmAnswers.pop_front();
        return answer;
    }
    std::optional<std::wstring> choosePictureFile() override {
        calls.push_back(L"choose picture");
        return pictureChoice;
    }
    std::optional<std::wstring> chooseFfmpegFile() override {
        calls.push_back(L"choose ffmpeg");
        return ffmpegChoice;
    }
    // Works out its answer from the path and leaves no entry in calls. Searching backwards from
    // position 0 can match only at the start, so \\server\share is true and C:\a is false.
    bool isUncPath(const std::wstring& path) override { return path.rfind(L"\\\\", 0) == 0; }
    bool usePicture(const std::wstring& path) override {
        // Recorded before the answer, so a refused picture is listed too.
        calls.push_back(L"use picture " + path);
        return pictureAccepted;
    }
    void removePicture() override { calls.push_back(L"remove picture"); }
    bool testNvenc(const std::wstring& ffmpeg) override {
        calls.push_back(L"test " + ffmpeg);
        return nvencPasses;
    }
    void applyTheme(bool dark) override { calls.push_back(dark ? L"theme dark" : L"theme light"); }
    void hideIndicator() override { calls.push_back(L"hide indicator"); }
    void hideNotice() override { calls.push_back(L"hide notice"); }
    void stopGameKeyThread() override { calls.push_back(L"stop game keys"); }
    void invalidateMainWindow() override { calls.push_back(L"invalidate"); }
    void openNotificationSettings() override { calls.push_back(L"notification settings"); }
};

}  // namespace zelk::test
