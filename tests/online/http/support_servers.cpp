/*
 * Provides the peers that network tests talk to: a Python server in a child process, a raw socket
 * listener on a thread, and certificates made with openssl in a temporary folder. Constructors
 * return only once the peer has a port, so a test can connect at once. Destructors stop the
 * process or thread and wait for it, then release what it used. The helpers for thread counts and
 * byte patterns let tests check for leftover threads and damaged bodies.
 */
#include "support_servers.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace testnet {

namespace {

// The environment variable wins; otherwise the root is cut from this file's compiled path at the
// last "/tests/", so /src/tests/online/http/support_servers.cpp gives /src. That fallback works
// from another working directory only if the compiler was given an absolute path.
std::string sourceDir() {
    if (const char* dir = std::getenv("VQ_SOURCE_DIR")) return dir;
    std::string here = __FILE__;
    return here.substr(0, here.rfind("/tests/"));
}

void removeTree(const std::string& path) {
    DIR* dir = ::opendir(path.c_str());
    if (dir) {
        while (dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            const std::string full = path + "/" + name;
            struct stat st {};
            // lstat does not follow links, so a symbolic link to a folder is unlinked and the
            // folder it points to keeps its contents.
            if (::lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                removeTree(full);
            else
                ::unlink(full.c_str());
        }
        ::closedir(dir);
    }
    ::rmdir(path.c_str());
}

// The command goes through the shell, so arguments with blanks need their own quotes. Its output
// is discarded; the exception text names the command to repeat by hand.
void run(const std::string& command) {
    const std::string full = command + " >/dev/null 2>&1";
    if (std::system(full.c_str()) != 0) throw std::runtime_error("command failed: " + command);
}

}  // namespace

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/vq_http_XXXXXX";
    // mkdtemp replaces the six X characters in place, which is why it gets the string's own buffer
    // and the path is taken from it afterwards.
    if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    _path = templ + "/";
}

TempDir::~TempDir() { removeTree(_path.substr(0, _path.size() - 1)); }

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

const Pki& Pki::get() {
    static TempDir dir;
    static Pki pki;
    static std::once_flag once;
    // If a command throws, the flag stays unset and the next call tries again. The folder is
    // static too, so the files last until the process ends.
    std::call_once(once, [] {
        const std::string d = dir.path();
        pki.dir = d;
        // -nodes leaves the private keys unencrypted, so nothing has to ask for a passphrase.
        const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
        auto ca = [&](const std::string& name, const std::string& cn) {
            run("openssl req -x509" + ec + "-keyout " + d + name + ".key -out " + d + name + ".pem -days 2 -subj '/CN=" +
                cn + "' -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign");
        };
        // Signs with the files of the named CA, so that CA has to be made first. The extensions go
        // through a file because they are applied when the request is signed.
        auto leaf = [&](const std::string& name, const std::string& cn, const std::string& ca, const std::string& ext) {
            writeFile(d + name + ".ext", ext + "\nbasicConstraints=CA:FALSE\n");
            run("openssl req" + ec + "-keyout " + d + name + ".key -out " + d + name + ".csr -subj '/CN=" + cn + "'");
            run("openssl x509 -req -in " + d + name + ".csr -CA " + d + ca + ".pem -CAkey " + d + ca +
                ".key -CAcreateserial -out " + d + name + ".pem -days 2 -extfile " + d + name + ".ext");
        };
        ca("ca", "Test CA");
        ca("otherca", "Untrusted CA");
        leaf("server", "localhost", "ca", "subjectAltName=DNS:localhost,IP:127.0.0.1\nextendedKeyUsage=serverAuth");
        // Signed by the same CA as the server certificate, so only the host name can make a client
        // reject it.
        leaf("wronghost", "wrong.invalid", "ca", "subjectAltName=DNS:wrong.invalid\nextendedKeyUsage=serverAuth");
        // Carries the same names as the server certificate and differs in its issuer, so a
        // rejection comes from the trust check and not from the host name.
        leaf("untrusted", "localhost", "otherca", "subjectAltName=DNS:localhost,IP:127.0.0.1\nextendedKeyUsage=serverAuth");
        leaf("client", "Test Client", "ca", "extendedKeyUsage=clientAuth");
        writeFile(d + "client-bundle.pem", readFile(d + "client.key") + readFile(d + "client.pem"));
        pki.caCert = d + "ca.pem";
        pki.serverCert = d + "server.pem";
        pki.serverKey = d + "server.key";
        pki.wrongHostCert = d + "wronghost.pem";
        pki.wrongHostKey = d + "wronghost.key";
        pki.clientPem = d + "client-bundle.pem";
        pki.otherCaCert = d + "otherca.pem";
        pki.untrustedCert = d + "untrusted.pem";
        pki.untrustedKey = d + "untrusted.key";
    });
    return pki;
}

// ---- TestServer -----------------------------------------------------------------------------

TestServer::TestServer() { start({}); }

TestServer::TestServer(const Tls& tls) : _tls(true) {
    std::vector<std::string> args = {"--tls", "--cert", tls.cert, "--key", tls.key};
    if (!tls.clientCa.empty()) {
        args.push_back("--client-ca");
        args.push_back(tls.clientCa);
    }
    if (tls.requireClientCert) args.push_back("--require-client-cert");
    if (!tls.maxTls.empty()) {
        args.push_back("--max-tls");
        args.push_back(tls.maxTls);
    }
    start(args);
}

TestServer::TestServer(const std::string& script, const std::vector<std::string>& args, bool tls)
    : _script(script), _tls(tls) {
    start(args);
}

TestServer::~TestServer() { stop(); }

void TestServer::start(const std::vector<std::string>& extra) {
    int in[2], out[2];
    // Close-on-exec keeps the pipe ends out of the child except for the copies that dup2 makes as
    // 0 and 1. Otherwise the child would inherit the write end of its own standard input and would
    // not see it end when the parent closes it.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);

    std::vector<std::string> args = {"python3", sourceDir() + "/" + _script, "--lifetime", "110"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change from here until the spawn.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // Reports failure through its return value and not through errno.
    const int rc = ::posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (rc != 0) {
        ::close(in[1]);
        ::close(out[0]);
        throw std::runtime_error("cannot start the test server");
    }
    _pid = pid;
    // Held open for the server's whole life, because the server ends when its standard input does.
    _stdin = in[1];

    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Collects output until the first full line, since one read may return only part of it. The
    // short poll lets the deadline be checked, and end of file leaves early when the child has
    // died.
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char c[256];
        const ssize_t n = ::read(out[0], c, sizeof c);
        if (n <= 0) break;
        line.append(c, static_cast<size_t>(n));
    }
    ::close(out[0]);
    unsigned port = 0;
    // "PORT 8080" gives 8080. A missing line, other text or port 0 counts as a failed start.
    if (std::sscanf(line.c_str(), "PORT %u", &port) != 1 || port == 0) {
        // A constructor that throws gets no destructor call, so the child has to be ended and
        // reaped here.
        stop();
        throw std::runtime_error("the test server did not start");
    }
    _port = static_cast<std::uint16_t>(port);
}

// Can be called again, as the destructor does after an explicit stop: both fields go back to -1
// and are then skipped. waitpid keeps the child from staying behind as a zombie.
void TestServer::stop() {
    if (_stdin >= 0) ::close(_stdin);
    _stdin = -1;
    if (_pid > 0) {
        ::kill(_pid, SIGTERM);
        int status = 0;
        ::waitpid(_pid, &status, 0);
    }
    _pid = -1;
}

std::string TestServer::base(const std::string& host) const {
    return std::string(_tls ? "https://" : "http://") + host + ":" + std::to_string(_port);
}

// ---- RawListener ----------------------------------------------------------------------------

RawListener::RawListener(Mode mode, std::string reply) : _mode(mode), _reply(std::move(reply)) {
    _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the kernel picks a free one; getsockname then writes it back into addr.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (_fd < 0 || ::bind(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(_fd, mode == Mode::backlogFull ? 0 : 16) != 0 ||
        ::getsockname(_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("cannot listen");
    _port = ntohs(addr.sin_port);
    if (mode == Mode::backlogFull) {
        // Fill the accept queue; the kernel then drops further connection requests.
        for (int i = 0; i < 4; ++i) {
            // Non-blocking, because a connect to the full queue would otherwise hang this
            // constructor. The sockets are kept in _held, since closing them could make room
            // again.
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            ::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
            _held.push_back(c);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return;
    }
    // Started last, when the socket and the port are ready for run() to use.
    _thread = std::thread([this] { run(); });
}

RawListener::~RawListener() {
    // The flag has to be set before the join, or run() would not end. _held is closed only after
    // it, because the thread may still be adding to it.
    _stop = true;
    if (_thread.joinable()) _thread.join();
    for (int fd : _held) ::close(fd);
    if (_fd >= 0) ::close(_fd);
}

void RawListener::run() {
    while (!_stop) {
        pollfd p{_fd, POLLIN, 0};
        // A blocking accept would not notice _stop; with this timeout the loop looks at it about
        // every 20 ms.
        if (::poll(&p, 1, 20) <= 0) continue;
        const int c = ::accept4(_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        ++_accepted;
        switch (_mode) {
            case Mode::acceptAndHold: _held.push_back(c); break;
            case Mode::acceptAndSend: {
                size_t done = 0;
                while (done < _reply.size()) {
                    // send may take only part of the reply, so the loop moves on by what was
                    // taken. MSG_NOSIGNAL turns a peer that has gone into an error return instead
                    // of a SIGPIPE that would end the test process.
                    const ssize_t n = ::send(c, _reply.data() + done, _reply.size() - done, MSG_NOSIGNAL);
                    if (n <= 0) break;
                    done += static_cast<size_t>(n);
                }
                ::shutdown(c, SHUT_WR);
                // Give the peer time to read before the close can turn into a reset.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                ::close(c);
                break;
            }
            default: ::close(c); break;
        }
    }
}

// ---- helpers --------------------------------------------------------------------------------

int threadCount() {
    // Linux lists one entry per thread here. The count stays 0 if the folder cannot be opened.
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (dirent* e = ::readdir(dir)) {
            if (e->d_name[0] != '.') ++count;
        }
        ::closedir(dir);
    }
    return count;
}

// A thread may remain listed for a moment after its work is done, so the count is polled. On
// timeout the result is still above `count`, and the caller has to compare it.
int waitForThreadCount(int count, int limitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    int now = threadCount();
    while (now > count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        now = threadCount();
    }
    return now;
}

// Starts 13, 20, 27, 34, 41. As 7 and 251 share no factor, each value from 0 to 250 occurs once
// per block, and a block length that is no power of two makes data shifted by a usual buffer size
// show up as a mismatch.
std::string pattern(std::size_t size) {
    std::string base(251, '\0');
    for (int i = 0; i < 251; ++i) base[static_cast<size_t>(i)] = static_cast<char>((i * 7 + 13) % 251);
    std::string out;
    out.reserve(size);
    while (out.size() < size) out += base;
    // Whole blocks were appended, so the surplus of the last one is cut off.
    out.resize(size);
    return out;
}

}  // namespace testnet
