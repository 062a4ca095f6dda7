/*
 * Ties GDI+ startup and shutdown to one object's lifetime; check started() before using GDI+.
 */
#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

namespace zelk::test {

// GDI+ for as long as the object lives.
class GdiplusSession {
public:
    GdiplusSession() {
        Gdiplus::GdiplusStartupInput input;
        started_ = Gdiplus::GdiplusStartup(&token_, &input, nullptr) == Gdiplus::Ok;
    }
    ~GdiplusSession() {
        // After a failed startup there is no token to shut down.
        if (started_) {
            Gdiplus::GdiplusShutdown(token_);
        }
    }
    // A copy would shut the same token down twice.
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;
    bool started() const { return started_; }

private:
    ULONG_PTR token_ = 0;
    bool started_ = false;
};

}  // namespace zelk::test
