/*
 * Fetches one path over HTTPS with a fresh curl handle per call, and reports failures with the one
 * server-unavailable message. The constructor loads an optional PEM file into the fetcher, and
 * addCertificate reads it from there while curl sets up TLS. During the transfer collect gathers
 * the answer in a Body on fetch's stack, which is handed out only after a complete transfer with
 * status 200.
 */
#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <memory>
#include <string>

#include "base/failure.h"
#include "base/openssl_owners_linux.h"
#include "base/text.h"
#include "updates/fetcher.h"
#include "updates/fetcher_curl_linux.h"
#include "updates/messages.h"
#include "updates/small_file.h"

namespace updates {

namespace {

struct CurlFree {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Global initialisation has to come before the first easy handle. The static runs it once, even
// with several threads, and keeps the result: if it failed, later fetches fail too.
void curlOnce() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!ready) {
        zelk::fail(kMessageServerUnavailable);
    }
}

// Shared by fetch and collect through CURLOPT_WRITEDATA. The size of bytes never exceeds maximum.
struct Body {
    std::string bytes;
    std::size_t maximum = 0;
    bool tooLarge = false;
};

// The cap holds while reading: a body larger than allowed stops the transfer
// as soon as it shows, never after the whole answer has been taken in.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    const std::size_t bytes = size * count;
    // Subtracting cannot wrap, because the bytes held never exceed maximum, while adding the two
    // sizes could. With a maximum of 100 and 90 held, 10 more are taken and 11 are refused.
    if (bytes > body->maximum - body->bytes.size()) {
        body->tooLarge = true;
        // Returning fewer bytes than were offered makes curl abort with a write error.
        return 0;
    }
    body->bytes.append(data, bytes);
    return bytes;
}

// Adds the extra certificate to the trust store of this connection only; the
// system's certificates stay trusted and verification stays on.
CURLcode addCertificate(CURL*, void* sslContext, void* user) {
    const auto* pem = static_cast<const std::string*>(user);
    // The BIO reads the string in place without copying it, so the PEM text must outlive it.
    zelk::UniqueBio bio(BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size())));
    if (!bio) {
        return CURLE_SSL_CERTPROBLEM;
    }
    // Borrowed from the SSL context, so it must not be freed here.
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    int added = 0;
    while (true) {
        // One PEM text may hold several certificates; the loop ends when no further one can be
        // read. The store takes its own reference, so cert can be released on each turn.
        zelk::UniqueX509 cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
        if (!cert) {
            break;
        }
        if (X509_STORE_add_cert(store, cert.get()) == 1) {
            ++added;
        }
    }
    // With no certificate added, the error code makes curl give up the connection.
    return added > 0 ? CURLE_OK : CURLE_SSL_CERTPROBLEM;
}

class CurlFetcher final : public Fetcher {
public:
    explicit CurlFetcher(const ServerAddress& server) : server_(server) {
        if (!server.extraCertificate.empty() &&
            !readSmallFile(server.extraCertificate, 1 << 20, pem_)) {
            zelk::fail(kMessageServerUnavailable);
        }
    }

    std::string fetch(const std::string& path, std::size_t maximum) override {
        curlOnce();
        std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
        if (!curl) {
            zelk::fail(kMessageServerUnavailable);
        }
        // The path is appended as it stands, so it must begin with a slash.
        const std::string url =
            "https://" + zelk::toUtf8(server_.host) + ":" + std::to_string(server_.port) + path;
        // curl keeps a pointer to this list, not a copy, so it must live until the transfer ends.
        std::unique_ptr<curl_slist, ListFree> headers(
            curl_slist_append(nullptr, "Cache-Control: no-cache"));
        Body body;
        body.maximum = maximum;
        CURL* c = curl.get();
        const Timeouts& t = server_.timeouts;
        // One refused option stops the request, so it never runs with a restriction or limit
        // missing. With the default timeouts, connecting may take 11,000 ms and a stall 15 s. The
        // stall limit is rounded up to whole seconds: 15,001 ms would give 16.
        bool set =
            curl_easy_setopt(c, CURLOPT_URL, url.c_str()) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_USERAGENT, "Zelk Windows Update/1") == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_HTTPAUTH, CURLAUTH_NONE) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
            // Name resolution and connection share curl's one connect limit.
            curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                             static_cast<long>(t.resolve + t.connect)) == CURLE_OK &&
            // A stall longer than the send or receive limit ends the transfer.
            curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME,
                             static_cast<long>((std::max(t.send, t.receive) + 999) / 1000)) ==
                CURLE_OK &&
            // A server that sends, but too slowly, ends at the total limit.
            curl_easy_setopt(c, CURLOPT_TIMEOUT_MS,
                             static_cast<long>(totalLimitMilliseconds(t, maximum))) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_WRITEDATA, &body) == CURLE_OK;
        // If this libcurl refuses the callback, the fetch fails instead of connecting without the
        // extra certificate.
        if (set && !pem_.empty()) {
            set = curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, addCertificate) == CURLE_OK &&
                  curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &pem_) == CURLE_OK;
        }
        if (!set || curl_easy_perform(c) != CURLE_OK || body.tooLarge) {
            zelk::fail(kMessageServerUnavailable);
        }
        // Redirects are not followed, so a 301 arrives here as a status of its own and fails like
        // a 404.
        long status = 0;
        if (curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200) {
            zelk::fail(kMessageServerUnavailable);
        }
        return std::move(body.bytes);
    }

private:
    ServerAddress server_;
    // Empty when no extra certificate was given. curl gets a pointer to this string, so it must
    // not change during a fetch.
    std::string pem_;
};

}  // namespace

std::unique_ptr<Fetcher> makeCurlFetcher(const ServerAddress& server) {
    return std::make_unique<CurlFetcher>(server);
}

}  // namespace updates
