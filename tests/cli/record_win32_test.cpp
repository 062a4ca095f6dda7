/*
 * Records a known picture with zelk-cli and checks the saved AVI down to its pixels. A window
 * filled with four coloured quadrants is painted by its own thread while the test thread blocks on
 * the child process. Once the child exits, its printed path leads to the file, whose header
 * figures are compared with the requested length, and one JPEG frame is decoded to BGR and sampled
 * at the centre of each quadrant. The pattern has to be on screen before the child starts and stay
 * there until it ends.
 */
#include <wincodec.h>
#include <windows.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "base/text.h"
#include "engine/outputs/recording_files.h"
#include "tests/support/avi_reader.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace zelk {
namespace {

using Microsoft::WRL::ComPtr;

// The painter, the wait for the screen and the final pixel check share this order: q % 2 is the
// column and q / 2 the row, so index 2 (blue) is bottom left. Four different colours make a
// mirrored or flipped picture, or swapped red and blue, show up as a mismatch.
constexpr COLORREF kQuadrants[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255),
                                    RGB(255, 255, 255)};

LRESULT CALLBACK patternProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ERASEBKGND) {
        // Reports the background as erased, since WM_PAINT covers the whole client area; no other
        // colour appears between the two.
        return 1;
    }
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT client;
        GetClientRect(window, &client);
        const int halfW = client.right / 2;
        const int halfH = client.bottom / 2;
        for (int q = 0; q < 4; ++q) {
            // The right and bottom parts run to the client edge, so an odd size leaves no gap: a
            // width of 1025 gives columns 0 to 512 and 512 to 1025.
            RECT part{(q % 2) * halfW, (q / 2) * halfH, (q % 2) ? client.right : halfW,
                      (q / 2) ? client.bottom : halfH};
            HBRUSH brush = CreateSolidBrush(kQuadrants[q]);
            FillRect(dc, &part, brush);
            DeleteObject(brush);
        }
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// GDI under Wine reads only Wine's own windows, so the picture to record is a
// topmost window of this process covering the primary monitor: red, green /
// blue, white quadrants, kept painted by a thread of its own.
class PatternWindow {
public:
    PatternWindow() {
        std::promise<HWND> created;
        auto ready = created.get_future();
        // A window's messages go to the thread that created it, so creation, the message loop and
        // DestroyWindow all stay on this thread.
        thread_ = std::thread([this, &created] {
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = patternProc;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = L"ZelkTestPattern";
            RegisterClassW(&windowClass);
            HWND window = CreateWindowExW(
                WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"ZelkTestPattern", L"", WS_POPUP | WS_VISIBLE, 0,
                0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                windowClass.hInstance, nullptr);
            threadId_ = GetCurrentThreadId();
            if (window) {
                // Paints at once, before the constructor is released.
                UpdateWindow(window);
            }
            // Set even when creation failed, so that the constructor wakes up and ready() can
            // report the null window.
            created.set_value(window);
            MSG message;
            while (GetMessageW(&message, nullptr, 0, 0) > 0) {
                DispatchMessageW(&message);
            }
            if (window) {
                DestroyWindow(window);
            }
        });
        window_ = ready.get();
        if (window_) {
            waitUntilShown();
        }
    }
    ~PatternWindow() {
        // WM_QUIT makes GetMessageW return 0, which ends the loop; without it the join would wait
        // forever.
        PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
        thread_.join();
    }
    bool ready() const { return window_ != nullptr; }

private:
    // Wine hands the painting to the X server: the screen, not a clock, says
    // when the pattern is there.
    static void waitUntilShown() {
        HDC screen = GetDC(nullptr);
        const int width = GetSystemMetrics(SM_CXSCREEN);
        const int height = GetSystemMetrics(SM_CYSCREEN);
        // Samples the centre of each quadrant, at 256 and 768 across on a screen 1024 wide. The
        // outcome is not passed on: after five seconds the constructor returns anyway, and ready()
        // tells only that the window exists.
        test::waitUntil(
            [&] {
                for (int q = 0; q < 4; ++q) {
                    const int x = (q % 2) * width / 2 + width / 4;
                    const int y = (q / 2) * height / 2 + height / 4;
                    if (GetPixel(screen, x, y) != kQuadrants[q]) {
                        return false;
                    }
                }
                return true;
            },
            5'000);
        ReleaseDC(nullptr, screen);
    }

    std::thread thread_;
    // Written by the window's thread before it fulfils the promise, so the constructor's wait on
    // the future makes it visible to the destructor.
    DWORD threadId_ = 0;
    HWND window_ = nullptr;
};

// The BGR pixels of a JPEG image, decoded by the Windows Imaging Component.
std::vector<std::uint8_t> decodeJpeg(const std::string& jpeg, UINT& width, UINT& height) {
    // An empty result means failure at some step; the width and height count only when pixels came
    // back.
    std::vector<std::uint8_t> pixels;
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICFormatConverter> converter;
    // Each step needs the object made by the one before, and the first failure stops the chain.
    // The stream reads the caller's bytes in place, so they must outlive the decoding.
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&factory))) ||
        FAILED(factory->CreateStream(&stream)) ||
        FAILED(stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(jpeg.data())),
                                            static_cast<DWORD>(jpeg.size()))) ||
        FAILED(factory->CreateDecoderFromStream(stream.Get(), nullptr,
                                                WICDecodeMetadataCacheOnDemand, &decoder)) ||
        FAILED(decoder->GetFrame(0, &frame)) ||
        FAILED(factory->CreateFormatConverter(&converter)) ||
        FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat24bppBGR,
                                     WICBitmapDitherTypeNone, nullptr, 0,
                                     WICBitmapPaletteTypeCustom)) ||
        FAILED(converter->GetSize(&width, &height))) {
        return pixels;
    }
    // Rows are packed without padding, width * 3 bytes each, which the caller's pixel index relies
    // on.
    pixels.resize(static_cast<std::size_t>(width) * height * 3);
    if (FAILED(converter->CopyPixels(nullptr, width * 3, static_cast<UINT>(pixels.size()),
                                     pixels.data()))) {
        pixels.clear();
    }
    return pixels;
}

class RecordUnderWine : public ::testing::Test {
protected:
    // WIC objects are created through COM, which has to be initialised on the test's thread first.
    void SetUp() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    void TearDown() override { CoUninitialize(); }
};

// The GDI path end to end: zelk-cli.exe records the pattern window into an
// AVI. With ZELK_KEEP_RECORDING set to a folder the file stays there, so that
// a Linux test can check it with ffprobe.
TEST_F(RecordUnderWine, GdiRecordingOfAPatternWindow) {
    PatternWindow pattern;
    ASSERT_TRUE(pattern.ready());
    test::TempFolder temp;
    const wchar_t* keep = _wgetenv(L"ZELK_KEEP_RECORDING");
    const std::wstring folder = keep && *keep ? std::wstring(keep) : temp.path();
    const test::ProcessResult result =
        test::runProcess({test::builtProgram(L"zelk-cli"), L"record", L"--quality", L"3",
                          L"--seconds", L"3", L"--gdi", L"--no-sound", L"--folder", folder});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // One line, ended the Windows way.
    const std::size_t end = result.out.find("\r\n");
    ASSERT_NE(end, std::string::npos) << result.out;
    // Nothing may follow the line break, so the path is the whole output.
    EXPECT_EQ(end + 2, result.out.size()) << result.out;
    const std::wstring path = fromUtf8(result.out.substr(0, end));
    EXPECT_EQ(path.rfind(folder, 0), 0u);
    EXPECT_TRUE(verifySaved(path));

    const test::AviContents avi = test::readAviContents(test::readFile(path));
    ASSERT_TRUE(avi.valid);
    EXPECT_EQ(avi.flags, 0x110u);
    EXPECT_EQ(avi.rate, 15u);
    EXPECT_EQ(avi.audioFrames, 0u);
    // Three seconds at 15 frames a second make 45 frames; the bounds allow one fewer and three
    // more.
    EXPECT_GE(avi.totalFrames, 44u);
    EXPECT_LE(avi.totalFrames, 48u);
    // Guards the use of frame 20 below, which lies about 1.3 seconds into the recording.
    ASSERT_GT(avi.frames.size(), 20u);

    UINT width = 0;
    UINT height = 0;
    const std::vector<std::uint8_t> pixels = decodeJpeg(avi.frames[20], width, height);
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(width, avi.width);
    EXPECT_EQ(height, avi.height);
    for (int q = 0; q < 4; ++q) {
        // Quadrant centres lie far from the colour edges, where JPEG blurs. In a 640 by 480 frame,
        // q = 3 gives x = 480 and y = 360.
        const UINT x = width / 4 + (q % 2) * (width / 2);
        const UINT y = height / 4 + (q / 2) * (height / 2);
        const std::uint8_t* bgr = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
        // Bytes are stored blue first, so red is at index 2. JPEG is lossy, hence the tolerance of
        // 12: a full 255 may come back as low as 243.
        EXPECT_NEAR(bgr[2], GetRValue(kQuadrants[q]), 12) << "quadrant " << q;
        EXPECT_NEAR(bgr[1], GetGValue(kQuadrants[q]), 12) << "quadrant " << q;
        EXPECT_NEAR(bgr[0], GetBValue(kQuadrants[q]), 12) << "quadrant " << q;
    }
}

}  // namespace
}  // namespace zelk
