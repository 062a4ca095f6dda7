#include <unistd.h>

#include "base/text.h"
#include "engine/session/session_platform.h"

namespace zelk {

namespace {

// On Linux there is no apartment and no main window: the
// command-line front end joins the session thread instead of waiting for a
// message.
class LinuxSessionPlatform final : public SessionPlatform {
public:
    HResult initializeApartment() override { return 0; }
    void uninitializeApartment() override {}
    void deleteFile(const std::wstring& path) override { ::unlink(toUtf8(path).c_str()); }
    void post(WindowHandle, AppMessage) override {}
};

}  // namespace

SessionPlatform& defaultSessionPlatform() {
    static LinuxSessionPlatform platform;
    return platform;
}

}  // namespace zelk
