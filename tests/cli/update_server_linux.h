#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/cli/record_harness_linux.h"
#include "tests/support/temp_folder.h"

namespace zelk::test {

// Keys, a certificate and a loopback HTTPS server (tests/tools/update_server.py)
// for the update commands, all made at run time with openssl.
class UpdateServer {
public:
    // port 0: a free port.
    explicit UpdateServer(int port = 0);
    ~UpdateServer();

    bool ready() const { return port_ > 0; }
    int port() const { return port_; }
    // "https://localhost:PORT": the certificate names localhost.
    std::string address() const;

    std::string file(const std::string& name) const;  // a path in the workspace
    std::string releasePublicKey() const { return file("release.pub.pem"); }
    std::string smallPublicKey() const { return file("small.pub.pem"); }
    std::string certificate() const { return file("server.pem"); }

    // Serves bytes as NAME; answer() makes NAME answer "CODE [LOCATION]" or "stall".
    void serve(const std::string& name, const std::string& bytes);
    void answer(const std::string& name, const std::string& line);
    void clear();
    std::vector<std::string> requests() const;

    // The hex RSASSA-PKCS1-v1_5 SHA-256 signature of bytes by "release",
    // "other" or "small".
    std::string sign(const std::string& key, const std::string& bytes) const;
    // A manifest signed by key.
    std::string manifest(const std::string& key, const std::string& version,
                         const std::string& size, const std::string& digest) const;

private:
    TempFolder folder_;
    std::string www_;
    std::unique_ptr<Child> server_;
    int port_ = 0;
};

std::string sha256Hex(const std::string& bytes);

}  // namespace zelk::test
