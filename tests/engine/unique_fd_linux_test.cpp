/*
 * Checks that UniqueFd closes its pipe end at scope end without disturbing errno.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/unique_fd_linux.h"

namespace zelk {
namespace {

TEST(UniqueFdLinux, ClosingKeepsErrnoAndClosesTheDescriptor) {
    int fds[2] = {-1, -1};
    ASSERT_EQ(::pipe(fds), 0);
    {
        UniqueFd reading(fds[0]);
        UniqueFd writing(fds[1]);
        errno = ENOSPC;
    }
    // Checked before fcntl, which sets errno to EBADF on a closed descriptor.
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1);
    EXPECT_EQ(::fcntl(fds[1], F_GETFD), -1);
}

}  // namespace
}  // namespace zelk
