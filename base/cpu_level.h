#pragma once

#include <cstdint>

namespace zelk {

// The vector instruction sets our kernels are written for, each a superset of
// the one before (every AVX2 processor has SSSE3). Scalar runs everywhere.
enum class CpuLevel : std::uint8_t { Scalar, Ssse3, Avx2 };

// Whether this processor runs the level's instructions (never above Scalar
// off x86).
bool cpuRuns(CpuLevel level);

// The best level this processor runs, found once.
CpuLevel bestCpuLevel();

}  // namespace zelk
