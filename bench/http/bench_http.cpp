// Download throughput of the HTTP client against the local test server, next to the curl
// command on the same server: 64 MiB with Content-Length and chunked, plain and over TLS.
// Prints MB/s of each and our share of curl's throughput (the target is at least 0.8).
//
//   bench_http [MiB] [runs]      defaults: 64 MiB, best of 5 runs

#include "http/HttpClient.h"
#include "support_app.h"
#include "support_servers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace testnet;

namespace {

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Best time of our client for one download, in seconds; -1 on a failure.
double clientRun(const std::string& url, std::size_t size, int runs) {
    double best = -1;
    std::vector<char> block(128 * 1024);  // about what curl reads at a time
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        std::size_t total = 0;
        try {
            httpclient::HttpClient client(httpclient::Method::GET, url, secs(5), secs(5), secs(5), 65536);
            if (client.getStatus() != 200) return -1;
            for (;;) {
                const std::streamsize n = client.rdbuf()->sgetn(block.data(), static_cast<std::streamsize>(block.size()));
                if (n <= 0) break;
                total += static_cast<std::size_t>(n);
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "client failed: %s\n", e.what());
            return -1;
        }
        const double took = seconds(std::chrono::steady_clock::now() - start);
        if (total != size) {
            std::fprintf(stderr, "client read %zu of %zu bytes\n", total, size);
            return -1;
        }
        if (best < 0 || took < best) best = took;
    }
    return best;
}

// Best transfer time of the curl command (its own measure, without its start-up).
double curlRun(const std::string& url, const std::string& tlsOptions, int runs) {
    double best = -1;
    for (int i = 0; i < runs; ++i) {
        const std::string command = "curl -s -o /dev/null -w '%{time_total}' " + tlsOptions + " '" + url + "'";
        FILE* p = ::popen(command.c_str(), "r");
        if (!p) return -1;
        char out[64] = {0};
        const size_t n = std::fread(out, 1, sizeof out - 1, p);
        if (::pclose(p) != 0 || n == 0) return -1;
        const double took = std::atof(out);
        if (best < 0 || took < best) best = took;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("VQ_SOURCE_DIR")) ::setenv("VQ_SOURCE_DIR", VQ_SOURCE_DIR, 0);
    // --short: one small run, so that CI sees the program build and work; its figures mean little.
    const bool shortRun = argc > 1 && std::strcmp(argv[1], "--short") == 0;
    const std::size_t mib = shortRun ? 1 : argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
    const int runs = shortRun ? 1 : argc > 2 ? std::atoi(argv[2]) : 5;
    const std::size_t size = mib << 20;

    const Pki& pki = Pki::get();
    TempDir writable, assets;
    writeFile(assets.path() + "client.pem", readFile(pki.clientPem));
    writeFile(assets.path() + "cacert.pem", readFile(pki.caCert));
    useAppFolders(writable.path(), assets.path());

    TestServer plain;
    TestServer tls({pki.serverCert, pki.serverKey, pki.caCert, false, ""});
    const std::string curlTls = "--cacert " + pki.caCert + " --cert " + pki.clientPem;

    struct Case {
        const char* name;
        std::string url;
        std::string curlOptions;
    } cases[] = {
        {"plain, Content-Length", plain.base() + "/blob?mode=length&size=" + std::to_string(size), ""},
        {"plain, chunked", plain.base() + "/blob?mode=chunked&size=" + std::to_string(size), ""},
        {"TLS, Content-Length", tls.base("localhost") + "/blob?mode=length&size=" + std::to_string(size), curlTls},
        {"TLS, chunked", tls.base("localhost") + "/blob?mode=chunked&size=" + std::to_string(size), curlTls},
    };

    std::printf("download of %zu MiB from 127.0.0.1, best of %d\n", mib, runs);
    std::printf("%-24s %12s %12s %8s\n", "case", "client MB/s", "curl MB/s", "ratio");
    int status = 0;
    for (const Case& c : cases) {
        clientRun(c.url, size, 1);  // warms the server's buffer
        // Alternating runs, so that both see the same load on the machine.
        double ours = -1, theirs = -1;
        for (int i = 0; i < runs; ++i) {
            const double a = clientRun(c.url, size, 1);
            const double b = curlRun(c.url, c.curlOptions, 1);
            if (a <= 0 || b <= 0) {
                ours = a;
                theirs = b;
                break;
            }
            ours = ours < 0 ? a : std::min(ours, a);
            theirs = theirs < 0 ? b : std::min(theirs, b);
        }
        if (ours <= 0 || theirs <= 0) {
            std::printf("%-24s %12s %12s %8s\n", c.name, ours <= 0 ? "failed" : "-", theirs <= 0 ? "failed" : "-", "-");
            status = 1;
            continue;
        }
        const double mbOurs = static_cast<double>(size) / 1e6 / ours;
        const double mbCurl = static_cast<double>(size) / 1e6 / theirs;
        std::printf("%-24s %12.1f %12.1f %8.2f\n", c.name, mbOurs, mbCurl, mbOurs / mbCurl);
    }
    return status;
}
