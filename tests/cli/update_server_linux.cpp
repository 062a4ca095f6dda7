/*
 * Runs a loopback HTTPS server for tests and prepares what it serves. The constructor makes three
 * RSA key pairs and a localhost certificate with openssl, starts a Python child and waits for it
 * to write its port. port_ stays 0 when a step fails or the wait runs out, so ready() has to be
 * checked before address() is used. From then on the test works through files in www_: serve() and
 * answer() write there, and requests() reads the log.
 */
#include "tests/cli/update_server_linux.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "base/text.h"
#include "updates/crypto.h"
#include "updates/update_job.h"

namespace zelk::test {

namespace fs = std::filesystem;

namespace {

bool run(const std::vector<std::string>& args) {
    Child child(args);
    // wait gets 120,000 ms; any result other than 0 counts as a failure.
    return child.wait(120'000) == 0;
}

std::string hex(const std::string& bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    // The bytes must be unsigned: a negative char would shift to a negative index into kHex. 0xAF
    // becomes "af".
    for (unsigned char c : bytes) {
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
    return out;
}

}  // namespace

std::string sha256Hex(const std::string& bytes) {
    updates::Digest digest{};
    updates::sha256(bytes.data(), bytes.size(), digest);
    return updates::digestHex(digest);
}

UpdateServer::UpdateServer(int port) {
    www_ = file("www");
    fs::create_directories(www_);
    for (const auto& [name, bits] :
         {std::pair{"release", "3072"}, std::pair{"other", "3072"}, std::pair{"small", "2048"}}) {
        const std::string key = file(std::string(name) + ".pem");
        if (!run({"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt",
                  std::string("rsa_keygen_bits:") + bits, "-out", key}) ||
            !run({"openssl", "pkey", "-in", key, "-pubout", "-out",
                  file(std::string(name) + ".pub.pem")})) {
            return;
        }
    }
    // -nodes leaves the key without a passphrase, so nothing has to be typed when it is loaded.
    // The subjectAltName matches the host in address(), since TLS clients compare the name with
    // that field.
    if (!run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
              file("server.key"), "-out", certificate(), "-days", "2", "-subj", "/CN=localhost",
              "-addext", "subjectAltName=DNS:localhost"})) {
        return;
    }
    const std::string portFile = file("port");
    server_ = std::make_unique<Child>(std::vector<std::string>{
        "python3", std::string(ZELK_SOURCE_DIR) + "/tests/tools/update_server.py", "--folder", www_,
        "--port-file", portFile, "--cert", certificate(), "--key", file("server.key"), "--lifetime",
        "900", "--port", std::to_string(port)});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        const std::string text = readFile(fromUtf8(portFile));
        // Empty text means that the port is not known yet, so the loop polls again after 20 ms,
        // for at most 30 seconds.
        if (!text.empty()) {
            port_ = std::stoi(text);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

UpdateServer::~UpdateServer() = default;

std::string UpdateServer::address() const {
    return "https://localhost:" + std::to_string(port_);
}

std::string UpdateServer::file(const std::string& name) const {
    return toUtf8(folder_.path()) + "/" + name;
}

void UpdateServer::serve(const std::string& name, const std::string& bytes) {
    writeFile(fromUtf8(www_ + "/" + name), bytes);
}

void UpdateServer::answer(const std::string& name, const std::string& line) {
    writeFile(fromUtf8(www_ + "/" + name + ".answer"), line + "\n");
}

void UpdateServer::clear() {
    for (const auto& entry : fs::directory_iterator(www_)) {
        // The log stays, so requests() still returns what was asked before the clear.
        if (entry.path().filename() != "requests.log") {
            fs::remove(entry.path());
        }
    }
}

std::vector<std::string> UpdateServer::requests() const {
    std::vector<std::string> lines;
    std::string text = readFile(fromUtf8(www_ + "/requests.log"));
    // Only lines ended by a newline are returned: "a\nb\nc" gives "a" and "b".
    for (std::size_t end; (end = text.find('\n')) != std::string::npos; text.erase(0, end + 1)) {
        lines.push_back(text.substr(0, end));
    }
    return lines;
}

std::string UpdateServer::sign(const std::string& key, const std::string& bytes) const {
    const std::string in = file("to-sign");
    const std::string out = file("signature");
    writeFile(fromUtf8(in), bytes);
    // Both file names are fixed, so each call overwrites the previous input and signature. A
    // failed run gives an empty string.
    if (!run({"openssl", "dgst", "-sha256", "-sign", file(key + ".pem"), "-out", out, in})) {
        return {};
    }
    return hex(readFile(fromUtf8(out)));
}

std::string UpdateServer::manifest(const std::string& key, const std::string& version,
                                   const std::string& size, const std::string& digest) const {
    // The signed text includes the newline after the digest; the signature line that follows is
    // not covered by it.
    const std::string head = "ZELK-WINDOWS-X64-V1\n" + version + "\n" + size + "\n" + digest + "\n";
    return head + sign(key, head) + "\n";
}

}  // namespace zelk::test
