#include "engine/record.h"

#include "engine/failure.h"

namespace zelk {

void record(Session&, const Settings&, bool&) {
    fail(L"Запись экрана в этой сборке недоступна.");
}

}  // namespace zelk
