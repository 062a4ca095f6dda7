#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace updates {

// Limits of one request, in milliseconds.
struct Timeouts {
    int resolve = 5'000;
    int connect = 6'000;
    int send = 8'000;
    int receive = 15'000;
    // The whole request, however slowly the server sends: this long, plus
    // the time the body takes at minimumBytesPerSecond (a manifest: about
    // 30 s; the largest executable: 30 s + 256 s).
    int total = 30'000;
    std::size_t minimumBytesPerSecond = 65'536;
};

// The limit of one whole request for a body of at most maximum bytes.
int totalLimitMilliseconds(const Timeouts& timeouts, std::size_t maximum);

struct ServerAddress {
    std::wstring host;
    int port = 443;
    // A PEM certificate to trust in addition to the system's, for this
    // process only; empty for none. Verification always stays on.
    std::wstring extraCertificate;
    Timeouts timeouts;
};

// One GET to the update server per call.
class Fetcher {
public:
    virtual ~Fetcher() = default;
    // The body of a 200 answer of at most maximum bytes. Raises
    // kMessageServerUnavailable for everything else: no connection, TLS,
    // any other status (redirects are not followed), a larger body.
    virtual std::string fetch(const std::string& path, std::size_t maximum) = 0;
};

// Whether ServerAddress::extraCertificate works on this platform (libcurl:
// yes; WinHTTP trusts only the system's certificate store).
bool extraCertificateSupported();

// HTTPS to the server (WinHTTP on Windows, libcurl on Linux).
std::unique_ptr<Fetcher> makeServerFetcher(const ServerAddress& server);

}  // namespace updates
