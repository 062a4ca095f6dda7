#pragma once

#include <string>
#include <vector>

#include "engine/session/session_platform.h"

namespace zelk::test {

// The session frame's platform with a chosen apartment result; it records
// the files deleted and the messages posted.
class FakeSessionPlatform final : public SessionPlatform {
public:
    HResult initializeApartment() override { return apartmentResult; }
    void uninitializeApartment() override {}
    void deleteFile(const std::wstring& path) override { deleted.push_back(path); }
    bool isEmptyFile(const std::wstring&) override { return false; }
    void post(WindowHandle window, AppMessage message) override {
        posted.push_back(message);
        postedTo = window;
    }

    HResult apartmentResult = 0;
    std::vector<std::wstring> deleted;
    std::vector<AppMessage> posted;
    WindowHandle postedTo = nullptr;
};

}  // namespace zelk::test
