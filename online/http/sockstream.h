#pragma once
// A blocking, bidirectional byte stream over one TCP connection in which the connect, every read
// and every write is bounded by a time-out of its own.
//
//   sockstream s("127.0.0.1", 8080, seconds(5), seconds(5), seconds(5));
//   s << "GET / HTTP/1.1\r\n..." << std::flush;
//
// Underneath, each connection runs its own I/O loop on its own thread; the caller's thread waits
// for every operation on a condition variable (an interruption point of the thread library).
// Device failures leave stream operations as the nested error classes below or as the I/O
// library's system error; the end of the data sets end-of-file.

#include "http/detail/socket_device.h"
#include "http/detail/socket_stream.h"

#include <cstdint>
#include <stdexcept>
#include <string>

// The connection: I/O loop, thread, resolver, socket, time-outs and the timed waits.
class sockstreambuf_device
    : public sockdetail::basic_socket_device<sockstreambuf_device, boost::asio::ip::tcp::socket, sockdetail::no_context> {
public:
    using Duration = sockdetail::Duration;

    // A write found the peer gone, or the connection was closed before.
    struct connection_closed : std::runtime_error {
        connection_closed() : std::runtime_error("Connection closed") {}
    };
    // Resolve and connect did not finish within the connect time-out, or were aborted.
    struct connect_timeout : std::runtime_error {
        connect_timeout() : std::runtime_error("Connect timeout") {}
    };
    // A read did not complete within the read time-out, or was aborted.
    struct read_timeout : std::runtime_error {
        read_timeout() : std::runtime_error("Read timeout") {}
    };
    // A write did not complete within the write time-out, or was aborted.
    struct write_timeout : std::runtime_error {
        write_timeout() : std::runtime_error("Write timeout") {}
    };

    sockstreambuf_device(Duration readTimeout, Duration writeTimeout) : basic_socket_device(readTimeout, writeTimeout) {}
    sockstreambuf_device(const sockstreambuf_device& other) = default;

    // Resolves host (any address family configured here) and connects to its endpoints in turn,
    // all within `timeout`. Throws connect_timeout, the system error of the resolver or of the
    // last endpoint, or std::runtime_error "socketstreambuf_device already attached/connected".
    void connect(const std::string& host, std::uint16_t port, Duration timeout) { connectDevice(host, port, timeout); }
    // Borrows a connected socket; its owner runs the socket's loop and closes it.
    void attach(boost::asio::ip::tcp::socket& socket) { attachDevice(socket); }

    static bool isEndOfData(const boost::system::error_code&) { return false; }
};

// Stream buffer over one device (see sockstream).
class sockstreambuf : public sockdetail::basic_sockstreambuf<sockstreambuf_device> {
public:
    using Duration = sockdetail::Duration;

    sockstreambuf() = default;
    sockstreambuf(const std::string& host, std::uint16_t port, Duration connectTimeout, Duration readTimeout,
                  Duration writeTimeout) {
        connect(host, port, connectTimeout, readTimeout, writeTimeout);
    }
    sockstreambuf(boost::asio::ip::tcp::socket& socket, Duration readTimeout, Duration writeTimeout) {
        attach(socket, readTimeout, writeTimeout);
    }

    // Opens the buffer on a new device and connects it (failures as the device's connect; a
    // second call fails with "already open").
    void connect(const std::string& host, std::uint16_t port, Duration connectTimeout, Duration readTimeout,
                 Duration writeTimeout) {
        openDevice(readTimeout, writeTimeout).connect(host, port, connectTimeout);
    }
    void attach(boost::asio::ip::tcp::socket& socket, Duration readTimeout, Duration writeTimeout) {
        openDevice(readTimeout, writeTimeout).attach(socket);
    }
};

// The stream the callers use. Not copyable; connects at most once (make a new stream for a new
// connection).
class sockstream : public sockdetail::basic_sockstream<sockstreambuf> {
public:
    using Duration = sockdetail::Duration;

    sockstream() = default;
    sockstream(const std::string& host, std::uint16_t port, Duration connectTimeout, Duration readTimeout,
               Duration writeTimeout) {
        connect(host, port, connectTimeout, readTimeout, writeTimeout);
    }
    sockstream(boost::asio::ip::tcp::socket& socket, Duration readTimeout, Duration writeTimeout) {
        attach(socket, readTimeout, writeTimeout);
    }

    // Connects (see sockstreambuf::connect) and makes the stream throw when it goes bad.
    void connect(const std::string& host, std::uint16_t port, Duration connectTimeout, Duration readTimeout,
                 Duration writeTimeout) {
        _buffer.connect(host, port, connectTimeout, readTimeout, writeTimeout);
        useBuffer();
    }
    // The same over a socket the caller connected and whose loop the caller runs.
    void attach(boost::asio::ip::tcp::socket& socket, Duration readTimeout, Duration writeTimeout) {
        _buffer.attach(socket, readTimeout, writeTimeout);
        useBuffer();
    }
};
