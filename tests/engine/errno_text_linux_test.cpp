/*
 * Checks that errnoSuffix turns an error number into parenthesised system text with a leading
 * space, and that calling it leaves errno unchanged.
 */
#include "base/errno_text_linux.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace zelk {
namespace {

TEST(ErrnoSuffix, GivesTheSystemsTextInParentheses) {
    EXPECT_EQ(errnoSuffix(ENOSPC), L" (No space left on device)");
    EXPECT_EQ(errnoSuffix(EACCES), L" (Permission denied)");
    EXPECT_EQ(errnoSuffix(123456), L" (Unknown error 123456)");
}

TEST(ErrnoSuffix, LeavesErrnoAlone) {
    errno = EINTR;
    errnoSuffix(ENOSYS);
    EXPECT_EQ(errno, EINTR);
}

}  // namespace
}  // namespace zelk
