/*
 * Builds and configures the TLS side of a client connection. makeContext creates a context with a
 * protocol floor and hands it to setupCertificates, which loads the key, certificate and
 * authorities from disk copies made by resaveFileToTemp. prepareStream then ties one stream to the
 * host it is meant to reach, which must happen before the handshake because the handshake uses
 * those settings. Setup failures surface as exceptions, so a half-configured context is not
 * returned.
 */
#include "http/ssl_sockstream.h"

#include "engine/Log.h"
#include "http/detail/app_files.h"

#include <boost/asio/ip/address.hpp>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>


namespace {

const char* const kTag = "http";

bool isIpAddress(const std::string& host) {
    boost::system::error_code ec;
    boost::asio::ip::make_address(host, ec);
    return !ec;
}

boost::system::error_code lastTlsError() {
    // Takes the oldest entry off OpenSSL's per-thread error queue, so call it right after the
    // failing call, on the same thread.
    return boost::system::error_code(static_cast<int>(::ERR_get_error()), boost::asio::error::get_ssl_category());
}

}  // namespace

bool ssl_sockstreambuf_device::isEndOfData(const boost::system::error_code& ec) {
    return ec == boost::asio::ssl::error::stream_truncated;
}

std::unique_ptr<boost::asio::ssl::context> ssl_sockstreambuf_device::makeContext() {
    auto context = std::make_unique<boost::asio::ssl::context>(boost::asio::ssl::context::tls_client);
    context->set_options(boost::asio::ssl::context::no_compression);
    // tls_client negotiates the version with the server; this sets the lowest one it may settle
    // on.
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
        // SNI only tells the server which certificate to present. The check of the name in that
        // certificate comes from SSL_set1_host below; without it, a trusted certificate issued for
        // another host would pass.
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
    // The same file supplies both parts, since the PEM reader picks out the block type it needs.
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
    // Without verify_peer an OpenSSL client completes the handshake even when the chain fails
    // verification.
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
    // The mask covers the group and other bits: 0600 & 077 is 0 and the copy stays, while 0644 &
    // 077 is 044 and it is rewritten.
    if (sockdetail::readWholeFile(path, copy, &mode) && copy == packaged && (mode & 077) == 0) return path;

    std::string error;
    if (!sockdetail::writeFileAtomic(path, packaged, 0600, &error)) {
        engine::logPrint(engine::LOG_ERROR, kTag, "Can't write to temporary file (%s)", error.c_str());
        throw std::runtime_error("Can't write to temporary file");
    }
    return path;
}
