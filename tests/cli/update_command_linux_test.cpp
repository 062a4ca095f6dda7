/*
 * Drives "zelk-cli update check" and "update install" as child processes against a loopback HTTPS
 * server and compares exit codes, output and the files left behind. The tables and timing checks
 * take a Runner, so the same cases go through the native program and through the Windows build
 * under Wine; the runners and path arguments absorb what differs in certificate trust, path form
 * and line ends. The tests of a suite share one server, so its answers are cleared and set afresh
 * before use. Code 0 comes with a result on standard output, 1 with a message on standard error,
 * and 2 with arguments the program rejects.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <algorithm>
#include <cctype>
#include <functional>

#include "base/text.h"
#include "tests/cli/record_harness_linux.h"
#include "tests/cli/update_server_linux.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

namespace fs = std::filesystem;

// These texts are compared whole, so a change of wording in the program must be repeated here.
// Which one appears also tells where an update was stopped: fetching, signature and format,
// content, or replacing the file.
const std::string kServerMessage =
    "Сервер обновлений недоступен. Проверьте подключение и повторите позже.";
const std::string kSignatureMessage =
    "Не удалось подтвердить подпись обновления. Файл не установлен.";
// The tables assume that the program under test is version 1.22.0: the "equal" row, the "one
// newer" row 1.22.1 and the ".v1.22.0.old" names all depend on it.
const std::string kUpToDate = "Установлена последняя версия «Зелка» 1.22.0.";
const std::string kMismatch =
    "Содержимое обновления не совпадает с подписанными данными. Файл не установлен.";
const std::string kCannotReplace =
    "Не удалось заменить файл. Проверьте доступ к папке программы и свободное место. Старую "
    "версию можно использовать дальше.";

// Gives bytes that begin like a Windows executable, with one byte that depends on the size. For
// 5000 that is index 1666 with the value 136 (5000 modulo 256). The size must be at least 2, or
// size - 2 wraps around.
std::string executable(std::size_t size, char fill) {
    std::string bytes = "MZ" + std::string(size - 2, fill);
    bytes[size / 3] = static_cast<char>(size);
    return bytes;
}

// The code stays -1 until a child has been waited for.
struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs "zelk-cli update ..." natively or under Wine.
using Runner = std::function<Outcome(const std::vector<std::string>& args)>;

// One answer of the server to "update check" and what the program must make of it. With code 2 the
// output field is not compared; the error text only has to name the key size, 3072.
struct CheckCase {
    std::string name;
    std::function<void(test::UpdateServer&)> prepare;
    int code;
    std::string output;  // the whole standard output (code 0) or error (code 1)
    bool usesSmallKey = false;
};

// Builds the rows without touching a server: each row holds a function that runCheckTable calls
// later, when the server is cleared for it. Signing needs the server's keys, so the manifests are
// made at that point as well.
std::vector<CheckCase> checkCases() {
    const std::string exe = executable(5000, 'n');
    const std::string digest = test::sha256Hex(exe);
    const std::string newer = "ZELK-WINDOWS-X64-V1\n1.23.0\n5000\n" + digest + "\n";
    // Takes a maker of the manifest text instead of the text itself, because the text can be
    // signed only once a server is passed in.
    auto serveManifest = [](std::function<std::string(test::UpdateServer&)> make) {
        return [make](test::UpdateServer& server) { server.serve("latest.txt", make(server)); };
    };
    // The inner lambda copies the digest and the arguments, since it runs after checkCases() has
    // returned and its locals are gone.
    auto signedAs = [&](std::string version, std::string size, std::string key = "release") {
        return serveManifest([=](test::UpdateServer& server) {
            return server.manifest(key, version, size, digest);
        });
    };
    // A good signature is not enough: versions 1000.0.0 and 01.23.0 and sizes 0 and 16777217 (one
    // above 2^24) are signed with the release key and still refused. No executable is served for
    // any row, as a check needs just the manifest.
    return {
        {"newer", signedAs("1.23.0", "5000"), 0, "1.23.0\n"},
        {"one newer", signedAs("1.22.1", "5000"), 0, "1.22.1\n"},
        {"equal", signedAs("1.22.0", "5000"), 0, kUpToDate + "\n"},
        {"older", signedAs("1.21.0", "5000"), 0, kUpToDate + "\n"},
        {"1000.0.0", signedAs("1000.0.0", "5000"), 1, kSignatureMessage + "\n"},
        {"leading zero", signedAs("01.23.0", "5000"), 1, kSignatureMessage + "\n"},
        {"size 0", signedAs("1.23.0", "0"), 1, kSignatureMessage + "\n"},
        {"size 16777217", signedAs("1.23.0", "16777217"), 1, kSignatureMessage + "\n"},
        {"signed by another key", signedAs("1.23.0", "5000", "other"), 1, kSignatureMessage + "\n"},
        {"2048-bit signature", signedAs("1.23.0", "5000", "small"), 1, kSignatureMessage + "\n"},
        {"CR LF", serveManifest([=](test::UpdateServer& server) {
             // The signature is made over the CR LF bytes themselves, so it matches and the line
             // ends are what must be refused.
             std::string head = "ZELK-WINDOWS-X64-V1\r\n1.23.0\r\n5000\r\n" + digest + "\r\n";
             return head + server.sign("release", head) + "\r\n";
         }),
         1, kSignatureMessage + "\n"},
        {"upper-case digest", serveManifest([=](test::UpdateServer& server) {
             std::string upper = digest;
             for (char& c : upper) {
                 c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             }
             // Signed with the upper-case digest in place, so the refusal is due to the letter
             // case and not to a signature mismatch.
             const std::string head = "ZELK-WINDOWS-X64-V1\n1.23.0\n5000\n" + upper + "\n";
             return head + server.sign("release", head) + "\n";
         }),
         1, kSignatureMessage + "\n"},
        {"digest of 63", serveManifest([=](test::UpdateServer& server) {
             // One hex digit is dropped from the front before signing; the row after it adds a
             // digit at the end, so the length is tested on both sides of 64.
             const std::string head =
                 "ZELK-WINDOWS-X64-V1\n1.23.0\n5000\n" + digest.substr(1) + "\n";
             return head + server.sign("release", head) + "\n";
         }),
         1, kSignatureMessage + "\n"},
        {"digest of 65", serveManifest([=](test::UpdateServer& server) {
             const std::string head = "ZELK-WINDOWS-X64-V1\n1.23.0\n5000\n" + digest + "0\n";
             return head + server.sign("release", head) + "\n";
         }),
         1, kSignatureMessage + "\n"},
        {"trailing data", serveManifest([=](test::UpdateServer& server) {
             // The signed part and its signature are intact; the single "x" after the last line
             // must be enough to refuse the manifest.
             return newer + server.sign("release", newer) + "\nx";
         }),
         1, kSignatureMessage + "\n"},
        {"signature over other bytes", serveManifest([=](test::UpdateServer& server) {
             // The signature covers one extra space that is not served, so the format is right and
             // just the verification can fail.
             return newer + server.sign("release", newer + " ") + "\n";
         }),
         1, kSignatureMessage + "\n"},
        {"2048 bytes", serveManifest([=](test::UpdateServer& server) {
             // Padding with line feeds brings the answer to exactly 2048 bytes. It is still read
             // in full and then refused for the trailing data, hence the signature message.
             const std::string body = newer + server.sign("release", newer) + "\n";
             return body + std::string(2048 - body.size(), '\n');
         }),
         1, kSignatureMessage + "\n"},
        {"2049 bytes", serveManifest([=](test::UpdateServer& server) {
             // One byte more than the row before turns the outcome into the server message: the
             // answer is too long to be accepted as a manifest at all.
             const std::string body = newer + server.sign("release", newer) + "\n";
             return body + std::string(2049 - body.size(), '\n');
         }),
         1, kServerMessage + "\n"},
        {"redirect",
         [=](test::UpdateServer& server) {
             // The target holds a valid manifest for 1.23.0, so a program that followed the
             // redirect would end with 0 and give itself away.
             server.serve("moved.txt", server.manifest("release", "1.23.0", "5000", digest));
             server.answer("latest.txt", "302 " + server.address() + "/moved.txt");
         },
         1, kServerMessage + "\n"},
        {"301",
         [=](test::UpdateServer& server) {
             server.answer("latest.txt", "301 " + server.address() + "/moved.txt");
         },
         1, kServerMessage + "\n"},
        {"404", [](test::UpdateServer&) {}, 1, kServerMessage + "\n"},
        {"500", [](test::UpdateServer& server) { server.answer("latest.txt", "500"); }, 1,
         kServerMessage + "\n"},
        {"key of the wrong size", signedAs("1.23.0", "5000", "small"), 2, "", true},
    };
}

// Runs every row through the given runner. The keys are passed as paths in the form that runner's
// program understands, which is why they do not come from the server here.
void runCheckTable(test::UpdateServer& server, const Runner& run, const std::string& key,
                   const std::string& smallKey) {
    for (const CheckCase& c : checkCases()) {
        // The clearing has to come before prepare: the 404 row prepares nothing and relies on the
        // previous row's latest.txt being gone.
        server.clear();
        c.prepare(server);
        const Outcome outcome =
            run({"check", "--server", server.address(), "--key", c.usesSmallKey ? smallKey : key});
        EXPECT_EQ(outcome.code, c.code) << c.name << ": " << outcome.out << outcome.err;
        if (c.code == 0) {
            // Both streams are compared, so a result may not be accompanied by a stray warning,
            // nor an error by a partial result.
            EXPECT_EQ(outcome.out, c.output) << c.name;
            EXPECT_EQ(outcome.err, "") << c.name;
        } else if (c.code == 1) {
            EXPECT_EQ(outcome.err, c.output) << c.name;
            EXPECT_EQ(outcome.out, "") << c.name;
        } else {
            EXPECT_NE(outcome.err.find("3072"), std::string::npos) << c.name << outcome.err;
        }
    }
}

// A server that takes the request and never answers: the receive limit
// (15 s) ends the check, well before the test's own limit.
void runStall(test::UpdateServer& server, const Runner& run, const std::string& key) {
    server.clear();
    server.answer("latest.txt", "stall");
    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome = run({"check", "--server", server.address(), "--key", key});
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
            .count();
    EXPECT_EQ(outcome.code, 1) << outcome.out << outcome.err;
    EXPECT_EQ(outcome.err, kServerMessage + "\n");
    // The lower bound shows that the program really waited instead of failing at once, for example
    // on the connection; the upper one leaves room for a slow start under Wine.
    EXPECT_GE(seconds, 10);
    EXPECT_LE(seconds, 60);
}

// A server that sends, but two bytes a second: the manifest request ends at
// its total limit (30 s) with the server message, not when the server is done
// (the 867-byte manifest would take over 7 minutes).
void runTrickle(test::UpdateServer& server, const Runner& run, const std::string& key) {
    server.clear();
    const std::string exe = executable(5000, 't');
    // The slow answer is a correct, signed manifest under another name, so nothing but the time it
    // takes can make the check fail.
    server.serve("slow.txt", server.manifest("release", "1.23.0", "5000", test::sha256Hex(exe)));
    server.answer("latest.txt", "trickle slow.txt");
    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome = run({"check", "--server", server.address(), "--key", key});
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
            .count();
    EXPECT_EQ(outcome.code, 1) << outcome.out << outcome.err;
    EXPECT_EQ(outcome.err, kServerMessage + "\n");
    // Data keeps arriving, so the 15 s receive limit does not end this request. At least 25 s
    // shows that the total limit did.
    EXPECT_GE(seconds, 25);
    EXPECT_LE(seconds, 60);
}

// One install attempt. The manifest describes the good executable in all rows; what varies is the
// file served and whether the name for the old copy is already taken.
struct InstallCase {
    std::string name;
    std::string served;  // the executable on the server
    std::string manifestSize;
    bool oldCopyExists;
    int code;
    std::string output;
};

// Installs into a fresh folder per row and then looks at the folder itself. The target is handled
// here by its Linux path and handed to the program through nativePathOf, which converts it for
// Wine.
void runInstallTable(test::UpdateServer& server, const Runner& run, const std::string& key,
                     const std::function<std::string(const std::string&)>& nativePathOf) {
    const std::string good = executable(200'001, 'n');
    const std::string old = executable(150'000, 'o');
    // A short file and an altered one of the right length fail against the signed size and digest.
    // A file of 200002 bytes, one more than signed, counts as a server failure instead.
    const std::vector<InstallCase> cases = {
        {"good", good, "200001", false, 0, "1.23.0\n"},
        {"one byte short", good.substr(0, good.size() - 1), "200001", false, 1, kMismatch + "\n"},
        {"one byte long", good + "x", "200001", false, 1, kServerMessage + "\n"},
        {"altered", executable(200'001, 'x'), "200001", false, 1, kMismatch + "\n"},
        {"old copy of that name exists", good, "200001", true, 1, kCannotReplace + "\n"},
    };
    for (const InstallCase& c : cases) {
        test::TempFolder folder;
        const std::string target = toUtf8(folder.path()) + "/Zelk.exe";
        test::writeFile(fromUtf8(target), old);
        if (c.oldCopyExists) {
            test::writeFile(fromUtf8(target + ".v1.22.0.old"), "earlier");
        }
        server.clear();
        // The digest is that of the good file even when c.served is another one; that difference
        // is what the failing rows test.
        server.serve("latest.txt",
                     server.manifest("release", "1.23.0", c.manifestSize, test::sha256Hex(good)));
        server.serve("Zelk-1.23.0.exe", c.served);
        const Outcome outcome = run({"install", "--server", server.address(), "--key", key,
                                     "--target", nativePathOf(target)});
        EXPECT_EQ(outcome.code, c.code) << c.name << ": " << outcome.out << outcome.err;
        // Success is reported on standard output and failure on standard error, so the stream to
        // compare follows from the expected code.
        EXPECT_EQ(c.code == 0 ? outcome.out : outcome.err, c.output) << c.name;
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(toUtf8(folder.path()))) {
            const std::string name = entry.path().filename().string();
            // Wine keeps the zone stream as a file of its own.
            if (name.find(":Zone.Identifier") != std::string::npos) {
                EXPECT_EQ(test::readFile(fromUtf8(entry.path().string())),
                          "[ZoneTransfer]\r\nZoneId=3\r\n");
                continue;
            }
            // Zone files are left out of the list, so the same names and counts are expected
            // natively and under Wine.
            names.push_back(name);
        }
        // Directory iteration has no guaranteed order, and the list is compared as a whole below.
        std::sort(names.begin(), names.end());
        if (c.code == 0) {
            EXPECT_EQ(test::sha256Hex(test::readFile(fromUtf8(target))), test::sha256Hex(good));
            EXPECT_EQ(test::sha256Hex(test::readFile(fromUtf8(target + ".v1.22.0.old"))),
                      test::sha256Hex(old));
            EXPECT_EQ(names, (std::vector<std::string>{"Zelk.exe", "Zelk.exe.v1.22.0.old"}));
        } else {
            // After a failure the target must still be the old program, and no part of the
            // download may remain: one file, or two when the earlier old copy was there from the
            // start.
            EXPECT_EQ(test::sha256Hex(test::readFile(fromUtf8(target))), test::sha256Hex(old))
                << c.name;
            EXPECT_EQ(names.size(), c.oldCopyExists ? 2u : 1u) << c.name;
        }
    }
    const std::vector<std::string> requests = server.requests();
    ASSERT_FALSE(requests.empty());
    // The last request belongs to the last row, where the old copy's name is taken. So the program
    // downloads the file first and fails at the replacement.
    EXPECT_EQ(requests.back(), "/Zelk-1.23.0.exe");
    EXPECT_EQ(requests.front().rfind("/latest.txt?check=", 0), 0u) << requests.front();
}

// Waits first, so that the output is taken after the child had its time to finish.
Outcome outcomeOf(test::Child& child, int timeoutMs) {
    Outcome outcome;
    outcome.code = child.wait(timeoutMs);
    outcome.out = child.out();
    outcome.err = child.err();
    return outcome;
}

// Owns the server the tests talk to and runs the native program against it. UpdateUnderWine
// derives from it and replaces the runner.
class UpdateCommand : public ::testing::Test {
protected:
    // Runs once per suite, not per test, so keys and server are set up once. The derived suite
    // inherits it and gets a server of its own through the same pointer, which the teardown resets
    // to null.
    static void SetUpTestSuite() { server = new test::UpdateServer; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        if (!server->ready()) {
            GTEST_SKIP() << "openssl or python3 could not set up the loopback server";
        }
    }

    // Static, so it can be passed as a Runner without a fixture object. It appends --ca to each
    // command, which is how the native program comes to trust the test's certificate; tests that
    // need a run without it start the child themselves.
    static Outcome native(const std::vector<std::string>& args) {
        std::vector<std::string> command = {toUtf8(test::builtProgram(L"zelk-cli")), "update"};
        command.insert(command.end(), args.begin(), args.end());
        command.push_back("--ca");
        command.push_back(server->certificate());
        test::Child child(command);
        return outcomeOf(child, 120'000);
    }

    static test::UpdateServer* server;
};

test::UpdateServer* UpdateCommand::server = nullptr;

TEST_F(UpdateCommand, CheckTable) {
    runCheckTable(*server, native, server->releasePublicKey(), server->smallPublicKey());
    const std::vector<std::string> requests = server->requests();
    ASSERT_FALSE(requests.empty());
    // The manifest is requested with a "check=" query; its value is left open here.
    EXPECT_EQ(requests.back().rfind("/latest.txt?check=", 0), 0u) << requests.back();
}

TEST_F(UpdateCommand, StalledServer) {
    runStall(*server, native, server->releasePublicKey());
}

TEST_F(UpdateCommand, TricklingServer) {
    runTrickle(*server, native, server->releasePublicKey());
}

TEST_F(UpdateCommand, InstallTable) {
    runInstallTable(*server, native, server->releasePublicKey(),
                    [](const std::string& path) { return path; });
}

TEST_F(UpdateCommand, VerificationStaysOnAndOnlyHttpsIsSpoken) {
    server->clear();
    // The digest of 64 "a" matches no file, which is enough because this test checks and does not
    // install.
    server->serve("latest.txt",
                  server->manifest("release", "1.23.0", "5000", std::string(64, 'a')));
    // Without the test's certificate the server is not trusted.
    test::Child untrusted({toUtf8(test::builtProgram(L"zelk-cli")), "update", "check", "--server",
                           server->address(), "--key", server->releasePublicKey()});
    Outcome outcome = outcomeOf(untrusted, 120'000);
    EXPECT_EQ(outcome.code, 1);
    EXPECT_EQ(outcome.err, kServerMessage + "\n");
    // The certificate names localhost, not 127.0.0.1.
    outcome = native({"check", "--server", "https://127.0.0.1:" + std::to_string(server->port()),
                      "--key", server->releasePublicKey()});
    EXPECT_EQ(outcome.code, 1);
    EXPECT_EQ(outcome.err, kServerMessage + "\n");
    // A plain http address, a missing scheme, an empty host, a space in the host and a port above
    // 65535 are wrong arguments: code 2, as opposed to 1 for a server that cannot be used.
    for (const std::string& address :
         {"http://localhost:" + std::to_string(server->port()), std::string("localhost"),
          std::string("https://"), std::string("https://a b:1"), std::string("https://x:70000")}) {
        outcome = native({"check", "--server", address, "--key", server->releasePublicKey()});
        EXPECT_EQ(outcome.code, 2) << address;
    }
    // The key built into the program did not sign this manifest.
    test::Child builtIn({toUtf8(test::builtProgram(L"zelk-cli")), "update", "check", "--server",
                         server->address(), "--ca", server->certificate()});
    outcome = outcomeOf(builtIn, 120'000);
    EXPECT_EQ(outcome.code, 1);
    EXPECT_EQ(outcome.err, kSignatureMessage + "\n");
}

// Joins the release script to the program: what tools/sign-release writes is served unchanged and
// must install, and the key blob it exports must verify the same manifest.
TEST_F(UpdateCommand, ReleaseToolSignsWhatTheProgramAccepts) {
    test::TempFolder folder;
    const std::string exe = toUtf8(folder.path()) + "/Zelk.exe";
    const std::string bytes = executable(123'456, 'r');
    test::writeFile(fromUtf8(exe), bytes);
    test::Child sign({std::string(ZELK_SOURCE_DIR) + "/tools/sign-release", exe,
                      server->file("release.pem"), "1.30.2"});
    ASSERT_EQ(sign.wait(60'000), 0) << sign.err();
    const std::string manifest = test::readFile(fromUtf8(toUtf8(folder.path()) + "/latest.txt"));
    // The fields are the header line, version "1.30.2", size "123456", the digest and the
    // signature, each followed by a line feed: 868 bytes. The 768 hex digits are the 384 bytes of
    // a 3072-bit RSA signature.
    EXPECT_EQ(manifest.size(), 19u + 1 + 6 + 1 + 6 + 1 + 64 + 1 + 768 + 1);
    server->clear();
    server->serve("latest.txt", manifest);
    server->serve("Zelk-1.30.2.exe", bytes);
    const std::string target = toUtf8(folder.path()) + "/installed.exe";
    // The target is a separate small file, so its final content can only have come from the
    // download and not from the signed original.
    test::writeFile(fromUtf8(target), executable(1000, 'o'));
    Outcome outcome = native({"install", "--server", server->address(), "--key",
                              server->releasePublicKey(), "--target", target});
    EXPECT_EQ(outcome.code, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "1.30.2\n");
    EXPECT_EQ(test::readFile(fromUtf8(target)), bytes);

    // The blob the build takes is the same key.
    const std::string blob = server->file("release.blob");
    test::Child makeBlob({std::string(ZELK_SOURCE_DIR) + "/tools/sign-release", "--key-blob",
                          server->file("release.pem"), blob});
    ASSERT_EQ(makeBlob.wait(60'000), 0) << makeBlob.err();
    EXPECT_EQ(fs::file_size(blob), 411u);
    // The manifest from the install above is still being served. The program doing the check is
    // the built zelk-cli, not the installed file, so 1.30.2 is still newer to it.
    outcome = native({"check", "--server", server->address(), "--key", blob});
    EXPECT_EQ(outcome.code, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "1.30.2\n");

    // Each row spoils one argument: a version with a leading zero, a key of the wrong size, and a
    // text file in place of the executable.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{exe, server->file("release.pem"), "01.2.3"},
          {exe, server->file("small.pem"), "1.2.3"},
          {server->file("release.pub.pem"), server->file("release.pem"), "1.2.3"}}) {
        std::vector<std::string> args = {std::string(ZELK_SOURCE_DIR) + "/tools/sign-release"};
        args.insert(args.end(), bad.begin(), bad.end());
        test::Child refused(args);
        EXPECT_NE(refused.wait(60'000), 0) << bad[2];
    }
}

// The Windows build under Wine, against the same server: WinHTTP trusts the
// test's certificate because it is put into the private Wine prefix's
// trusted roots (and taken out again); verification is never turned off.
class UpdateUnderWine : public UpdateCommand {
protected:
    void SetUp() override {
        UpdateCommand::SetUp();
        // GTEST_SKIP in the base SetUp returns from that function alone, so without this test the
        // set-up would go on with a server that is not ready.
        if (IsSkipped()) {
            return;
        }
        build_ = test::windowsBuild();
        if (!fs::exists(build_ + "/zelk-cli.exe") ||
            !fs::exists(build_ + "/zelk_trust_certificate.exe") ||
            !fs::exists("/usr/lib/wine/wine64")) {
            GTEST_SKIP() << "no Windows build with the update command at " << build_;
        }
        ASSERT_EQ(trust("add"), 0);
    }
    // GoogleTest calls TearDown after a skipped SetUp too; the certificate was not added in that
    // case, so there is nothing to take out.
    void TearDown() override {
        if (!build_.empty() && !IsSkipped()) {
            EXPECT_EQ(trust("remove"), 0);
        }
    }

    // The action is "add" or "remove"; the result is the helper's exit code, with 0 for success.
    int trust(const std::string& action) {
        test::Child child({std::string(ZELK_SOURCE_DIR) + "/tools/wine-run",
                           build_ + "/zelk_trust_certificate.exe", action,
                           test::wineFolderPath(fromUtf8(server->certificate()))});
        return child.wait(120'000);
    }

    // Gives a runner that starts zelk-cli.exe through wine-run. No --ca is passed, as trust comes
    // from the Wine prefix. The lambda keeps this, so it must not outlive the test.
    Runner wine() {
        return [this](const std::vector<std::string>& args) {
            std::vector<std::string> command = {std::string(ZELK_SOURCE_DIR) + "/tools/wine-run",
                                                build_ + "/zelk-cli.exe", "update"};
            command.insert(command.end(), args.begin(), args.end());
            test::Child child(command);
            // Wine gets 180 s where the native program gets 120 s; both are well above the 60 s
            // the timing checks allow.
            Outcome outcome = outcomeOf(child, 180'000);
            // The Windows console ends lines with CR LF.
            for (std::string* text : {&outcome.out, &outcome.err}) {
                // Erasing at the found position drops the CR and keeps the LF, so the tables can
                // expect plain line feeds from both programs.
                for (std::size_t at; (at = text->find("\r\n")) != std::string::npos;) {
                    text->erase(at, 1);
                }
            }
            return outcome;
        };
    }

    // Used for files as well as folders: keys and install targets both pass through it.
    std::string winePath(const std::string& path) { return test::wineFolderPath(fromUtf8(path)); }

    std::string build_;
};

TEST_F(UpdateUnderWine, CheckTable) {
    runCheckTable(*server, wine(), winePath(server->releasePublicKey()),
                  winePath(server->smallPublicKey()));
}

TEST_F(UpdateUnderWine, StalledServer) {
    runStall(*server, wine(), winePath(server->releasePublicKey()));
}

TEST_F(UpdateUnderWine, TricklingServer) {
    runTrickle(*server, wine(), winePath(server->releasePublicKey()));
}

TEST_F(UpdateUnderWine, InstallTable) {
    runInstallTable(*server, wine(), winePath(server->releasePublicKey()),
                    [this](const std::string& path) { return winePath(path); });
}

TEST_F(UpdateUnderWine, UntrustedWithoutTheCertificate) {
    // SetUp has just added the certificate, so it is taken out for this run alone.
    ASSERT_EQ(trust("remove"), 0);
    server->clear();
    server->serve("latest.txt",
                  server->manifest("release", "1.23.0", "5000", std::string(64, 'a')));
    const Outcome outcome = wine()(
        {"check", "--server", server->address(), "--key", winePath(server->releasePublicKey())});
    EXPECT_EQ(outcome.code, 1);
    EXPECT_EQ(outcome.err, kServerMessage + "\n");
    // Put back because TearDown removes it again and expects that to succeed. The checks above are
    // EXPECTs, so a failing one does not keep this line from running.
    ASSERT_EQ(trust("add"), 0);
}

}  // namespace
}  // namespace zelk
