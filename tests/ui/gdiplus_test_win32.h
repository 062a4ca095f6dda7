#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include "ui/draw_win32.h"

namespace zelk::test {

// GDI+ started for one test with the interface font the program detects;
// the fonts the drawing primitives cache are released before it stops.
class GdiplusTest : public ::testing::Test {
protected:
    void SetUp() override {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &input, nullptr), Gdiplus::Ok);
        useUiFontFamily(detectUiFontFamily());
    }
    void TearDown() override {
        releaseDrawingCache();
        Gdiplus::GdiplusShutdown(token_);
    }

private:
    ULONG_PTR token_ = 0;
};

}  // namespace zelk::test
