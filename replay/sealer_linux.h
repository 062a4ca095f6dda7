#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "replay/sealer.h"

namespace zelk {

// makeSealer and makeSealerForKey on OpenSSL, reached through the platform's
// table.
std::unique_ptr<Sealer> makeOpenSslSealer();
std::unique_ptr<Sealer> makeOpenSslSealerForKey(const std::array<std::uint8_t, kKeyBytes>& key);

}  // namespace zelk
