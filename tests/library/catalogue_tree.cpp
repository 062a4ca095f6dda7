/*
 * Creates the files and folders of a test tree under its temporary root and sets their write times
 * from one fixed moment, now_.
 */
#include "tests/library/catalogue_tree.h"

#include <fstream>

#include "base/file_system.h"

namespace zelk::test {

namespace fs = std::filesystem;

std::wstring CatalogueTree::full(const std::wstring& relative) const {
    std::wstring path = root();
    path += pathSeparator();
    for (wchar_t c : relative) {
        path += c == L'/' ? pathSeparator() : c;
    }
    return path;
}

std::wstring CatalogueTree::file(const std::wstring& relative, std::uint64_t bytes) {
    const std::wstring path = full(relative);
    fs::create_directories(toPath(path).parent_path());
    { std::ofstream create(toPath(path), std::ios::binary); }
    // Done after the block above has closed the stream; growing the file fills it with zeros.
    fs::resize_file(toPath(path), bytes);
    // Set last, since resizing changes the write time. Files not aged later therefore tie exactly.
    fs::last_write_time(toPath(path), now_);
    return path;
}

std::wstring CatalogueTree::folder(const std::wstring& relative) {
    const std::wstring path = full(relative);
    fs::create_directories(toPath(path));
    return path;
}

void CatalogueTree::age(const std::wstring& path, int minutesAgo) {
    fs::last_write_time(toPath(path), now_ - std::chrono::minutes(minutesAgo));
}

void CatalogueTree::sameWriteTime(const std::wstring& path, const std::wstring& like) {
    // Copies the stored time, so the two are equal to the tick.
    fs::last_write_time(toPath(path), fs::last_write_time(toPath(like)));
}

}  // namespace zelk::test
