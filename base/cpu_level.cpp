/*
 * Asks the processor once for each vector level and answers from the stored result; bestCpuLevel
 * tries the levels from the highest down.
 */
#include "base/cpu_level.h"

namespace zelk {

bool cpuRuns(CpuLevel level) {
#if defined(__x86_64__) || defined(__i386__)
    // The init call makes the query valid even when a static initialiser gets here before the
    // runtime has set up its processor data.
    static const bool ssse3 = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
    static const bool avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
#else
    constexpr bool ssse3 = false;
    constexpr bool avx2 = false;
#endif
    switch (level) {
        case CpuLevel::Scalar:
            return true;
        case CpuLevel::Ssse3:
            return ssse3;
        case CpuLevel::Avx2:
            return avx2;
    }
    return false;
}

CpuLevel bestCpuLevel() {
    static const CpuLevel best = cpuRuns(CpuLevel::Avx2)    ? CpuLevel::Avx2
                                 : cpuRuns(CpuLevel::Ssse3) ? CpuLevel::Ssse3
                                                            : CpuLevel::Scalar;
    return best;
}

}  // namespace zelk
