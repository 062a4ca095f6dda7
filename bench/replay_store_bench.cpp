// The replay store's sealing and opening against a bare OpenSSL EVP
// AES-256-GCM loop over the same payload sizes: 19 200 bytes (a tenth of a
// second of sound) and typical JPEG sizes of a 1280 × 720 picture.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "replay/replay_store.h"
#include "replay/sealer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes payload(std::size_t size) {
    Bytes bytes(size);
    std::uint32_t state = 12345;
    for (auto& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

void payloadSizes(benchmark::internal::Benchmark* bench) {
    for (int size : {19200, 65536, 262144}) {
        bench->Arg(size);
    }
}

// The baseline: one context keyed once, a fresh nonce per payload.
struct BareGcm {
    EVP_CIPHER_CTX* encrypt = EVP_CIPHER_CTX_new();
    EVP_CIPHER_CTX* decrypt = EVP_CIPHER_CTX_new();
    BareGcm() {
        unsigned char key[32] = {1, 2, 3};
        EVP_EncryptInit_ex(encrypt, EVP_aes_256_gcm(), nullptr, key, nullptr);
        EVP_DecryptInit_ex(decrypt, EVP_aes_256_gcm(), nullptr, key, nullptr);
    }
    ~BareGcm() {
        EVP_CIPHER_CTX_free(encrypt);
        EVP_CIPHER_CTX_free(decrypt);
    }
    void seal(const unsigned char* nonce, const Bytes& plain, Bytes& out, unsigned char* tag) {
        int length = 0;
        EVP_EncryptInit_ex(encrypt, nullptr, nullptr, nullptr, nonce);
        EVP_EncryptUpdate(encrypt, out.data(), &length, plain.data(),
                          static_cast<int>(plain.size()));
        EVP_EncryptFinal_ex(encrypt, out.data() + length, &length);
        EVP_CIPHER_CTX_ctrl(encrypt, EVP_CTRL_GCM_GET_TAG, 16, tag);
    }
    bool open(const unsigned char* nonce, Bytes& data, unsigned char* tag) {
        int length = 0;
        EVP_DecryptInit_ex(decrypt, nullptr, nullptr, nullptr, nonce);
        EVP_DecryptUpdate(decrypt, data.data(), &length, data.data(),
                          static_cast<int>(data.size()));
        EVP_CIPHER_CTX_ctrl(decrypt, EVP_CTRL_GCM_SET_TAG, 16, tag);
        return EVP_DecryptFinal_ex(decrypt, data.data() + length, &length) == 1;
    }
};

void BM_BareEvpSeal(benchmark::State& state) {
    BareGcm gcm;
    const Bytes plain = payload(static_cast<std::size_t>(state.range(0)));
    Bytes out(plain.size());
    unsigned char nonce[12] = {};
    unsigned char tag[16];
    std::uint64_t counter = 0;
    for (auto _ : state) {
        ++counter;
        std::memcpy(nonce, &counter, 8);
        gcm.seal(nonce, plain, out, tag);
        benchmark::DoNotOptimize(tag);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BareEvpSeal)->Apply(payloadSizes);

void BM_BareEvpOpen(benchmark::State& state) {
    BareGcm gcm;
    const Bytes plain = payload(static_cast<std::size_t>(state.range(0)));
    Bytes sealed(plain.size());
    unsigned char nonce[12] = {1};
    unsigned char tag[16];
    gcm.seal(nonce, plain, sealed, tag);
    Bytes data(plain.size());
    for (auto _ : state) {
        std::memcpy(data.data(), sealed.data(), sealed.size());
        if (!gcm.open(nonce, data, tag)) {
            state.SkipWithError("tag mismatch");
        }
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BareEvpOpen)->Apply(payloadSizes);

void BM_SealerSeal(benchmark::State& state) {
    auto sealer = zelk::makeSealer();
    const Bytes plain = payload(static_cast<std::size_t>(state.range(0)));
    Bytes out(plain.size());
    zelk::Tag tag;
    std::uint64_t counter = 0;
    for (auto _ : state) {
        sealer->seal(zelk::nonceFor(++counter), plain.data(), plain.size(), out.data(), tag);
        benchmark::DoNotOptimize(tag);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SealerSeal)->Apply(payloadSizes);

// The copy back into the buffer stands for the store's read; the bare loop
// pays the same copy.
void BM_SealerOpen(benchmark::State& state) {
    auto sealer = zelk::makeSealer();
    const Bytes plain = payload(static_cast<std::size_t>(state.range(0)));
    Bytes sealed(plain.size());
    zelk::Tag tag;
    const zelk::Nonce nonce = zelk::nonceFor(1);
    sealer->seal(nonce, plain.data(), plain.size(), sealed.data(), tag);
    Bytes data(plain.size());
    for (auto _ : state) {
        std::memcpy(data.data(), sealed.data(), sealed.size());
        if (!sealer->open(nonce, data.data(), data.size(), tag)) {
            state.SkipWithError("tag mismatch");
        }
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SealerOpen)->Apply(payloadSizes);

// A segment file that drops what it is given: the store's own work on a push
// without the write.
class NullSegment final : public zelk::SegmentFile {
public:
    bool writeAt(std::uint64_t, const void*, std::size_t) override { return true; }
    bool readAt(std::uint64_t, void*, std::size_t) override { return false; }
};

class NullSegments final : public zelk::SegmentFiles {
public:
    std::unique_ptr<zelk::SegmentFile> create() override { return std::make_unique<NullSegment>(); }
};

// Segment files kept in memory, for the open side without the disk.
class MemorySegment final : public zelk::SegmentFile {
public:
    bool writeAt(std::uint64_t offset, const void* data, std::size_t size) override {
        if (bytes_.size() < offset + size) {
            bytes_.resize(offset + size);
        }
        std::memcpy(bytes_.data() + offset, data, size);
        return true;
    }
    bool readAt(std::uint64_t offset, void* buffer, std::size_t size) override {
        std::memcpy(buffer, bytes_.data() + offset, size);
        return true;
    }

private:
    Bytes bytes_;
};

class MemorySegments final : public zelk::SegmentFiles {
public:
    std::unique_ptr<zelk::SegmentFile> create() override {
        return std::make_unique<MemorySegment>();
    }
};

void pushLoop(benchmark::State& state, zelk::SegmentFiles& files) {
    zelk::ReplayStore store(files);
    store.init();
    Bytes picture = payload(static_cast<std::size_t>(state.range(0)));
    std::uint8_t tick = 0;
    for (auto _ : state) {
        picture[0] = ++tick;
        store.push(picture.data(), picture.size(), nullptr, 0);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void openLoop(benchmark::State& state, zelk::SegmentFiles& files) {
    zelk::ReplayStore store(files);
    store.init();
    Bytes picture = payload(static_cast<std::size_t>(state.range(0)));
    // Six segments' worth: enough to leave the caches, without filling the
    // temporary folder.
    for (int n = 0; n < 60; ++n) {
        picture[0] = static_cast<std::uint8_t>(n);
        picture[1] = static_cast<std::uint8_t>(n >> 8);
        store.push(picture.data(), picture.size(), nullptr, 0);
    }
    Bytes buffer;
    std::size_t next = 0;
    for (auto _ : state) {
        store.open(store.entries()[next].video, buffer);
        next = (next + 1) % store.size();
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The store's push without the write, and its open from memory.
void BM_StorePushNoWrite(benchmark::State& state) {
    NullSegments files;
    pushLoop(state, files);
}
BENCHMARK(BM_StorePushNoWrite)->Apply(payloadSizes);

void BM_StoreOpenMemory(benchmark::State& state) {
    MemorySegments files;
    openLoop(state, files);
}
BENCHMARK(BM_StoreOpenMemory)->Apply(payloadSizes);

// The whole push: comparison with the last picture, sealing, the write into
// a segment file in the temporary folder, segment rotation and the 600-entry
// window. Every picture differs from the one before.
void BM_StorePush(benchmark::State& state) {
    pushLoop(state, zelk::platformSegmentFiles());
}
BENCHMARK(BM_StorePush)->Apply(payloadSizes);

// The save's read side: the entries opened oldest first, round and round.
void BM_StoreOpen(benchmark::State& state) {
    openLoop(state, zelk::platformSegmentFiles());
}
BENCHMARK(BM_StoreOpen)->Apply(payloadSizes);

}  // namespace
