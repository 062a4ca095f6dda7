/*
 * Checks that the monitor on Linux counts nothing for a running process and that stop may be
 * called twice.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/session/presents.h"

namespace zelk {
namespace {

TEST(PresentsLinux, MonitorStaysSilentAndNeverCounts) {
    Presents presents;
    presents.start(static_cast<std::uint32_t>(getpid()));
    EXPECT_EQ(presents.takeCount(), 0u);
    presents.stop();
    presents.stop();
    EXPECT_EQ(presents.takeCount(), 0u);
}

}  // namespace
}  // namespace zelk
