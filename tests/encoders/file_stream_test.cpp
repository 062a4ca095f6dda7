#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "encoders/file_stream.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

// The platform's stream cuts the file and drops what was still buffered, so
// that nothing written before the cut lands behind it later.
TEST(FileStream, TruncateCutsTheFileAndDropsTheBuffer) {
    test::TempFolder folder;
    const std::wstring path = folder.file(L"cut.avi");
    std::unique_ptr<FileStream> stream = openFileStream(path);
    ASSERT_TRUE(stream);
    const std::string first(1000, 'a');
    const std::string buffered(500, 'b');
    ASSERT_EQ(stream->write(first.data(), first.size()), first.size());
    ASSERT_TRUE(stream->flush());
    ASSERT_EQ(stream->write(buffered.data(), buffered.size()), buffered.size());
    ASSERT_TRUE(stream->truncate(600));
    std::uint64_t position = 0;
    ASSERT_TRUE(stream->getPosition(position));
    EXPECT_EQ(position, 600u);
    ASSERT_EQ(stream->write("z", 1), 1u);
    ASSERT_TRUE(stream->close());
    EXPECT_EQ(test::readFile(path), std::string(600, 'a') + "z");
}

}  // namespace
}  // namespace zelk
