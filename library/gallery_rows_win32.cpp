/*
 * Paints one list row at a time on the device context it is handed: background first, then the
 * picture or a drawn placeholder, then two lines of text. The picture comes from a cache keyed by
 * path, size and write time; on a miss an .avi yields a JPEG frame from the file itself, and other
 * files go to the shell. The handles created for drawing live in scoped owners, while decoded
 * images are shared between the cache and the row being drawn. GDI+ must be started before these
 * calls and stay up until the last image is gone, and the shell path needs COM initialised on the
 * calling thread.
 */
#include "library/gallery_rows_win32.h"

// GDI+ and the shell, after windows.h; GDI+ needs the COM types that the
// lean windows.h leaves out.
#include <objidl.h>
#include <gdiplus.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include <cmath>
#include <vector>

#include "base/gdi_handles_win32.h"
#include "base/text.h"
#include "base/theme_colours.h"
#include "library/avi_thumbnail.h"
#include "library/catalogue.h"

namespace zelk {

namespace gp = Gdiplus::DllExports;
using Microsoft::WRL::ComPtr;

namespace {

// Decoded thumbnails are kept up to this many bytes of pixels.
constexpr std::size_t kThumbnailBudgetBytes = 48 * 1024 * 1024;

// Rounds to the nearest pixel, halves away from zero: 70 units at scale 1.25 give 87.5, so 88.
int scaled(const LibraryTheme& theme, double units) {
    return static_cast<int>(std::lround(units * theme.uiScale));
}

// COLORREF keeps red in the low byte and ARGB keeps blue there, so the channels swap places:
// RGB(0x26, 0x39, 0x57) is 0x00573926 and becomes 0xFF263957. The top byte is the alpha; left at
// 0, the colour would be fully transparent.
Gdiplus::ARGB argb(COLORREF colour) {
    return 0xFF000000u | (static_cast<Gdiplus::ARGB>(GetRValue(colour)) << 16) |
           (static_cast<Gdiplus::ARGB>(GetGValue(colour)) << 8) | GetBValue(colour);
}

// The release function is part of the type, so each alias below pairs a handle with its own GDI+
// delete call and cannot be mixed up with another.
template <typename T, Gdiplus::GpStatus (*Release)(T*)>
struct GdipDeleter {
    void operator()(T* object) const {
        if (object) {
            Release(object);
        }
    }
};
using Graphics =
    std::unique_ptr<Gdiplus::GpGraphics, GdipDeleter<Gdiplus::GpGraphics, gp::GdipDeleteGraphics>>;
using Brush = std::unique_ptr<Gdiplus::GpBrush, GdipDeleter<Gdiplus::GpBrush, gp::GdipDeleteBrush>>;
using Path = std::unique_ptr<Gdiplus::GpPath, GdipDeleter<Gdiplus::GpPath, gp::GdipDeletePath>>;
using FontFamily = std::unique_ptr<Gdiplus::GpFontFamily,
                                   GdipDeleter<Gdiplus::GpFontFamily, gp::GdipDeleteFontFamily>>;
using Font = std::unique_ptr<Gdiplus::GpFont, GdipDeleter<Gdiplus::GpFont, gp::GdipDeleteFont>>;
using Format = std::unique_ptr<Gdiplus::GpStringFormat,
                               GdipDeleter<Gdiplus::GpStringFormat, gp::GdipDeleteStringFormat>>;

Brush solid(COLORREF colour) {
    // Stays null when creation fails, so the returned owner may be empty.
    Gdiplus::GpSolidFill* fill = nullptr;
    gp::GdipCreateSolidFill(argb(colour), &fill);
    return Brush(fill);
}

void fillRoundRect(Gdiplus::GpGraphics* graphics, COLORREF colour, int x, int y, int w, int h,
                   int radius) {
    Gdiplus::GpPath* raw = nullptr;
    if (gp::GdipCreatePath(Gdiplus::FillModeAlternate, &raw) != Gdiplus::Ok) {
        return;
    }
    Path path(raw);
    const int d = radius * 2;
    // Angles run clockwise from the positive x axis. GDI+ joins each arc to the end of the
    // previous one with a straight line, so only the corners are added, clockwise from the top
    // left; closing the figure supplies the left edge. The order matters: swapped corners would
    // make the edges cross.
    gp::GdipAddPathArcI(raw, x, y, d, d, 180, 90);
    gp::GdipAddPathArcI(raw, x + w - d, y, d, d, 270, 90);
    gp::GdipAddPathArcI(raw, x + w - d, y + h - d, d, d, 0, 90);
    gp::GdipAddPathArcI(raw, x, y + h - d, d, d, 90, 90);
    gp::GdipClosePathFigure(raw);
    Brush brush = solid(colour);
    gp::GdipFillPath(graphics, brush.get(), raw);
}

void drawPlayIcon(Gdiplus::GpGraphics* graphics, int x, int y, double scale) {
    const int w = static_cast<int>(std::lround(12 * scale));
    const int h = static_cast<int>(std::lround(14 * scale));
    // A triangle pointing right: at scale 1 its corners are (x, y), (x, y + 14) and (x + 12, y +
    // 7).
    const Gdiplus::Point points[3] = {{x, y}, {x, y + h}, {x + w, y + h / 2}};
    Brush white = solid(RGB(0xFF, 0xFF, 0xFF));
    gp::GdipFillPolygonI(graphics, white.get(), points, 3, Gdiplus::FillModeAlternate);
}

FontFamily fontFamily(const std::wstring& name) {
    Gdiplus::GpFontFamily* family = nullptr;
    if (gp::GdipCreateFontFamilyFromName(name.c_str(), nullptr, &family) != Gdiplus::Ok) {
        // The program's own fall-back when the theme's font is missing.
        gp::GdipCreateFontFamilyFromName(L"Liberation Sans", nullptr, &family);
    }
    // Empty when neither font is installed; drawLine then draws no text.
    return FontFamily(family);
}

void drawLine(Gdiplus::GpGraphics* graphics, const std::wstring& text, const LibraryTheme& theme,
              double emSize, bool bold, COLORREF colour, int x, int y, int w, int h) {
    FontFamily family = fontFamily(theme.fontFamily);
    if (!family) {
        return;
    }
    Gdiplus::GpFont* rawFont = nullptr;
    // The size is already scaled and is given in pixels, so 15 at scale 1.5 becomes 23 whatever
    // the device's resolution.
    gp::GdipCreateFont(
        family.get(), static_cast<Gdiplus::REAL>(std::lround(emSize * theme.uiScale)),
        bold ? Gdiplus::FontStyleBold : Gdiplus::FontStyleRegular, Gdiplus::UnitPixel, &rawFont);
    // Each handle gets its owner before the joint check below, so if only one of the two was
    // created it is still released.
    Font font(rawFont);
    Gdiplus::GpStringFormat* rawFormat = nullptr;
    gp::GdipCreateStringFormat(Gdiplus::StringFormatFlagsNoWrap, LANG_NEUTRAL, &rawFormat);
    Format format(rawFormat);
    if (!font || !format) {
        return;
    }
    // With wrapping off, a text too long for the box is cut at a character and ends in an
    // ellipsis.
    gp::GdipSetStringFormatTrimming(rawFormat, Gdiplus::StringTrimmingEllipsisCharacter);
    gp::GdipSetStringFormatLineAlign(rawFormat, Gdiplus::StringAlignmentCenter);
    gp::GdipSetStringFormatAlign(rawFormat, Gdiplus::StringAlignmentNear);
    Brush brush = solid(colour);
    const Gdiplus::RectF box(static_cast<Gdiplus::REAL>(x), static_cast<Gdiplus::REAL>(y),
                             static_cast<Gdiplus::REAL>(w), static_cast<Gdiplus::REAL>(h));
    gp::GdipDrawString(graphics, text.c_str(), -1, rawFont, &box, rawFormat, brush.get());
}

// Memory streams from SHCreateMemStream, released on every path.
ComPtr<IStream> memoryStream(const std::vector<std::uint8_t>& bytes) {
    ComPtr<IStream> stream;
    // Attach takes over the reference the call returns without adding one; a plain assignment
    // would leak the stream. On failure the pointer is null, which the caller checks.
    stream.Attach(SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size())));
    return stream;
}

// Leaves key untouched on failure. Size and write time are in the key so that a file rewritten
// under the same path is not shown with its old picture.
bool fileState(const std::wstring& path, ThumbnailKey& key) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        return false;
    }
    key.path = path;
    key.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    key.lastWriteTime = (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                        data.ftLastWriteTime.dwLowDateTime;
    return true;
}

}  // namespace

// Takes ownership of the bitmap. Copying is disabled because two owners would dispose of the same
// handle twice.
class GalleryImage {
public:
    explicit GalleryImage(Gdiplus::GpBitmap* bitmap) : bitmap_(bitmap) {}
    ~GalleryImage() { gp::GdipDisposeImage(bitmap_); }
    GalleryImage(const GalleryImage&) = delete;
    GalleryImage& operator=(const GalleryImage&) = delete;
    Gdiplus::GpBitmap* get() const { return bitmap_; }
    std::size_t bytes() const {
        UINT width = 0;
        UINT height = 0;
        gp::GdipGetImageWidth(bitmap_, &width);
        gp::GdipGetImageHeight(bitmap_, &height);
        // An estimate for the cache's budget: four bytes a pixel plus a fixed overhead, so 320 by
        // 180 counts as 230656. Widening before the product keeps it from overflowing 32 bits.
        return static_cast<std::size_t>(width) * height * 4 + 256;
    }

private:
    Gdiplus::GpBitmap* bitmap_;
};

std::shared_ptr<GalleryImage> aviThumbnail(const std::wstring& path) {
    std::unique_ptr<CheckedFile> file = openReadOnly(path);
    std::uint64_t size = 0;
    std::vector<std::uint8_t> jpeg;
    if (!file || !file->size(size) || !readAviThumbnailJpeg(*file, size, jpeg)) {
        return nullptr;
    }
    file.reset();
    // The stream has its own copy of the bytes and GDI+ holds its own reference to the stream, so
    // neither local needs to outlive this function.
    ComPtr<IStream> stream = memoryStream(jpeg);
    Gdiplus::GpBitmap* bitmap = nullptr;
    if (!stream || gp::GdipCreateBitmapFromStream(stream.Get(), &bitmap) != Gdiplus::Ok ||
        !bitmap) {
        return nullptr;
    }
    return std::make_shared<GalleryImage>(bitmap);
}

namespace {

std::shared_ptr<GalleryImage> shellThumbnail(const std::wstring& path, int width, int height) {
    ComPtr<IShellItemImageFactory> factory;
    if (FAILED(SHCreateItemFromParsingName(path.c_str(), nullptr, IID_PPV_ARGS(&factory)))) {
        return nullptr;
    }
    HBITMAP raw = nullptr;
    // The shell may return a larger picture than asked for; draw scales it into the row's
    // rectangle.
    if (FAILED(factory->GetImage(SIZE{width, height}, SIIGBF_BIGGERSIZEOK, &raw)) || !raw) {
        return nullptr;
    }
    const UniqueBitmap owned(raw);
    Gdiplus::GpBitmap* bitmap = nullptr;
    if (gp::GdipCreateBitmapFromHBITMAP(raw, nullptr, &bitmap) != Gdiplus::Ok || !bitmap) {
        return nullptr;
    }
    return std::make_shared<GalleryImage>(bitmap);
}

}  // namespace

GalleryRows::GalleryRows(const LibraryTheme& theme)
    : theme_(theme), cache_(kThumbnailBudgetBytes) {}

GalleryRows::~GalleryRows() = default;

// The thumbnail size follows from this: at scale 1 a 70 pixel row gives a picture of 106 by 60.
int GalleryRows::rowHeight() const {
    return scaled(theme_, 70);
}

// The requested size is not part of the key, so a cached picture is returned at whatever size it
// was first decoded. A file whose attributes cannot be read gets no cache entry and is tried again
// at the next draw.
std::shared_ptr<GalleryImage> GalleryRows::thumbnail(const std::wstring& path, int width,
                                                     int height) {
    ThumbnailKey key;
    if (!fileState(path, key)) {
        return nullptr;
    }
    // A hit may itself hold null: that is a remembered failure, distinct from a null result of
    // find.
    if (const std::shared_ptr<GalleryImage>* cached = cache_.find(key)) {
        return *cached;
    }
    ++decodes_;
    std::shared_ptr<GalleryImage> image =
        endsWith(path, L".avi") ? aviThumbnail(path) : shellThumbnail(path, width, height);
    // Failures are stored too, at a nominal 64 bytes; otherwise an undecodable file would be
    // opened again at each repaint.
    cache_.store(key, image, image ? image->bytes() : 64);
    return image;
}

void GalleryRows::draw(const DRAWITEMSTRUCT& item, const std::wstring& path, bool hovered) {
    const RECT& row = item.rcItem;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    const std::uint32_t hover = controlColours(theme_.dark).hover;
    // Selection wins over hover. The hover colour is packed with red in the high byte, the reverse
    // of COLORREF, hence the unpacking.
    const COLORREF background =
        selected  ? (theme_.dark ? RGB(0x22, 0x46, 0x69) : RGB(0xD9, 0xED, 0xFF))
        : hovered ? RGB((hover >> 16) & 0xFF, (hover >> 8) & 0xFF, hover & 0xFF)
                  : theme_.card;
    const UniqueBrush brush(CreateSolidBrush(background));
    // Done before the size check below, so a row too low for a picture still gets its background.
    FillRect(item.hDC, &row, brush.get());

    // Five pixels stay free above and below, and the width follows at 16:9, rounded down: a 105
    // pixel row gives h = 95 and w = 168.
    const int h = row.bottom - row.top - 10;
    const int w = h * 16 / 9;
    Gdiplus::GpGraphics* raw = nullptr;
    if (h <= 0 || gp::GdipCreateFromHDC(item.hDC, &raw) != Gdiplus::Ok) {
        return;
    }
    Graphics graphics(raw);
    gp::GdipSetSmoothingMode(raw, Gdiplus::SmoothingModeAntiAlias);
    gp::GdipSetTextRenderingHint(raw, Gdiplus::TextRenderingHintClearTypeGridFit);

    // This local reference keeps the image alive while it is drawn, whatever the cache does with
    // its entry.
    const std::shared_ptr<GalleryImage> image = thumbnail(path, w, h);
    if (image) {
        gp::GdipDrawImageRectI(raw, image->get(), row.left + 7, row.top + 5, w, h);
    } else {
        fillRoundRect(raw, RGB(0x26, 0x39, 0x57), row.left + 7, row.top + 5, w, h, 7);
        drawPlayIcon(raw, row.left + h * 16 / 18 - 5, row.top + h / 2 - 7, theme_.uiScale);
    }

    const std::wstring number = orderNumberOf(path);
    const int textX = row.left + w + 18;
    // For a row starting at x = 0 this leaves 8 pixels free on the right: with right = 500 and w =
    // 106 the text starts at 124, is 368 wide and ends at 492.
    const int textWidth = row.right - w - 26;
    drawLine(raw, number.empty() ? std::wstring(L"Без номера") : L"Заказ " + number, theme_, 15,
             true, theme_.text, textX, row.top + 2, textWidth, h / 2 + 2);
    drawLine(raw, std::wstring(fileNameOf(path)), theme_, 13, false, theme_.subtext, textX,
             row.top + h / 2 + 5, textWidth, h / 2);
}

}  // namespace zelk
