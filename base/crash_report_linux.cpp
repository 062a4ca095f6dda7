#include "base/crash_report.h"

namespace zelk {

// The Linux programs are the command line's: a crash there is the shell's to
// report (a core dump where the system keeps them).
void installCrashReporter(const std::string&) {}

}  // namespace zelk
