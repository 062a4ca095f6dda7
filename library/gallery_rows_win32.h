#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "library/library_ui_win32.h"
#include "library/thumbnail_cache.h"

namespace zelk {

// A decoded thumbnail (a GDI+ bitmap), released with its owner.
class GalleryImage;

// Paints the gallery's owner-drawn rows: the thumbnail (cached per file
// state), the order number and the file name.
class GalleryRows {
public:
    explicit GalleryRows(const LibraryTheme& theme);
    ~GalleryRows();
    GalleryRows(const GalleryRows&) = delete;
    GalleryRows& operator=(const GalleryRows&) = delete;

    int rowHeight() const;
    // A row under the pointer (not selected) is drawn on the hover colour.
    void draw(const DRAWITEMSTRUCT& item, const std::wstring& path, bool hovered = false);

    // Thumbnails decoded so far (the test's view of the cache).
    std::size_t decodes() const { return decodes_; }

private:
    std::shared_ptr<GalleryImage> thumbnail(const std::wstring& path, int width, int height);

    LibraryTheme theme_;
    ThumbnailCache<GalleryImage> cache_;
    std::size_t decodes_ = 0;
};

// A GDI+ bitmap of the first JPEG frame of an AVI; null when there is none.
std::shared_ptr<GalleryImage> aviThumbnail(const std::wstring& path);

}  // namespace zelk
