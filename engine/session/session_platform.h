#pragma once

#include <string>

#include "base/app_messages.h"
#include "base/failure.h"
#include "base/platform_types.h"

namespace zelk {

// What the session frame needs from the platform: the thread's apartment,
// deleting an abandoned file and posting to the main window.
class SessionPlatform {
public:
    virtual ~SessionPlatform() = default;
    virtual HResult initializeApartment() = 0;
    virtual void uninitializeApartment() = 0;
    virtual void deleteFile(const std::wstring& path) = 0;
    // The file exists and holds no byte.
    virtual bool isEmptyFile(const std::wstring& path);
    virtual void post(WindowHandle window, AppMessage message) = 0;
};

SessionPlatform& defaultSessionPlatform();

}  // namespace zelk
