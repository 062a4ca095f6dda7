#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <memory>
#include <string>

#include "base/frame_theme_win32.h"
#include "settings/key_value_store.h"

namespace zelk {

// Decodes a picture file and scales it to cover 320 × 480 pixels; null when
// the file is missing, cannot be decoded or is larger than 32 megapixels.
std::unique_ptr<Gdiplus::Bitmap> decodeCoverPicture(const std::wstring& path);

// The panel's cached background picture, loaded on demand while painting.
class BackgroundPicture {
public:
    // Loads once after each release: the Wallpaper value or the default file
    // beside the program.
    Gdiplus::Bitmap* get(KeyValueStore& store, const std::wstring& programPath);
    void release();
    // A picture chosen in the settings replaces the cached one.
    void replace(std::unique_ptr<Gdiplus::Bitmap> picture);

private:
    std::unique_ptr<Gdiplus::Bitmap> bitmap_;
    bool tried_ = false;
};

// The settings menu's choice of a picture: decoded and scaled first; when
// that fails the refusal is shown and nothing changes, else the picture is
// stored as the Wallpaper value and shown. False when refused.
bool chooseBackgroundPicture(HWND owner, BackgroundPicture& cached, KeyValueStore& store,
                             const std::wstring& path);
// Stores an empty Wallpaper value (no picture, not even the default file)
// and drops the cached picture.
void removeBackgroundPicture(BackgroundPicture& cached, KeyValueStore& store);

// The whole 466 × 684 background in logical units: the picture under its
// veil, or the gradient.
void paintBackground(Gdiplus::Graphics& g, Gdiplus::Bitmap* picture, bool dark);
// Only the part of it under `area` (logical units of the panel).
void paintBackground(Gdiplus::Graphics& g, Gdiplus::Bitmap* picture, bool dark,
                     const Gdiplus::RectF& area);

}  // namespace zelk
