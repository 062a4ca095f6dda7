#include <windows.h>

#include <winhttp.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "base/unique_handle_win32.h"
#include "updates/fetcher.h"
#include "updates/messages.h"

namespace updates {

namespace {

// The most bytes asked for in one read; the body itself may be larger.
constexpr DWORD kReadPiece = 32'768;

struct CloseInternetHandle {
    void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using InternetHandle = zelk::UniqueWin32<HINTERNET, CloseInternetHandle>;

// Being noreturn, it lets the code after each failed check rely on the checked value.
[[noreturn]] void unavailable() {
    zelk::fail(kMessageServerUnavailable);
}

class WinHttpFetcher final : public Fetcher {
public:
    explicit WinHttpFetcher(const ServerAddress& server) : server_(server) {
        // WinHTTP trusts what the system's certificate store trusts; a
        // certificate for one run cannot be added to it from here.
        if (!server.extraCertificate.empty()) {
            unavailable();
        }
    }

    std::string fetch(const std::string& path, std::size_t maximum) override {
        const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(totalLimitMilliseconds(
                                                          server_.timeouts, maximum));
        // Declared in the order of opening: they close in reverse.
        InternetHandle session(WinHttpOpen(L"Zelk Windows Update/1",
                                           WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                           WINHTTP_NO_PROXY_BYPASS, 0));
        const Timeouts& t = server_.timeouts;
        if (!session ||
            !WinHttpSetTimeouts(session.get(), t.resolve, t.connect, t.send, t.receive)) {
            unavailable();
        }
        InternetHandle connection(WinHttpConnect(session.get(), server_.host.c_str(),
                                                 static_cast<INTERNET_PORT>(server_.port), 0));
        if (!connection) {
            unavailable();
        }
        const std::wstring widePath(path.begin(), path.end());
        InternetHandle request(WinHttpOpenRequest(
            connection.get(), L"GET", widePath.c_str(), nullptr, WINHTTP_NO_REFERER,
            WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE | WINHTTP_FLAG_REFRESH));
        if (!request) {
            unavailable();
        }
        // No cookies, no redirects, no automatic authentication.
        DWORD disabled =
            WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_AUTHENTICATION;
        // The wait for the answer's headers has its own limit (90 s by
        // default, none in Wine): it gets the receive limit too.
        DWORD headersTimeout = static_cast<DWORD>(t.receive);
        DWORD status = 0;
        DWORD statusSize = sizeof(status);
        if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &disabled,
                              sizeof(disabled)) ||
            !WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT,
                              &headersTimeout, sizeof(headersTimeout)) ||
            !WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                                WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
            !WinHttpReceiveResponse(request.get(), nullptr) ||
            !WinHttpQueryHeaders(
                request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize, WINHTTP_NO_HEADER_INDEX) ||
            status != 200) {
            unavailable();
        }
        std::string body;
        std::vector<char> piece(kReadPiece);
        while (true) {
            // Each wait for data is bounded by what is left of the total
            // limit, and the limit is checked between the pieces: a server
            // that trickles a byte at a time cannot hold the job.
            const ULONGLONG now = GetTickCount64();
            if (now >= deadline) {
                unavailable();
            }
            DWORD left = static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, t.receive));
            DWORD available = 0;
            if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_TIMEOUT, &left,
                                  sizeof(left)) ||
                !WinHttpQueryDataAvailable(request.get(), &available)) {
                unavailable();
            }
            DWORD got = 0;
            const DWORD wanted = available == 0 ? 1 : std::min<DWORD>(available, kReadPiece);
            if (!WinHttpReadData(request.get(), piece.data(), wanted, &got)) {
                unavailable();
            }
            if (got == 0) {
                break;
            }
            if (got > maximum - body.size()) {
                unavailable();
            }
            body.append(piece.data(), got);
        }
        return body;
    }

private:
    // A copy, so the caller's address need not outlive the fetcher.
    ServerAddress server_;
};

}  // namespace

// Matches the constructor above, which refuses a non-empty extraCertificate.
bool extraCertificateSupported() {
    return false;
}

std::unique_ptr<Fetcher> makeServerFetcher(const ServerAddress& server) {
    return std::make_unique<WinHttpFetcher>(server);
}

}  // namespace updates
