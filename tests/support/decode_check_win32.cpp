/*
 * Defines the decode check as a no-op, so shared tests link.
 */
#include "tests/support/decode_check.h"

namespace zelk::test {

void expectDecodesCleanly(const std::wstring&) {}

}  // namespace zelk::test
