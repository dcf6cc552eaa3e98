#pragma once
// Local servers and test PKI for the network tests. Everything listens on 127.0.0.1 only and
// ends with the object that started it.

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace testnet {

inline boost::posix_time::time_duration ms(long n) { return boost::posix_time::milliseconds(n); }
inline boost::posix_time::time_duration secs(long n) { return boost::posix_time::seconds(n); }

// A fresh temporary folder, removed with everything in it on destruction. Its path ends in "/".
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return _path; }

private:
    std::string _path;
};

// Test certificates, made once per process with the openssl command:
// a trusted CA; a server certificate for "localhost" and 127.0.0.1; a server certificate for
// another host only; a client key and certificate in one PEM; an untrusted CA with a server
// certificate for localhost.
struct Pki {
    std::string dir;
    std::string caCert;
    std::string serverCert, serverKey;
    std::string wrongHostCert, wrongHostKey;
    std::string clientPem;  // key and certificate
    std::string otherCaCert;
    std::string untrustedCert, untrustedKey;

    static const Pki& get();
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

// The Python test server (tools/servers/http_test_server.py) as a child process.
class TestServer {
public:
    struct Tls {
        std::string cert, key, clientCa;
        bool requireClientCert = false;
        std::string maxTls;  // "1.1" or "1.2" to cap the protocol version
    };
    TestServer();
    explicit TestServer(const Tls& tls);
    // Another server script of the source tree (a path below it, e.g. "tools/servers/x.py") with
    // its own arguments; it follows the same protocol ("PORT <n>" first, ends with standard input).
    TestServer(const std::string& script, const std::vector<std::string>& args, bool tls);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    std::uint16_t port() const { return _port; }
    // "http://127.0.0.1:<port>" (or https and the given host).
    std::string base(const std::string& host = "127.0.0.1") const;
    // Stops the server now.
    void stop();

private:
    void start(const std::vector<std::string>& args);
    std::string _script = "tools/servers/http_test_server.py";
    int _pid = -1;
    int _stdin = -1;
    std::uint16_t _port = 0;
    bool _tls = false;
};

// A plain listener for misbehaving peers, run on a thread of its own.
class RawListener {
public:
    enum class Mode {
        backlogFull,   // never accepts; its backlog is filled, so a further connect hangs
        acceptAndHold, // accepts and holds the connections without reading or writing
        acceptAndSend, // accepts, sends `reply`, then closes
        acceptAndClose // accepts and closes at once
    };
    explicit RawListener(Mode mode, std::string reply = std::string());
    ~RawListener();
    RawListener(const RawListener&) = delete;
    RawListener& operator=(const RawListener&) = delete;

    std::uint16_t port() const { return _port; }
    // Connections accepted so far (not for backlogFull).
    int accepted() const { return _accepted.load(); }

private:
    void run();
    Mode _mode;
    std::string _reply;
    int _fd = -1;
    std::uint16_t _port = 0;
    std::vector<int> _held;
    std::atomic<int> _accepted{0};
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

// Threads of this process (from /proc/self/task).
int threadCount();
// Waits up to `limitMs` for the thread count to fall to `count` or below; returns the last count.
int waitForThreadCount(int count, int limitMs = 2000);

// The pattern the test server's sized bodies use.
std::string pattern(std::size_t size);

}  // namespace testnet
