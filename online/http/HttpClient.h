#pragma once
// A small blocking HTTP/1.1 client. One HttpClient is one request and its response, presented as
// a standard input/output stream:
//
//   httpclient::HttpClient client(httpclient::Method("PUT"), "https://host/api/x", seconds(5),
//                                 seconds(5), seconds(5), 65536);
//   client.headersOut()->add("Content-Type", "application/json");
//   client << body << std::flush;              // the body goes out in chunks
//   int status = client.getStatus();           // finishes the request
//   std::string reply = client.readBody();     // or read the stream; its end is the body's end
//
// Connecting, sending the request line and headers, the chunked request body, reading the status
// line and headers and decoding a length-delimited or chunked body all happen lazily inside the
// stream. "http" addresses use a sockstream, "https" addresses an ssl_sockstream. A client may
// hand its connection to the next client for the same server (keep-alive).
//
// Errors: httpclient::Error with the texts below, and the connection's own errors (time-outs,
// "Connection closed", the I/O library's system errors) unchanged. The client stream sets no
// exception mask: reading through its stream buffer (readBody, std::istreambuf_iterator, rdbuf)
// throws; the stream's own operators only set badbit. A failure inside the body comes after the
// body bytes that arrived before it: a read delivers those first, the next read throws. After any
// error the client is not usable.

#include "http/sockstream.h"
#include "http/ssl_sockstream.h"

#include <boost/optional.hpp>

#include <cstdint>
#include <exception>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace httpclient {

using Duration = sockdetail::Duration;

// Named limits.
constexpr unsigned kDefaultLineLimit = 65536;              // status and header line, with its end
constexpr std::size_t kMaxHeaderCount = 256;              // response header lines
constexpr std::uint64_t kDefaultMaxBodySize = 0xFFFFFFFFull;  // bytes of one response body

class HttpClient;

// A request method held as a number.
class Method {
public:
    enum : int {
        OPTIONS = 1,
        GET = 2,
        HEAD = 4,
        POST = 8,
        PUT = 16,
        DELETE = 32,
        TRACE = 64,
        CONNECT = 128,
    };
    Method(int value = 0) : _value(value) {}  // NOLINT: a method is its number
    // Exact, case-sensitive; any other text gives 0.
    explicit Method(const std::string& text) : _value(fromString(text)) {}
    static int fromString(const std::string& text);

    operator int() const { return _value; }  // NOLINT
    // "GET", ...; "UNKNOWN" for any other number.
    std::string toString() const;
    // Only POST and PUT carry a request body.
    bool hasBody() const { return _value == POST || _value == PUT; }

private:
    int _value;
};

// A response status held as its number.
class Status {
public:
    Status(int code = 200) : _code(code) {}  // NOLINT
    operator int() const { return _code; }   // NOLINT
    int code() const { return _code; }
    // "OK", "Not Found", ...; "Unknown" for a number without a phrase.
    std::string reason() const;

private:
    int _code;
};

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& text) : std::runtime_error(text) {}
};

class HeadersAlreadySent : public Error {
public:
    HeadersAlreadySent() : Error("Headers already sent") {}
};

// For callers that want to fail on a status; the client itself never throws it.
class HttpError : public Error {
public:
    explicit HttpError(Status status) : Error(status.reason()), _status(status) {}
    Status status() const { return _status; }

private:
    Status _status;
};

// A parsed address: scheme "http" or "https", host, port (80 or 443 unless given) and the path,
// everything from the first "/" after the host to the end (query included, unescaped).
struct Uri {
    // Throws Error "Invalid URI".
    explicit Uri(const std::string& address);

    bool secure = false;
    std::string host;
    std::uint16_t port = 80;
    std::string path;
};

// Header fields: names compare without regard to case, values keep their order.
// "Transfer-Encoding" belongs to the client: add, set and remove leave it alone, clear keeps it.
class Headers {
public:
    class Name {
    public:
        Name(const std::string& text);  // NOLINT
        Name(const char* text) : Name(std::string(text)) {}  // NOLINT
        const std::string& text() const { return _text; }    // as first given
        const std::string& lower() const { return _lower; }
        bool operator<(const Name& o) const { return _lower < o._lower; }
        bool operator==(const std::string& text) const;

    private:
        std::string _text;
        std::string _lower;
    };
    using Map = std::map<Name, std::vector<std::string>>;

    explicit Headers(const HttpClient* client) : _client(client) {}
    // Parses response header lines from `in` up to the empty line. Throws Error "Header line too
    // long" (a line of `lineLimit` characters or more, or the end of the data), "Invalid header
    // line" (no ":") or "Too many headers" (more than `maxCount` lines).
    Headers(const HttpClient* client, std::streambuf& in, std::size_t lineLimit, std::size_t maxCount = kMaxHeaderCount);

    boost::optional<std::string> get(const Name& name, std::size_t index = 0) const;
    std::vector<std::string> getList(const Name& name) const;
    bool has(const Name& name) const { return _map.count(name) != 0; }
    void add(const Name& name, const std::string& value);
    void set(const Name& name, const std::string& value);
    void remove(const Name& name);
    void clear();
    // The same without the "Transfer-Encoding" guard.
    void add_(const Name& name, const std::string& value);
    void set_(const Name& name, const std::string& value);
    void remove_(const Name& name);

    const Map& map() const { return _map; }
    const HttpClient* client() const { return _client; }

private:
    static bool isGuarded(const Name& name);
    const HttpClient* _client;
    Map _map;
};

namespace detail {
// The client's connection: an owned sockstream or ssl_sockstream, or any stream given to it.
class Connection {
public:
    virtual ~Connection() = default;
    virtual std::iostream& stream() = 0;
    virtual bool connected() const = 0;
    // Whatever has arrived, at least one byte unless the data ended (0), at most `count`.
    virtual std::streamsize readSome(char* buffer, std::streamsize count) = 0;
    virtual bool secure() const = 0;
    virtual void connect(const std::string& host, std::uint16_t port, Duration c, Duration r, Duration w) = 0;
    virtual void abort() = 0;
};
}  // namespace detail

// The client's stream buffer: request body out as chunks, response body in, decoded.
class HttpStreambuf : public std::streambuf {
public:
    static constexpr std::size_t kOutSize = 4096;   // put area; one more byte takes the overflow
    static constexpr std::size_t kPutBack = 1024;
    static constexpr std::size_t kInSize = 4096;
    // A caller's read of at least kInSize bytes skips the buffer, up to this many at a time.
    static constexpr std::size_t kDirectReadSize = 256 * 1024;

    explicit HttpStreambuf(HttpClient& client);
    HttpStreambuf(const HttpStreambuf&) = delete;
    HttpStreambuf& operator=(const HttpStreambuf&) = delete;

    // Selects the response body: `length` bytes, or chunked when negative.
    void attach(long length);
    // Selects a body that ends where the connection ends (HTTP/1.0 replies without a length).
    void attachUntilClose();
    // Writes the last chunk and the empty trailer, once, and flushes the connection.
    void finish();
    // Sends the pending request body bytes as one chunk (connecting first if needed). True while
    // the connection is good.
    bool flush_();
    // True once the whole response body has been delivered.
    bool bodyComplete() const;

protected:
    int_type overflow(int_type c) override;
    int sync() override;
    int_type underflow() override;
    std::streamsize xsgetn(char* s, std::streamsize n) override;

private:
    friend class HttpClient;
    std::streambuf& connection();
    int_type underflow_plain();
    int_type underflow_chunked();
    // Chunked reader: up to `count` decoded bytes; 0 at the end of the body.
    std::streamsize read(char* buffer, std::streamsize count);
    void readChunks(char* buffer, std::streamsize count, std::streamsize& delivered);
    void readInto(char* s, std::streamsize n, std::streamsize& done);
    // Raw body bytes, at most `count`, into `buffer`; 0 at the end of the body.
    std::streamsize readBody(char* buffer, std::streamsize count);
    void countBody(std::streamsize n);
    std::streamsize connectionReadSome(char* buffer, std::streamsize count);

    HttpClient& _client;
    char _out[kOutSize + 1];
    char _in[kPutBack + kInSize];
    bool _terminatorSent = false;
    long _remaining = 0;  // plain: body bytes left; chunked: bytes left in the current chunk
    bool _chunked = false;
    bool _lastChunkRead = false;
    bool _untilClose = false;
    bool _attached = false;
    std::uint64_t _bodyRead = 0;
    std::exception_ptr _writeError;  // the first failure while sending the body
    std::exception_ptr _readError;   // a body failure held back behind bytes already delivered
};

class HttpClient : public std::iostream {
public:
    // One request to `address`; nothing is sent yet. `lineLimit`: a status or header line is
    // accepted with at most lineLimit - 1 characters before its line feed. Throws Error "Invalid
    // URI".
    HttpClient(Method method, const std::string& address, Duration connectTimeout, Duration readTimeout,
               Duration writeTimeout, unsigned lineLimit);
    // The next request on the connection of `previous` (keep-alive), which is left without one.
    // The line limit is copied; the time-outs are zero. When `previous` cannot hand over a clean
    // connection (its response not read to its end, the server closing it with "Connection:
    // close" or as HTTP/1.0 without "keep-alive", another scheme, none left), the new client
    // opens its own with the time-outs of `previous`.
    HttpClient(Method method, const std::string& address, HttpClient& previous);
    // The request over a stream that is already connected (an attached socket, a test stream).
    HttpClient(Method method, const std::string& address, std::unique_ptr<std::iostream> connection, unsigned lineLimit);
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    // Closes the connection; sends nothing.
    ~HttpClient() override;

    // The request headers ("Host" is set). Throws HeadersAlreadySent once they went out.
    std::shared_ptr<Headers> headersOut();
    // Connects when needed and writes the request line and headers (not flushed). Throws
    // HeadersAlreadySent the second time, and the connection's errors.
    void sendHeaders();
    // Sends the rest of the request and reads the status line and headers; once. Throws Error
    // "Invalid response line", "Header line too long", "Invalid header line", "Too many headers",
    // "Unknown transfer encoding", "Unsupported content encoding", "Missing content length",
    // "Body too large", and connection errors. A response without a length or chunked encoding
    // has a body that runs to the end of the connection.
    void finishRequest();
    // The response headers; finishes the request first.
    std::shared_ptr<Headers> headersIn();

    // Valid after finishRequest (200 before).
    Status status() const { return _status; }
    // Finishes the request and returns the status number.
    int getStatus();
    // The response's "Content-Type" value and its media type (up to the first ";");
    // "application/octet-stream" when the response names none.
    const std::string& contentType() const { return _contentType; }
    const std::string& mediaType() const { return _mediaType; }

    // Finishes the request and reads the whole (remaining) body. Throws the body's errors.
    std::string readBody();

    // Largest response body accepted (bytes); a larger one fails with "Body too large".
    void setMaxBodySize(std::uint64_t bytes) { _maxBodySize = bytes; }

    // Aborts the connection from any thread; a blocked call leaves with its time-out error.
    void abort();

    const Uri& uri() const { return _uri; }
    Method method() const { return _method; }
    unsigned lineLimit() const { return _lineLimit; }

private:
    friend class HttpStreambuf;
    void init();
    std::unique_ptr<detail::Connection> takeConnection();
    std::iostream& connection();
    bool reusable() const;

    unsigned _lineLimit;
    Method _method;
    Uri _uri;
    Duration _connectTimeout;
    Duration _readTimeout;
    Duration _writeTimeout;
    std::unique_ptr<detail::Connection> _connection;
    mutable std::mutex _connectionMutex;  // guards _connection against abort from another thread
    Status _status = 200;
    std::shared_ptr<Headers> _headersOut;
    std::string _contentType = "application/octet-stream";
    std::string _mediaType = "application/octet-stream";
    bool _headersSent = false;
    bool _finished = false;
    bool _serverKeepsConnection = false;  // after the response headers: the connection may be reused
    std::uint64_t _maxBodySize = kDefaultMaxBodySize;
    HttpStreambuf _buffer;
    std::shared_ptr<Headers> _headersIn;
};

}  // namespace httpclient
