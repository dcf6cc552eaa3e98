#include "http/ssl_sockstream.h"

#include "engine/Log.h"
#include "http/detail/app_files.h"

#include <boost/asio/ip/address.hpp>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kTag = "http";

bool isIpAddress(const std::string& host) {
    boost::system::error_code ec;
    boost::asio::ip::make_address(host, ec);
    return !ec;
}

boost::system::error_code lastTlsError() {
    return boost::system::error_code(static_cast<int>(::ERR_get_error()), boost::asio::error::get_ssl_category());
}

// Reads a whole regular file; false when it cannot be opened.
bool readFile(const std::string& path, std::string& bytes, mode_t* mode) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    if (mode) *mode = st.st_mode;
    bytes.clear();
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

// Writes `bytes` to a temporary file readable by the user only, flushes it and renames it over
// `path`. False on any failure (the temporary file is removed).
bool writePrivateFile(const std::string& path, const std::string& bytes) {
    const std::string temp = path + ".tmp";
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace

bool ssl_sockstreambuf_device::isEndOfData(const boost::system::error_code& ec) {
    return ec == boost::asio::ssl::error::stream_truncated;
}

std::unique_ptr<boost::asio::ssl::context> ssl_sockstreambuf_device::makeContext() {
    auto context = std::make_unique<boost::asio::ssl::context>(boost::asio::ssl::context::tls_client);
    context->set_options(boost::asio::ssl::context::no_compression);
    if (::SSL_CTX_set_min_proto_version(context->native_handle(), TLS1_2_VERSION) != 1)
        throw boost::system::system_error(lastTlsError(), "set_min_proto_version");
    setupCertificates(*context);
    return context;
}

void ssl_sockstreambuf_device::prepareStream(ssl_tcp_stream& stream, const std::string& host) {
    SSL* ssl = stream.native_handle();
    if (isIpAddress(host)) {
        // No SNI for an address; the certificate must name the address itself.
        if (::X509_VERIFY_PARAM_set1_ip_asc(::SSL_get0_param(ssl), host.c_str()) != 1)
            throw boost::system::system_error(lastTlsError(), "set1_ip");
    } else {
        if (::SSL_set_tlsext_host_name(ssl, host.c_str()) != 1)
            throw boost::system::system_error(lastTlsError(), "set_tlsext_host_name");
        ::SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        if (::SSL_set1_host(ssl, host.c_str()) != 1) throw boost::system::system_error(lastTlsError(), "set1_host");
    }
}

boost::asio::ssl::context& setupCertificates(boost::asio::ssl::context& context) {
    boost::system::error_code ec;
    context.use_private_key_file(resaveFileToTemp("client.pem"), boost::asio::ssl::context::pem, ec);
    if (ec) {
        engine::logPrint(engine::LOG_ERROR, kTag, "e1 %s", ec.message().c_str());
        throw boost::system::system_error(ec);
    }
    context.use_certificate_file(resaveFileToTemp("client.pem"), boost::asio::ssl::context::pem, ec);
    if (ec) {
        engine::logPrint(engine::LOG_ERROR, kTag, "e2 %s", ec.message().c_str());
        throw boost::system::system_error(ec);
    }
    context.load_verify_file(resaveFileToTemp("cacert.pem"), ec);
    if (ec) {
        engine::logPrint(engine::LOG_ERROR, kTag, "e3 %s", ec.message().c_str());
        throw boost::system::system_error(ec);
    }
    context.set_verify_mode(boost::asio::ssl::verify_peer | boost::asio::ssl::verify_fail_if_no_peer_cert, ec);
    if (ec) throw boost::system::system_error(ec, "set_verify_mode");
    return context;
}

std::string resaveFileToTemp(const std::string& name) {
    const std::string path = sockdetail::writablePath() + name;
    std::string packaged;
    if (!sockdetail::readPackagedFile(name, packaged)) throw std::runtime_error("File not exists");
    if (packaged.empty()) throw std::runtime_error("Can't read file");

    // A copy is kept only while it matches the package and nobody else can read it; anything
    // else (a stale copy after an update, a planted file, loose permissions) is replaced.
    std::string copy;
    mode_t mode = 0;
    if (readFile(path, copy, &mode) && copy == packaged && (mode & 077) == 0) return path;

    if (!writePrivateFile(path, packaged)) {
        engine::logPrint(engine::LOG_ERROR, kTag, "Can't write to temporary file");
        throw std::runtime_error("Can't write to temporary file");
    }
    return path;
}
