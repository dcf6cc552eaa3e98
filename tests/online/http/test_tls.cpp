// TLS streams: verification of the server (authority, host name), the client certificate, the
// copies of the certificate files in the writable folder, and time-outs over TLS.

#include "http/HttpClient.h"
#include "http/ssl_sockstream.h"
#include "support_app.h"
#include "support_servers.h"

#include "engine/Log.h"

#include <boost/asio/connect.hpp>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <future>
#include <thread>

using namespace testnet;
using httpclient::HttpClient;
using httpclient::Method;
using Clock = std::chrono::steady_clock;

namespace {

// Whole milliseconds, truncated: 299.9 ms reads as 299. The steady clock keeps a change of the
// system time from upsetting the bounds tested with it.
long elapsedMs(Clock::time_point since) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// The packaged certificate files and the writable folder of one test.
class TlsTest : public ::testing::Test {
protected:
    // Can also be called in mid-test: it writes both packaged files afresh, which undoes a test's
    // damage to them.
    void SetUp() override {
        const Pki& pki = Pki::get();
        writeFile(assets.path() + "client.pem", readFile(pki.clientPem));
        writeFile(assets.path() + "cacert.pem", readFile(pki.caCert));
        useAppFolders(writable.path(), assets.path());
    }

    static TestServer::Tls serverTls(bool requireClientCert = true) {
        const Pki& pki = Pki::get();
        return {pki.serverCert, pki.serverKey, pki.caCert, requireClientCert, ""};
    }

    // The other two time limits stay at 5 s, so a small readMs, such as 300, is the first to run
    // out.
    std::unique_ptr<HttpClient> get(const std::string& address, long readMs = 5000) {
        return std::make_unique<HttpClient>(Method::GET, address, secs(5), ms(readMs), secs(5), 65536);
    }

    // Runs the exchange and throws what it ended with; when it went through, a runtime error
    // saying so (so a check that expects a failure fails cleanly).
    static void rethrowFailure(HttpClient& client) {
        // Either call may throw, and its exception reaches the caller unchanged. The closing
        // runtime_error belongs to no error category, so refusedByTls answers false for an
        // exchange that worked.
        client.finishRequest();
        client.readBody();
        throw std::runtime_error("the exchange went through");
    }

    // True when the exchange was refused by the TLS library (not a time-out or another error).
    static bool refusedByTls(HttpClient& client, std::string* text = nullptr) {
        try {
            rethrowFailure(client);
        } catch (const boost::system::system_error& e) {
            // This handler has to precede the one for std::exception, a base of system_error, or
            // the error category would never be looked at.
            if (text) *text = e.what();
            return e.code().category() == boost::asio::error::get_ssl_category();
        } catch (const std::exception& e) {
            if (text) *text = e.what();
        }
        return false;
    }

    TempDir writable;
    TempDir assets;
};

}  // namespace

TEST_F(TlsTest, ExchangePresentsTheClientCertificateAndSendsTheHostName) {
    TestServer server(serverTls());
    auto byName = get(server.base("localhost") + "/len?size=100000");
    EXPECT_EQ(byName->getStatus(), 200);
    EXPECT_EQ(byName->readBody(), pattern(100000));
    EXPECT_EQ(*byName->headersIn()->get("X-Client-Cert"), "Test Client");
    EXPECT_EQ(*byName->headersIn()->get("X-SNI"), "localhost");

    // An address is verified against the certificate's addresses and is not sent as a name.
    auto byAddress = get(server.base("127.0.0.1") + "/chunked?size=5000&ext=1");
    EXPECT_EQ(byAddress->readBody(), pattern(5000));
    EXPECT_EQ(*byAddress->headersIn()->get("X-SNI"), "none");

    // The body is read to its end before the connection is handed on below.
    HttpClient put(Method::PUT, server.base("localhost") + "/body", secs(5), secs(5), secs(5), 65536);
    put << "{\"achievement\":1}" << std::flush;
    EXPECT_EQ(put.readBody(), "{\"achievement\":1}");

    // Built from the finished client, so it can take over that client's connection. Equal
    // X-Connection-Id values prove that the server saw one connection, not two.
    HttpClient next(Method::GET, server.base("localhost") + "/len?size=7", put);
    EXPECT_EQ(next.readBody(), pattern(7));
    EXPECT_EQ(*next.headersIn()->get("X-Connection-Id"), *put.headersIn()->get("X-Connection-Id"));
}

TEST_F(TlsTest, UntrustedAuthorityIsRefused) {
    const Pki& pki = Pki::get();
    // The server asks for no client certificate here, which leaves the client's own check of the
    // server as the reason for a refusal. The message is tested as well, because other TLS
    // failures share the category.
    TestServer server({pki.untrustedCert, pki.untrustedKey, "", false, ""});
    auto client = get(server.base("localhost") + "/len?size=10");
    std::string text;
    EXPECT_TRUE(refusedByTls(*client, &text)) << text;
    EXPECT_NE(text.find("certificate verify failed"), std::string::npos) << text;
}

TEST_F(TlsTest, CertificateForAnotherHostIsRefused) {
    const Pki& pki = Pki::get();
    TestServer server({pki.wrongHostCert, pki.wrongHostKey, "", false, ""});
    std::string text;
    // A name and an IP address are matched against different kinds of entries in a certificate, so
    // both forms are tried.
    auto byName = get(server.base("localhost") + "/len?size=10");
    EXPECT_TRUE(refusedByTls(*byName, &text)) << text;
    auto byAddress = get(server.base("127.0.0.1") + "/len?size=10");
    EXPECT_TRUE(refusedByTls(*byAddress, &text)) << text;
}

TEST_F(TlsTest, ProtocolsBelowTls12AreRefused) {
    const Pki& pki = Pki::get();
    TestServer server({pki.serverCert, pki.serverKey, "", false, "1.1"});
    auto client = get(server.base("localhost") + "/len?size=10");
    std::string text;
    EXPECT_TRUE(refusedByTls(*client, &text)) << text;

    // The control case: certificate and key are the same and just the protocol version differs, so
    // the refusal above comes from the version.
    TestServer tls12({pki.serverCert, pki.serverKey, "", false, "1.2"});
    auto ok = get(tls12.base("localhost") + "/len?size=10");
    EXPECT_EQ(ok->readBody(), pattern(10));
}

TEST_F(TlsTest, ServerThatNeverShakesHandsTimesOut) {
    RawListener listener(RawListener::Mode::acceptAndHold);
    // Counted after the listener exists and before the stream does. The inner block destroys the
    // stream before the second count, so a thread left behind by the stream would show.
    const int before = threadCount();
    const auto start = Clock::now();
    {
        ssl_sockstream s;
        // The TCP connection succeeds but the handshake gets no answer, so the 300 ms limit has to
        // cover the handshake too.
        EXPECT_THROW(s.connect("127.0.0.1", listener.port(), ms(300), secs(5), secs(5)),
                     ssl_sockstreambuf_device::connect_timeout);
    }
    EXPECT_LT(elapsedMs(start), 2000);
    // The lower bound leaves 20 ms for rounding and timer slack. The upper bound of 2000 shows
    // that the 300 ms limit ended the wait, not one of the 5 s limits.
    EXPECT_GE(elapsedMs(start), 280);
    EXPECT_LE(waitForThreadCount(before), before);
}

TEST_F(TlsTest, ReadTimeoutAndAbortOverTls) {
    TestServer server(serverTls());
    auto silent = get(server.base("localhost") + "/silent?hold=5", 300);
    const auto start = Clock::now();
    try {
        rethrowFailure(*silent);
    } catch (const ssl_sockstreambuf_device::read_timeout& e) {
        EXPECT_STREQ(e.what(), "Read timeout");
    } catch (...) {
        ADD_FAILURE() << "not a read time-out";
    }
    EXPECT_LT(elapsedMs(start), 2000);

    // With a read limit of 20 s, the abort after 300 ms comes long before a genuine time-out. It
    // surfaces as the same exception type.
    auto aborted = get(server.base("localhost") + "/silent?hold=5", 20000);
    auto aborter = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        aborted->abort();
    });
    EXPECT_THROW(rethrowFailure(*aborted), ssl_sockstreambuf_device::read_timeout);
    // Waits for the aborting thread and rethrows whatever abort() may have thrown there.
    aborter.get();
}

TEST_F(TlsTest, ServerRefusesAClientWithoutCertificate) {
    // A context of the caller's own, without a client certificate, over the attach path.
    TestServer server(serverTls(true));
    boost::asio::io_context io;
    // Without the guard, run() would return at once for lack of work, and the loop thread would
    // end before the stream needs it.
    auto work = boost::asio::make_work_guard(io);
    std::thread loop([&] { io.run(); });
    {
        boost::asio::ssl::context context(boost::asio::ssl::context::tls_client);
        context.load_verify_file(Pki::get().caCert);
        context.set_verify_mode(boost::asio::ssl::verify_peer);
        ssl_tcp_stream stream(io, context);
        stream.lowest_layer().connect({boost::asio::ip::make_address("127.0.0.1"), server.port()});
        boost::system::error_code ec;
        stream.handshake(ssl_tcp_stream::client, ec);
        bool refused = !!ec;
        // A clean handshake is no proof of acceptance: in TLS 1.3 the client can finish before the
        // server has judged its certificate. The refusal then shows at the first exchange, as an
        // exception, a failed read or a line without 200.
        if (!refused) {
            ssl_sockstream s(context, stream, secs(5), secs(5));
            try {
                s << "GET /len?size=3 HTTP/1.1\r\nHost: localhost\r\n\r\n" << std::flush;
                std::string line;
                refused = !std::getline(s, line) || line.find("200") == std::string::npos;
            } catch (const std::exception&) {
                refused = true;
            }
        }
        EXPECT_TRUE(refused);
    }
    // The stream is already destroyed here, while the loop was still running. Releasing the guard
    // lets run() return; without that, join() would wait forever.
    work.reset();
    loop.join();
}

TEST_F(TlsTest, MissingAuthorityFileFailsBeforeAnyTraffic) {
    ::unlink((assets.path() + "cacert.pem").c_str());
    RawListener listener(RawListener::Mode::acceptAndHold);
    auto client = get("https://127.0.0.1:" + std::to_string(listener.port()) + "/");
    try {
        rethrowFailure(*client);
    } catch (const std::runtime_error& e) {
        // An exchange that went through also lands in this handler, and fails on the text.
        EXPECT_STREQ(e.what(), "File not exists");
    }
    // Gives the listener time to count a connection, so that a zero is not just read too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(listener.accepted(), 0);
}

TEST_F(TlsTest, RejectedCertificateFilesAreLoggedAndThrown) {
    struct Case {
        const char* file;
        std::string bytes;
        const char* log;
    } cases[] = {
        {"client.pem", "not a key", "e1 "},
        {"client.pem", readFile(Pki::get().dir + "client.key"), "e2 "},  // a key without its certificate
        {"cacert.pem", "not a certificate", "e3 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        // Restores both files first. Otherwise the bad client.pem of the second row would still be
        // there in the third, which is about cacert.pem.
        SetUp();
        writeFile(assets.path() + c.file, c.bytes);
        engine::LogCapture capture;
        ssl_sockstream s;
        // A failed connection to port 1 could raise the same exception type, so the log text is
        // what ties the failure to the file.
        EXPECT_THROW(s.connect("127.0.0.1", 1, secs(1), secs(1), secs(1)), boost::system::system_error);
        EXPECT_TRUE(capture.contains(c.log));
    }
    ::unlink((assets.path() + "client.pem").c_str());
    EXPECT_THROW(resaveFileToTemp("client.pem"), std::runtime_error);
    writeFile(assets.path() + "client.pem", "");
    try {
        resaveFileToTemp("client.pem");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Can't read file");
    }
}

TEST_F(TlsTest, CopiesMatchThePackageAndOnlyTheUserCanRead) {
    TestServer server(serverTls());
    auto first = get(server.base("localhost") + "/len?size=1");
    EXPECT_EQ(first->readBody(), pattern(1));

    const std::string copy = writable.path() + "cacert.pem";
    EXPECT_EQ(readFile(writable.path() + "client.pem"), readFile(assets.path() + "client.pem"));
    EXPECT_EQ(readFile(copy), readFile(assets.path() + "cacert.pem"));
    struct stat before {};
    ASSERT_EQ(::stat((writable.path() + "client.pem").c_str(), &before), 0);
    EXPECT_EQ(before.st_mode & 0777, 0600u);

    // A later connect reuses a matching copy as it is.
    ASSERT_EQ(::stat(copy.c_str(), &before), 0);
    auto second = get(server.base("localhost") + "/len?size=1");
    EXPECT_EQ(second->readBody(), pattern(1));
    struct stat after {};
    ASSERT_EQ(::stat(copy.c_str(), &after), 0);
    // The same inode number means the file was not swapped for a new one.
    EXPECT_EQ(before.st_ino, after.st_ino);

    // A planted or stale copy is replaced by the packaged file.
    writeFile(copy, readFile(Pki::get().otherCaCert));
    auto planted = get(server.base("localhost") + "/len?size=1");
    EXPECT_EQ(planted->readBody(), pattern(1));
    EXPECT_EQ(readFile(copy), readFile(assets.path() + "cacert.pem"));

    // A copy that others can read is made again.
    ::chmod(copy.c_str(), 0644);
    // The contents still match the package at this point, so the mode 0644 alone must cause the
    // new copy.
    EXPECT_EQ(resaveFileToTemp("cacert.pem"), copy);
    ASSERT_EQ(::stat(copy.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 0777, 0600u);
}
