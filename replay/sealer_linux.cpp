/*
 * Encrypts and decrypts replay payloads with AES-256-GCM through OpenSSL's EVP interface. A
 * factory obtains or receives the raw key, sealerFromKey builds a sealer from it, and a set-up
 * that failed ends in a raised message instead of a half-made object. After that each payload is
 * one pass: set the nonce, run the bytes through, finish, then read or check the tag. The sealer's
 * two contexts are changed by these passes, so calls in the same direction must not overlap.
 */
#include <errno.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/random.h>

#include <climits>
#include <memory>

#include "base/failure.h"
#include "base/openssl_owners_linux.h"
#include "replay/sealer.h"
#include "replay/sealer_linux.h"

namespace zelk {

namespace {

// EVP lengths are int: larger payloads go through in several updates, which
// GCM allows within one operation.
constexpr std::size_t kMaxUpdate = std::size_t{1} << 30;

// One context per direction, each keyed once: a payload then costs only the
// nonce set-up, not a new key schedule.
class OpenSslSealer final : public Sealer {
public:
    explicit OpenSslSealer(const std::uint8_t* key) {
        encrypt_.reset(EVP_CIPHER_CTX_new());
        decrypt_.reset(EVP_CIPHER_CTX_new());
        // The order in each direction is cipher, then nonce length, then key, since the length
        // setting needs a chosen cipher. The first step that fails skips the rest, and ready()
        // reports it because a constructor has no return value.
        if (!encrypt_ || !decrypt_ ||
            EVP_EncryptInit_ex(encrypt_.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
            EVP_CIPHER_CTX_ctrl(encrypt_.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) !=
                1 ||
            EVP_EncryptInit_ex(encrypt_.get(), nullptr, nullptr, key, nullptr) != 1 ||
            EVP_DecryptInit_ex(decrypt_.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
            EVP_CIPHER_CTX_ctrl(decrypt_.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) !=
                1 ||
            EVP_DecryptInit_ex(decrypt_.get(), nullptr, nullptr, key, nullptr) != 1) {
            ok_ = false;
        }
    }

    bool ready() const { return ok_; }

    bool seal(const Nonce& nonce, const std::uint8_t* plain, std::size_t size, std::uint8_t* sealed,
              Tag& tag) override {
        EVP_CIPHER_CTX* context = encrypt_.get();
        // The null cipher and key keep what the constructor set. Only the nonce is new, which also
        // restarts the GCM state, so a pass that stopped halfway does not affect this one.
        if (EVP_EncryptInit_ex(context, nullptr, nullptr, nullptr, nonce.data()) != 1) {
            return false;
        }
        std::size_t done = 0;
        while (done < size) {
            // A payload of 2^30 + 5 bytes takes two rounds, of 2^30 and 5 bytes. Size 0 takes none
            // and still gets a tag.
            const std::size_t chunk = size - done < kMaxUpdate ? size - done : kMaxUpdate;
            int out = 0;
            if (EVP_EncryptUpdate(context, sealed + done, &out, plain + done,
                                  static_cast<int>(chunk)) != 1 ||
                static_cast<std::size_t>(out) != chunk) {
                return false;
            }
            done += chunk;
        }
        int last = 0;
        // GCM has no padding, so the final call adds no bytes, but it completes the tag, which can
        // be read only afterwards.
        if (EVP_EncryptFinal_ex(context, sealed + done, &last) != 1 || last != 0) {
            return false;
        }
        return EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, kTagBytes, tag.data()) == 1;
    }

    bool open(const Nonce& nonce, std::uint8_t* data, std::size_t size, const Tag& tag) override {
        EVP_CIPHER_CTX* context = decrypt_.get();
        if (EVP_DecryptInit_ex(context, nullptr, nullptr, nullptr, nonce.data()) != 1) {
            return false;
        }
        std::size_t done = 0;
        while (done < size) {
            const std::size_t chunk = size - done < kMaxUpdate ? size - done : kMaxUpdate;
            int out = 0;
            // Input and output are the same address, so plaintext replaces ciphertext before the
            // tag is checked. After a false result the buffer may hold unverified bytes, which is
            // why ReplayStore::open empties it.
            if (EVP_DecryptUpdate(context, data + done, &out, data + done,
                                  static_cast<int>(chunk)) != 1 ||
                static_cast<std::size_t>(out) != chunk) {
                return false;
            }
            done += chunk;
        }
        // The expected tag must be set before the final call, which compares it
        // in constant time.
        Tag expected = tag;
        if (EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, kTagBytes, expected.data()) != 1) {
            return false;
        }
        int last = 0;
        return EVP_DecryptFinal_ex(context, data + done, &last) == 1 && last == 0;
    }

private:
    UniqueCipherContext encrypt_;
    UniqueCipherContext decrypt_;
    bool ok_ = true;
};

bool randomBytes(std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // goes on until the whole buffer is filled.
        ssize_t got = ::getrandom(bytes, size, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// Returns null instead of raising, so that both factories decide themselves when to raise the
// message.
std::unique_ptr<Sealer> sealerFromKey(const std::uint8_t* key) {
    auto sealer = std::make_unique<OpenSslSealer>(key);
    if (!sealer->ready()) {
        return nullptr;
    }
    return sealer;
}

// Wipes the raw key bytes on every way out, an exception included: the
// contexts keep their own key schedule, no other copy may stay in memory.
struct KeyBytes {
    std::uint8_t bytes[kKeyBytes];
    ~KeyBytes() { OPENSSL_cleanse(bytes, sizeof(bytes)); }
};

}  // namespace

std::unique_ptr<Sealer> makeOpenSslSealer() {
    std::unique_ptr<Sealer> sealer;
    {
        // The inner block ends the life of the raw key, and so wipes it, before the check below
        // can raise.
        KeyBytes key;
        if (randomBytes(key.bytes, sizeof(key.bytes))) {
            sealer = sealerFromKey(key.bytes);
        }
    }
    if (!sealer) {
        fail(kMessageEncryptionUnavailable);
    }
    return sealer;
}

std::unique_ptr<Sealer> makeOpenSslSealerForKey(const std::array<std::uint8_t, kKeyBytes>& key) {
    // The caller owns this key array, and it is not wiped here.
    std::unique_ptr<Sealer> sealer = sealerFromKey(key.data());
    if (!sealer) {
        fail(kMessageEncryptionUnavailable);
    }
    return sealer;
}

}  // namespace zelk
