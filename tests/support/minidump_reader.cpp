/*
 * Parses a minidump held in memory into the few facts the tests compare. readMinidump checks the
 * header, walks the stream directory and picks out the exception and module list streams; other
 * types only have their bounds checked. Reads go through Reader, which yields zero instead of
 * reading past the end. The first structural error stops the parse with a text in error and valid
 * still false.
 */
#include "tests/support/minidump_reader.h"

#include <cstring>

namespace zelk::test {

namespace {

constexpr std::uint32_t kSignature = 0x504D444D;  // "MDMP"
constexpr std::uint32_t kVersion = 0xA793;
constexpr std::uint32_t kModuleListStream = 4;
constexpr std::uint32_t kExceptionStream = 6;
constexpr std::size_t kModuleBytes = 108;

class Reader {
public:
    explicit Reader(const std::string& bytes) : bytes_(bytes) {}

    bool has(std::uint64_t at, std::uint64_t size) const {
        // Subtracting after the first check avoids the overflow that at + size could have with
        // large values from the file.
        return at <= bytes_.size() && size <= bytes_.size() - at;
    }
    template <typename T>
    T read(std::uint64_t at) const {
        T value{};
        if (has(at, sizeof(T))) {
            // Copying allows fields at unaligned offsets, which a pointer cast would not.
            std::memcpy(&value, bytes_.data() + at, sizeof(T));
        }
        return value;
    }

private:
    // Only a reference, so the string must outlive the Reader.
    const std::string& bytes_;
};

}  // namespace

const MinidumpModule* Minidump::moduleAt(std::uint64_t address) const {
    for (const MinidumpModule& module : modules) {
        // The end is exclusive: base 0x1000 with size 0x200 holds 0x11FF but not 0x1200.
        if (address >= module.base && address - module.base < module.size) {
            return &module;
        }
    }
    return nullptr;
}

Minidump readMinidump(const std::string& bytes) {
    Minidump dump;
    const Reader in(bytes);
    // Only the low 16 bits of the version field are fixed by the format; the high half varies with
    // the writer.
    if (!in.has(0, 32) || in.read<std::uint32_t>(0) != kSignature ||
        (in.read<std::uint32_t>(4) & 0xFFFF) != kVersion) {
        dump.error = "no minidump header";
        return dump;
    }
    dump.streams = in.read<std::uint32_t>(8);
    const std::uint32_t directory = in.read<std::uint32_t>(12);
    if (!in.has(directory, std::uint64_t{dump.streams} * 12)) {
        dump.error = "the stream directory lies outside the file";
        return dump;
    }
    for (std::uint32_t i = 0; i < dump.streams; ++i) {
        const std::uint64_t entry = directory + std::uint64_t{i} * 12;
        const std::uint32_t type = in.read<std::uint32_t>(entry);
        const std::uint32_t size = in.read<std::uint32_t>(entry + 4);
        const std::uint32_t rva = in.read<std::uint32_t>(entry + 8);
        if (!in.has(rva, size)) {
            dump.error = "a stream lies outside the file";
            return dump;
        }
        // Thread id and padding take 8 bytes, then comes the 152-byte exception record, with the
        // code at its start and the address 16 bytes in.
        if (type == kExceptionStream && size >= 8 + 152) {
            dump.hasException = true;
            dump.threadId = in.read<std::uint32_t>(rva);
            dump.exceptionCode = in.read<std::uint32_t>(rva + 8);
            dump.exceptionAddress = in.read<std::uint64_t>(rva + 8 + 16);
        } else if (type == kModuleListStream && size >= 4) {
            const std::uint32_t count = in.read<std::uint32_t>(rva);
            // The product is taken in 64 bits so a huge count cannot wrap. A stream of 220 bytes
            // has room for two modules: 4 + 2 * 108.
            if (std::uint64_t{count} * kModuleBytes > size - 4) {
                dump.error = "the module list is cut";
                return dump;
            }
            for (std::uint32_t m = 0; m < count; ++m) {
                const std::uint64_t at = rva + 4 + std::uint64_t{m} * kModuleBytes;
                MinidumpModule module;
                module.base = in.read<std::uint64_t>(at);
                module.size = in.read<std::uint32_t>(at + 8);
                const std::uint32_t name = in.read<std::uint32_t>(at + 20);
                const std::uint32_t length = in.read<std::uint32_t>(name);
                // A module whose name lies outside the file is still listed, with an empty name.
                if (in.has(name + 4, length)) {
                    // The length is in bytes and each UTF-16 unit takes two, so 6 gives three
                    // characters; an odd last byte is ignored.
                    for (std::uint32_t c = 0; c + 1 < length; c += 2) {
                        module.name.push_back(
                            static_cast<wchar_t>(in.read<std::uint16_t>(name + 4 + c)));
                    }
                }
                dump.modules.push_back(std::move(module));
            }
        }
    }
    // Reached even without an exception or module stream, so callers must check hasException and
    // modules themselves.
    dump.valid = true;
    return dump;
}

}  // namespace zelk::test
