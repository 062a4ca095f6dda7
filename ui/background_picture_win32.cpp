/*
 * Loads the user's background picture, keeps it decoded and paints it or a gradient behind the
 * panel. The path is stored under "Wallpaper"; BackgroundPicture decodes it on first use and holds
 * the result, scaled to a fixed size, until release() or replace(). A null bitmap means no usable
 * picture, and paintBackground then falls back to the gradient. GDI+ must be running during all of
 * this.
 */
#include "ui/background_picture_win32.h"

#include <shlwapi.h>

#include "settings/app_settings.h"
#include "ui/controller_texts.h"
#include "ui/draw_win32.h"
#include "ui/panel_model.h"

namespace zelk {

using namespace Gdiplus;

// Returns null for an empty path, a missing file, an undecodable or unacceptable picture, or a
// failed draw.
std::unique_ptr<Bitmap> decodeCoverPicture(const std::wstring& path) {
    if (path.empty() || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        return nullptr;
    }
    Bitmap source(path.c_str());
    if (source.GetLastStatus() != Ok || !pictureAcceptable(source.GetWidth(), source.GetHeight())) {
        return nullptr;
    }
    const SourceRect from =
        coverSource(static_cast<int>(source.GetWidth()), static_cast<int>(source.GetHeight()));
    // A separate bitmap, because GDI+ keeps a file locked as long as a Bitmap made from it lives.
    // Here source ends with the function, so the file is free again.
    auto cover = std::make_unique<Bitmap>(kPictureWidth, kPictureHeight, PixelFormat32bppPARGB);
    if (cover->GetLastStatus() != Ok) {
        return nullptr;
    }
    Graphics g(cover.get());
    g.SetInterpolationMode(InterpolationModeHighQualityBicubic);
    g.SetPixelOffsetMode(PixelOffsetModeHalf);
    if (g.DrawImage(&source, RectF(0, 0, kPictureWidth, kPictureHeight), from.x, from.y, from.width,
                    from.height, UnitPixel) != Ok) {
        return nullptr;
    }
    return cover;
}

// The bitmap stays owned by this object: the pointer is valid only until the next release() or
// replace().
Bitmap* BackgroundPicture::get(KeyValueStore& store, const std::wstring& programPath) {
    if (!tried_) {
        // Set before decoding, so a missing or bad picture is not tried again on each paint.
        tried_ = true;
        std::wstring folder = programPath;
        const std::size_t slash = folder.find_last_of(L'\\');
        // C:\A\Zelk.exe gives C:\A; a path without a backslash gives an empty folder.
        folder = slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash);
        bitmap_ = decodeCoverPicture(
            backgroundPicturePath(store.readString(L"Wallpaper", kPathUnits), folder, L'\\'));
    }
    return bitmap_.get();
}

// Clearing tried_ makes the next get() read the stored path and decode again.
void BackgroundPicture::release() {
    bitmap_.reset();
    tried_ = false;
}

// Null counts as an answer too: get() then returns it without looking at the store.
void BackgroundPicture::replace(std::unique_ptr<Bitmap> picture) {
    bitmap_ = std::move(picture);
    tried_ = true;
}

bool chooseBackgroundPicture(HWND owner, BackgroundPicture& cached, KeyValueStore& store,
                             const std::wstring& path) {
    // Decoded before anything is stored, so a refused file leaves both the setting and the current
    // picture as they were.
    std::unique_ptr<Bitmap> picture = decodeCoverPicture(path);
    if (!picture) {
        MessageBoxW(owner, kMessagePictureRefused, kAppTitle, MB_OK | MB_ICONWARNING);
        return false;
    }
    store.writeString(L"Wallpaper", path);
    cached.replace(std::move(picture));
    return true;
}

void removeBackgroundPicture(BackgroundPicture& cached, KeyValueStore& store) {
    store.writeString(L"Wallpaper", L"");
    cached.replace(nullptr);
}

void paintBackground(Graphics& g, Bitmap* picture, bool dark, const RectF& area) {
    const BackgroundColours& colours = backgroundColours(dark);
    if (picture) {
        // The whole stretched picture under a clip, so that each part is
        // sampled exactly as the panel samples it: no seams at the buttons.
        const GraphicsState saved = g.Save();
        g.IntersectClip(area);
        g.DrawImage(picture, RectF(0, 0, kPanelWidth, kPanelHeight));
        g.Restore(saved);
        // Drawn over the picture in the theme's colour, and limited to area by the rectangle,
        // since the clip is already restored.
        SolidBrush veil(withAlpha(colours.veil));
        g.FillRectangle(&veil, area);
        return;
    }
    // The gradient spans the whole panel whatever part is filled.
    LinearGradientBrush gradient(PointF(0, 0), PointF(kPanelWidth, kPanelHeight),
                                 withAlpha(colours.gradientFrom), withAlpha(colours.gradientTo));
    g.FillRectangle(&gradient, area);
}

void paintBackground(Graphics& g, Bitmap* picture, bool dark) {
    paintBackground(g, picture, dark, RectF(0, 0, kPanelWidth, kPanelHeight));
}

}  // namespace zelk
