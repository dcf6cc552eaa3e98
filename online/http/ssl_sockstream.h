#pragma once
// The TLS counterpart of sockstream: a blocking byte stream over one TLS connection with the same
// connect, read and write time-outs, the same I/O thread per connection and the same error texts.
//
// Every connect builds a fresh client context (TLS 1.2 or later, compression off) that presents
// the application's client key and certificate ("client.pem") and trusts only the authorities
// of "cacert.pem", both packaged with the application; the server's certificate chain and its
// host name (or IP address) are verified during the handshake, and the host name is sent as SNI.

#include "http/detail/socket_device.h"
#include "http/detail/socket_stream.h"

#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream.hpp>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

using ssl_tcp_stream = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;

// The TLS connection: I/O loop, thread, resolver, TLS context, TLS stream, time-outs, waits.
class ssl_sockstreambuf_device
    : public sockdetail::basic_socket_device<ssl_sockstreambuf_device, ssl_tcp_stream, boost::asio::ssl::context> {
public:
    using Duration = sockdetail::Duration;

    struct connection_closed : std::runtime_error {
        connection_closed() : std::runtime_error("Connection closed") {}
    };
    struct connect_timeout : std::runtime_error {
        connect_timeout() : std::runtime_error("Connect timeout") {}
    };
    struct read_timeout : std::runtime_error {
        read_timeout() : std::runtime_error("Read timeout") {}
    };
    struct write_timeout : std::runtime_error {
        write_timeout() : std::runtime_error("Write timeout") {}
    };

    ssl_sockstreambuf_device(Duration readTimeout, Duration writeTimeout) : basic_socket_device(readTimeout, writeTimeout) {}
    ssl_sockstreambuf_device(const ssl_sockstreambuf_device& other) = default;

    // Builds the client context (see setupCertificates; its failures leave before any network
    // traffic), then resolves, connects and shakes hands within `timeout`. A certificate that is
    // not trusted or not issued for `host` fails the handshake with the TLS library's system
    // error; other failures as the plain device.
    void connect(const std::string& host, std::uint16_t port, Duration timeout) { connectDevice(host, port, timeout); }
    // Borrows a context and a TLS stream that the caller connected (and shook hands on) and
    // whose loop the caller runs.
    void attach(boost::asio::ssl::context& context, ssl_tcp_stream& stream) {
        attachDevice(stream);
        borrowContext(&context);
    }

    // Hooks of the shared device.
    static bool isEndOfData(const boost::system::error_code& ec);
    std::unique_ptr<boost::asio::ssl::context> makeContext();
    void prepareStream(ssl_tcp_stream& stream, const std::string& host);
};

class ssl_sockstreambuf : public sockdetail::basic_sockstreambuf<ssl_sockstreambuf_device> {
public:
    using Duration = sockdetail::Duration;

    ssl_sockstreambuf() = default;
    ssl_sockstreambuf(const std::string& host, std::uint16_t port, Duration connectTimeout, Duration readTimeout,
                      Duration writeTimeout) {
        connect(host, port, connectTimeout, readTimeout, writeTimeout);
    }
    ssl_sockstreambuf(boost::asio::ssl::context& context, ssl_tcp_stream& stream, Duration readTimeout,
                      Duration writeTimeout) {
        attach(context, stream, readTimeout, writeTimeout);
    }

    void connect(const std::string& host, std::uint16_t port, Duration connectTimeout, Duration readTimeout,
                 Duration writeTimeout) {
        openDevice(readTimeout, writeTimeout).connect(host, port, connectTimeout);
    }
    void attach(boost::asio::ssl::context& context, ssl_tcp_stream& stream, Duration readTimeout, Duration writeTimeout) {
        openDevice(readTimeout, writeTimeout).attach(context, stream);
    }
};

class ssl_sockstream : public sockdetail::basic_sockstream<ssl_sockstreambuf> {
public:
    using Duration = sockdetail::Duration;

    ssl_sockstream() = default;
    ssl_sockstream(const std::string& host, std::uint16_t port, Duration connectTimeout, Duration readTimeout,
                   Duration writeTimeout) {
        connect(host, port, connectTimeout, readTimeout, writeTimeout);
    }
    ssl_sockstream(boost::asio::ssl::context& context, ssl_tcp_stream& stream, Duration readTimeout, Duration writeTimeout) {
        attach(context, stream, readTimeout, writeTimeout);
    }

    void connect(const std::string& host, std::uint16_t port, Duration connectTimeout, Duration readTimeout,
                 Duration writeTimeout) {
        _buffer.connect(host, port, connectTimeout, readTimeout, writeTimeout);
        useBuffer();
    }
    void attach(boost::asio::ssl::context& context, ssl_tcp_stream& stream, Duration readTimeout, Duration writeTimeout) {
        _buffer.attach(context, stream, readTimeout, writeTimeout);
        useBuffer();
    }
};

// Loads the client key and certificate from "client.pem" and the trusted authorities from
// "cacert.pem" (each through resaveFileToTemp) into `context`, and makes it verify the peer and
// refuse a peer without a certificate. Returns `context`. Throws std::runtime_error from
// resaveFileToTemp, and the I/O library's system error (after a log line "e1 %s", "e2 %s" or
// "e3 %s") when the TLS library refuses a file.
boost::asio::ssl::context& setupCertificates(boost::asio::ssl::context& context);

// The full path of an up-to-date copy of the packaged file `name` in the writable folder, for
// the TLS library to open by path. The copy is readable and writable by the user only, and it is
// rewritten whenever its bytes differ from the packaged file's. Throws std::runtime_error
// "File not exists" (no packaged file of that name), "Can't read file" (empty or unreadable) or
// "Can't write to temporary file".
std::string resaveFileToTemp(const std::string& name);
