// A platform module of another build for the tests of zelk-cli: its table
// has another size and version, so the program must refuse it.
#include <cstddef>

namespace {

struct OlderTable {
    std::size_t size;
    const char* version;
    void (*onlyEntry)();
};

void nothing() {}

const OlderTable kTable = {sizeof(OlderTable), "0.9.0", nothing};

}  // namespace

extern "C" __attribute__((visibility("default"))) const void* zelkPlatformFunctions() {
    return &kTable;
}
