/*
 * Implements an HTTP/1.x client as an iostream whose stream buffer translates between the caller's
 * bytes and the framing on the connection. Written bytes are collected and sent as chunks,
 * preceded by the request headers on the first flush. The first read, or a query for status or
 * response headers, runs finishRequest(), which ends the request, parses the response head and
 * tells the buffer how the body is delimited. Write failures are stored and rethrown there; read
 * failures that follow delivered bytes surface on the next read. A connection can pass to another
 * client once its response has been read completely.
 */
#include "http/HttpClient.h"

#include "engine/Log.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <locale>

namespace httpclient {

namespace {

const char* const kTag = "http";

// Interim (1xx) responses skipped before the final one.
constexpr int kMaxInterimResponses = 16;
// Chunk-size lines hold at most 77 characters, the lines after chunk data at most one.
constexpr std::size_t kChunkLineLimit = 78;
// Leaves room for just the carriage return: for "\r\n" readLine stores one character, drops it and
// returns an empty line, while a second character before the line feed gives tooLong.
constexpr std::size_t kChunkEndLimit = 2;

// Converts ASCII letters by hand, so matching header names and tokens does not depend on the
// locale.
std::string lowered(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// After tooLong the rest of the line is still unread, and after end the line may hold a fragment;
// in both cases the connection can no longer be parsed.
enum class LineResult { ok, tooLong, end };

// Reads up to a line feed; at most limit - 1 characters before it; drops one carriage return
// at the end. Device errors leave as they are.
LineResult readLine(std::streambuf& in, std::string& line, std::size_t limit) {
    line.clear();
    using Traits = std::streambuf::traits_type;
    for (;;) {
        const Traits::int_type c = in.sbumpc();
        if (Traits::eq_int_type(c, Traits::eof())) return LineResult::end;
        if (c == '\n') break;
        // Tested after the line feed, so with a limit of 78 a line of 77 characters passes and a
        // 78th fails. The carriage return counts as one of them.
        if (line.size() + 1 >= limit) return LineResult::tooLong;
        line.push_back(Traits::to_char_type(c));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return LineResult::ok;
}

// Whatever has arrived in a stream buffer, at least one byte unless the data ended: at most
// `count`.
std::streamsize streambufReadSome(std::streambuf& in, char* buffer, std::streamsize count) {
    using Traits = std::streambuf::traits_type;
    if (count <= 0) return 0;
    // sgetc() waits for the first byte without consuming it. Asking afterwards for no more than
    // in_avail() keeps sgetn() from waiting until the whole count is there.
    if (Traits::eq_int_type(in.sgetc(), Traits::eof())) return 0;
    // in_avail() may report 0 or -1 for a stream that cannot tell, yet the byte just seen is
    // there, hence the minimum of 1.
    const std::streamsize available = std::max<std::streamsize>(1, in.in_avail());
    return in.sgetn(buffer, std::min(count, available));
}

bool parseDecimal(const std::string& text, std::uint64_t max, std::uint64_t& value) {
    // 20 digits are the length of the largest 64-bit value; longer text is refused even if it is
    // all leading zeros.
    if (text.empty() || text.size() > 20) return false;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, value, 10);
    // The end check refuses trailing text such as "80x", and from_chars itself takes no sign or
    // blank and reports overflow. The value may have been written even when the result is false.
    return r.ec == std::errc() && r.ptr == end && value <= max;
}

// Whether a "Connection" value of `headers` lists `token` (case aside).
bool connectionHas(const Headers& headers, const std::string& token) {
    for (const std::string& value : headers.getList("Connection")) {
        std::size_t from = 0;
        for (;;) {
            const std::size_t comma = value.find(',', from);
            std::string part = value.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
            const std::size_t first = part.find_first_not_of(" \t");
            const std::size_t last = part.find_last_not_of(" \t");
            // A part of nothing but blanks has no first position, and substr with npos would
            // throw, so it becomes an empty string.
            part = first == std::string::npos ? std::string() : part.substr(first, last - first + 1);
            if (lowered(part) == token) return true;
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
    }
    return false;
}

// The cast to unsigned char matters where char is signed: bytes from 0x80 up would be negative
// there and count as control characters.
bool hasControlOrSpace(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == '\x7f'; });
}

// Adapts a plain or TLS socket stream to the interface the client uses. It starts unconnected;
// sendHeaders() connects it when the request first goes out.
template <class Stream>
class SocketConnection : public detail::Connection {
public:
    explicit SocketConnection(bool secure) : _secure(secure) {}
    std::iostream& stream() override { return _stream; }
    bool connected() const override { return _stream.connected(); }
    std::streamsize readSome(char* buffer, std::streamsize count) override {
        return _stream.rdbuf()->readSome(buffer, count);
    }
    bool secure() const override { return _secure; }
    void connect(const std::string& host, std::uint16_t port, Duration c, Duration r, Duration w) override {
        _stream.connect(host, port, c, r, w);
    }
    void abort() override { _stream.rdbuf()->abort(); }

private:
    Stream _stream;
    bool _secure;
};

// Wraps a stream the caller has already opened and takes ownership of it. It reports itself
// connected, so sendHeaders() skips connect(), and abort() has no effect on it.
class GivenConnection : public detail::Connection {
public:
    GivenConnection(std::unique_ptr<std::iostream> stream, bool secure) : _stream(std::move(stream)), _secure(secure) {}
    std::iostream& stream() override { return *_stream; }
    bool connected() const override { return true; }
    std::streamsize readSome(char* buffer, std::streamsize count) override {
        return streambufReadSome(*_stream->rdbuf(), buffer, count);
    }
    bool secure() const override { return _secure; }
    void connect(const std::string&, std::uint16_t, Duration, Duration, Duration) override {}
    void abort() override {}

private:
    std::unique_ptr<std::iostream> _stream;
    bool _secure;
};

std::unique_ptr<detail::Connection> makeConnection(bool secure) {
    if (secure) return std::make_unique<SocketConnection<ssl_sockstream>>(true);
    return std::make_unique<SocketConnection<sockstream>>(false);
}

}  // namespace

// ---- Method, Status -------------------------------------------------------------------------

namespace {
const struct {
    int value;
    const char* text;
} kMethods[] = {
    {Method::OPTIONS, "OPTIONS"}, {Method::GET, "GET"},       {Method::HEAD, "HEAD"},   {Method::POST, "POST"},
    {Method::PUT, "PUT"},         {Method::DELETE, "DELETE"}, {Method::TRACE, "TRACE"}, {Method::CONNECT, "CONNECT"},
};
}  // namespace

// The match is exact, including case; text not in the table gives 0.
int Method::fromString(const std::string& text) {
    for (const auto& m : kMethods) {
        if (text == m.text) return m.value;
    }
    return 0;
}

std::string Method::toString() const {
    for (const auto& m : kMethods) {
        if (_value == m.value) return m.text;
    }
    return "UNKNOWN";
}

// The text comes from this table, not from the server: finishRequest() keeps just the number of
// the response line.
std::string Status::reason() const {
    switch (_code) {
        case 100: return "Continue";
        case 101: return "Switching Protocols";
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 203: return "Non-Authoritative Information";
        case 204: return "No Content";
        case 205: return "Reset Content";
        case 206: return "Partial Content";
        case 300: return "Multiple Choices";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 305: return "Use Proxy";
        case 307: return "Temporary Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 402: return "Payment Required";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 406: return "Not Acceptable";
        case 407: return "Proxy Authentication Required";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 411: return "Length Required";
        case 412: return "Precondition Failed";
        case 413: return "Request Entity Too Large";
        case 414: return "Request-URI Too Long";
        case 415: return "Unsupported Media Type";
        case 416: return "Request Range Not Satisfiable";
        case 417: return "Expectation Failed";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        case 505: return "HTTP Version Not Supported";
        default: return "Unknown";
    }
}

// ---- Uri ------------------------------------------------------------------------------------

Uri::Uri(const std::string& address) {
    const auto fail = [] { return Error("Invalid URI"); };
    const std::size_t scheme = address.find("://");
    if (scheme == std::string::npos) throw fail();
    const std::string name = address.substr(0, scheme);
    if (name == "https") {
        secure = true;
        port = 443;
    } else if (name == "http") {
        secure = false;
        port = 80;
    } else {
        throw fail();
    }
    const std::size_t start = scheme + 3;
    // Whichever comes first decides: a colon before the first slash starts a port, while one after
    // it belongs to the path. An address with neither is refused, so the slash is mandatory.
    const std::size_t stop = address.find_first_of("/:", start);
    if (stop == std::string::npos) throw fail();
    host = address.substr(start, stop - start);
    std::size_t slash = stop;
    if (address[stop] == ':') {
        slash = address.find('/', stop + 1);
        if (slash == std::string::npos) throw fail();
        std::uint64_t value = 0;
        // With "host:8080/a" after the scheme, the four characters between colon and slash give
        // port 8080. An empty port or 65536 is refused.
        if (!parseDecimal(address.substr(stop + 1, slash - stop - 1), 65535, value)) throw fail();
        port = static_cast<std::uint16_t>(value);
    }
    path = address.substr(slash);
    // Nothing in an address may end the request line early or smuggle a header into it.
    if (host.empty() || hasControlOrSpace(host) || hasControlOrSpace(path)) throw fail();
}

// ---- Headers --------------------------------------------------------------------------------

Headers::Name::Name(const std::string& text) : _text(text), _lower(lowered(text)) {}

bool Headers::Name::operator==(const std::string& text) const { return _lower == lowered(text); }

// Consumes the header block up to and including its empty line, leaving the stream at the first
// body byte. A stream that ends early is reported like a line that is too long.
Headers::Headers(const HttpClient* client, std::streambuf& in, std::size_t lineLimit, std::size_t maxCount)
    : _client(client) {
    std::string line;
    std::size_t count = 0;
    for (;;) {
        if (readLine(in, line, lineLimit) != LineResult::ok) throw Error("Header line too long");
        if (line.empty()) break;
        if (++count > maxCount) throw Error("Too many headers");
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) throw Error("Invalid header line");
        std::size_t value = colon + 1;
        while (value < line.size() && line[value] == ' ') ++value;
        // Uses the unguarded add_, because the server's Transfer-Encoding has to be stored for
        // finishRequest() to find it.
        add_(line.substr(0, colon), line.substr(value));
    }
}

// Body framing belongs to the client: a caller's own Transfer-Encoding could contradict the chunks
// flush_() writes. The public setters skip this name silently, and sendHeaders() sets it through
// set_().
bool Headers::isGuarded(const Name& name) { return name.lower() == "transfer-encoding"; }

// The index picks among repeated headers of one name, in order of arrival; one past the last gives
// none.
boost::optional<std::string> Headers::get(const Name& name, std::size_t index) const {
    const auto it = _map.find(name);
    if (it == _map.end() || it->second.size() <= index) return boost::none;
    return it->second[index];
}

std::vector<std::string> Headers::getList(const Name& name) const {
    const auto it = _map.find(name);
    return it == _map.end() ? std::vector<std::string>() : it->second;
}

void Headers::add(const Name& name, const std::string& value) {
    if (!isGuarded(name)) add_(name, value);
}
void Headers::set(const Name& name, const std::string& value) {
    if (!isGuarded(name)) set_(name, value);
}
void Headers::remove(const Name& name) {
    if (!isGuarded(name)) remove_(name);
}
void Headers::clear() {
    for (auto it = _map.begin(); it != _map.end();) {
        // erase() returns the following entry, so the iterator stays valid while entries are
        // dropped; guarded ones remain.
        it = isGuarded(it->first) ? std::next(it) : _map.erase(it);
    }
}
void Headers::add_(const Name& name, const std::string& value) { _map[name].push_back(value); }
void Headers::set_(const Name& name, const std::string& value) { _map[name] = {value}; }
void Headers::remove_(const Name& name) { _map.erase(name); }

// ---- HttpStreambuf --------------------------------------------------------------------------

HttpStreambuf::HttpStreambuf(HttpClient& client) : _client(client) {
    setp(_out, _out + kOutSize);
    // An empty read area makes the first read call underflow(). It starts kPutBack bytes in, which
    // leaves room to keep old bytes in front of new ones.
    setg(_in + kPutBack, _in + kPutBack, _in + kPutBack);
}

std::streambuf& HttpStreambuf::connection() { return *_client.connection().rdbuf(); }

// A negative length selects chunked framing, 0 means no body. _remaining counts the rest of the
// whole body for a fixed length, but the rest of the current chunk when chunked.
void HttpStreambuf::attach(long length) {
    _attached = true;
    _untilClose = false;
    _lastChunkRead = false;
    _chunked = length < 0;
    _remaining = _chunked ? 0 : length;
}

void HttpStreambuf::attachUntilClose() {
    attach(0);
    // Set after attach(), which clears it.
    _untilClose = true;
}

// False until a response head has been parsed. A body that runs to the end of the connection is
// not complete in this sense either, as nothing could follow it there.
bool HttpStreambuf::bodyComplete() const {
    if (!_attached || _untilClose) return false;
    return _chunked ? _lastChunkRead : _remaining == 0;
}

void HttpStreambuf::finish() {
    if (_terminatorSent) return;
    // Marked before writing, so the closing zero chunk goes out once at most; a second one would
    // be read as part of the next request.
    _terminatorSent = true;
    std::iostream& out = _client.connection();
    out.write("0\r\n\r\n", 5);
    out.flush();
}

// Sends the pending bytes as one chunk, after the headers if these are still due. It does not
// flush the connection's own stream; finishRequest() sees to that.
bool HttpStreambuf::flush_() {
    if (!_client._headersSent) _client.sendHeaders();
    const std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
    // The area is emptied before the write, so a failed write does not send the same bytes again.
    setp(_out, _out + kOutSize);
    std::iostream& out = _client.connection();
    // An empty flush must write nothing, because a chunk of size 0 would end the body. Bytes
    // written for a method without a body are discarded.
    if (_client._method.hasBody() && pending > 0) {
        char head[24];
        // The size is hexadecimal: 300 pending bytes give "12c". A 64-bit size needs at most 16
        // digits, so two places are left for the line end.
        const auto r = std::to_chars(head, head + sizeof head - 2, pending, 16);
        char* end = r.ptr;
        *end++ = '\r';
        *end++ = '\n';
        out.write(head, end - head);
        out.write(_out, static_cast<std::streamsize>(pending));
        out.write("\r\n", 2);
    }
    return !out.fail();
}

HttpStreambuf::int_type HttpStreambuf::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::eof();
    try {
        // Once an established connection has failed, further chunks are not attempted.
        if (_client._connection && _client._connection->connected() && _client.connection().fail()) return traits_type::eof();
        // The reserved last byte takes the character; all 4097 bytes go out as one chunk.
        const int pending = static_cast<int>(pptr() - pbase());
        _out[pending] = traits_type::to_char_type(c);
        // The area is stretched by one so that flush_() counts the extra character; flush_() then
        // restores the normal size and with it the reserved byte.
        setp(_out, _out + pending + 1);
        pbump(pending + 1);
        return flush_() ? traits_type::not_eof(c) : traits_type::eof();
    } catch (...) {
        // Stream operations report failure just as a state bit, so the exception is kept for
        // finishRequest() to rethrow. The first one wins, being closest to the cause.
        if (!_writeError) _writeError = std::current_exception();
        // If sendHeaders() threw, flush_() did not get to restore the area, so it is done here.
        setp(_out, _out + kOutSize);
        return traits_type::eof();
    }
}

int HttpStreambuf::sync() {
    try {
        return flush_() ? 0 : -1;
    } catch (...) {
        if (!_writeError) _writeError = std::current_exception();
        return -1;
    }
}

// Applies to chunked bodies and those that run to the end of the connection, whose size is not
// known beforehand; a fixed length is checked in finishRequest().
void HttpStreambuf::countBody(std::streamsize n) {
    _bodyRead += static_cast<std::uint64_t>(n);
    if (_bodyRead > _client._maxBodySize) throw Error("Body too large");
}

std::streamsize HttpStreambuf::connectionReadSome(char* buffer, std::streamsize count) {
    if (!_client._connection) throw Error("Connection closed");
    return _client._connection->readSome(buffer, count);
}

std::streamsize HttpStreambuf::readBody(char* buffer, std::streamsize count) {
    // A failure that came after bytes the caller has already been given.
    if (_readError) std::rethrow_exception(_readError);
    // The stored failure checked above is not cleared, so every later call fails with it again.
    if (_chunked) return read(buffer, count);
    if (_untilClose) {
        // Getting nothing is the regular end of the body here, unlike in the fixed-length case
        // below.
        const std::streamsize got = connectionReadSome(buffer, count);
        countBody(got);
        return got;
    }
    if (_remaining <= 0) return 0;
    // Capped at the rest of the body, so bytes of a following response stay in the connection.
    const std::streamsize got = connectionReadSome(buffer, std::min<std::streamsize>(count, _remaining));
    // The connection ended before the announced length, so a truncated body is an error and does
    // not pass for a short one.
    if (got == 0) throw Error("Connection closed");
    _remaining -= got;
    return got;
}

HttpStreambuf::int_type HttpStreambuf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    // The first read ends the request: whatever is still buffered for sending goes out and the
    // response head is parsed before any body byte is fetched.
    if (!_client._finished) _client.finishRequest();
    return _chunked ? underflow_chunked() : underflow_plain();
}

HttpStreambuf::int_type HttpStreambuf::underflow_plain() {
    // Keep up to kPutBack bytes before the new data for putting back.
    const std::size_t keep = std::min<std::size_t>(static_cast<std::size_t>(gptr() - eback()), kPutBack);
    // memmove, because the old and the new place of the kept bytes can overlap.
    std::memmove(_in + kPutBack - keep, gptr() - keep, keep);
    // The read area is made empty before the refill, so it is still consistent if readBody()
    // throws or finds the end.
    setg(_in + kPutBack - keep, _in + kPutBack, _in + kPutBack);
    const std::streamsize got = readBody(_in + kPutBack, kInSize);
    if (got <= 0) return traits_type::eof();
    setg(eback(), _in + kPutBack, _in + kPutBack + got);
    return traits_type::to_int_type(*gptr());
}

HttpStreambuf::int_type HttpStreambuf::underflow_chunked() {
    if (_lastChunkRead) return traits_type::eof();
    return underflow_plain();  // the put-back and refill are the same; readBody decodes
}

std::streamsize HttpStreambuf::xsgetn(char* s, std::streamsize n) {
    std::streamsize done = 0;
    try {
        // The count is passed by reference, so the number of bytes already copied survives an
        // exception.
        readInto(s, n, done);
    } catch (...) {
        // The bytes already copied are delivered; the failure comes with the next read.
        if (done == 0) throw;
        _readError = std::current_exception();
    }
    return done;
}

// Takes buffered bytes first, then refills until n bytes are copied or the body ends. Small
// remainders go through underflow(), which may fetch more than is needed now and keeps the rest.
void HttpStreambuf::readInto(char* s, std::streamsize n, std::streamsize& done) {
    while (done < n) {
        const std::streamsize buffered = egptr() - gptr();
        if (buffered > 0) {
            const std::streamsize k = std::min(buffered, n - done);
            std::memcpy(s + done, gptr(), static_cast<std::size_t>(k));
            gbump(static_cast<int>(k));
            done += k;
            continue;
        }
        if (!_client._finished) _client.finishRequest();
        if (n - done >= static_cast<std::streamsize>(kInSize)) {
            // A large read skips the client's buffer.
            const std::streamsize got =
                readBody(s + done, std::min(n - done, static_cast<std::streamsize>(kDirectReadSize)));
            if (got <= 0) break;
            done += got;
        } else if (traits_type::eq_int_type(underflow(), traits_type::eof())) {
            break;
        }
    }
}

// Bytes decoded before a failure are returned as a short count, and the failure waits in
// _readError for the next readBody() call.
std::streamsize HttpStreambuf::read(char* buffer, std::streamsize count) {
    if (count <= 0) return 0;
    std::streamsize delivered = 0;
    try {
        readChunks(buffer, count, delivered);
    } catch (...) {
        if (delivered == 0) throw;
        _readError = std::current_exception();
    }
    return delivered;
}

// _remaining tells the state: above 0 the loop is inside chunk data, at 0 a size line comes next.
// For "4\r\nabcd\r\n0\r\n\r\n" it reads size 4, delivers "abcd", consumes the line end, then meets
// the zero chunk and its empty line and sets _lastChunkRead.
void HttpStreambuf::readChunks(char* buffer, std::streamsize count, std::streamsize& delivered) {
    std::streambuf& in = connection();
    std::string line;
    while (delivered < count && !_lastChunkRead) {
        if (_remaining > 0) {
            const std::streamsize want = std::min<std::streamsize>(_remaining, count - delivered);
            const std::streamsize got = connectionReadSome(buffer + delivered, want);
            if (got == 0) throw Error("Connection closed");
            // Counted before delivered grows, so bytes beyond the size limit are not reported as
            // delivered.
            countBody(got);
            delivered += got;
            _remaining -= got;
            if (_remaining > 0) continue;
            // The line end after the data is consumed at once; left behind, it would be taken for
            // the next size line.
            const LineResult end = readLine(in, line, kChunkEndLimit);
            if (end == LineResult::end) throw Error("Connection closed");
            if (end != LineResult::ok || !line.empty()) throw Error("Missing newline at end of input");
            // Deliver what is here rather than wait for the next chunk.
            if (in.in_avail() <= 0) break;
            continue;
        }
        const LineResult header = readLine(in, line, kChunkLineLimit);
        if (header == LineResult::end) throw Error("Connection closed");
        if (header != LineResult::ok) throw Error("Chunk header line too long");
        unsigned long long size = 0;
        const char* begin = line.data();
        // Parsing stops at the first character that is not a hex digit, so an extension is
        // ignored: "1a;x=y" gives 26.
        const auto r = std::from_chars(begin, begin + line.size(), size, 16);
        if (r.ec != std::errc() || r.ptr == begin || size > static_cast<unsigned long long>(LONG_MAX))
            throw Error("Invalid chunk size");
        if (size == 0) {
            // The empty line must follow directly; trailer fields are refused. Consuming it leaves
            // the connection at the start of the next response, as reuse requires.
            const LineResult last = readLine(in, line, kChunkEndLimit);
            if (last == LineResult::end) throw Error("Connection closed");
            if (last != LineResult::ok || !line.empty()) throw Error("Missing newline at end of input");
            _lastChunkRead = true;
            break;
        }
        _remaining = static_cast<long>(size);
    }
}

// ---- HttpClient -----------------------------------------------------------------------------

HttpClient::HttpClient(Method method, const std::string& address, Duration connectTimeout, Duration readTimeout,
                       Duration writeTimeout, unsigned lineLimit)
    : std::iostream(nullptr),
      _lineLimit(lineLimit),
      _method(method),
      _uri(address),
      _connectTimeout(connectTimeout),
      _readTimeout(readTimeout),
      _writeTimeout(writeTimeout),
      _connection(makeConnection(_uri.secure)),
      _buffer(*this) {
    init();
}

HttpClient::HttpClient(Method method, const std::string& address, HttpClient& previous)
    : std::iostream(nullptr),
      _lineLimit(previous._lineLimit),
      _method(method),
      _uri(address),
      _connectTimeout(boost::posix_time::seconds(0)),
      _readTimeout(boost::posix_time::seconds(0)),
      _writeTimeout(boost::posix_time::seconds(0)),
      _buffer(*this) {
    // The connection moves over only when the previous response was read to its end and both
    // addresses agree on TLS. The previous client then has none, and its further I/O throws.
    if (previous.reusable() && previous._connection->secure() == _uri.secure) _connection = previous.takeConnection();
    if (!_connection) {
        // Bytes of an unread reply, a broken or a foreign connection would end up in this
        // response: start afresh.
        engine::logPrint(engine::LOG_DEBUG, kTag, "previous connection not reusable, opening a new one");
        // A fresh connection is opened by sendHeaders(), which needs these timeouts; a connection
        // taken over is already open.
        _connectTimeout = previous._connectTimeout;
        _readTimeout = previous._readTimeout;
        _writeTimeout = previous._writeTimeout;
        _connection = makeConnection(_uri.secure);
    }
    init();
}

HttpClient::HttpClient(Method method, const std::string& address, std::unique_ptr<std::iostream> connection,
                       unsigned lineLimit)
    : std::iostream(nullptr),
      _lineLimit(lineLimit),
      _method(method),
      _uri(address),
      _connectTimeout(boost::posix_time::seconds(0)),
      _readTimeout(boost::posix_time::seconds(0)),
      _writeTimeout(boost::posix_time::seconds(0)),
      _connection(std::make_unique<GivenConnection>(std::move(connection), _uri.secure)),
      _buffer(*this) {
    init();
}

HttpClient::~HttpClient() {
    // Closes the connection; a concurrent abort sees either the connection or none.
    std::unique_ptr<detail::Connection> connection = takeConnection();
}

void HttpClient::init() {
    // The base class was built without a buffer, because _buffer did not exist yet, and is
    // therefore in a failed state. Setting the buffer here also clears that state.
    std::iostream::rdbuf(&_buffer);
    // Numbers written with << then carry no digit grouping from the global locale.
    imbue(std::locale::classic());
    _headersOut = std::make_shared<Headers>(this);
    _headersIn = std::make_shared<Headers>(this);
    const std::uint16_t defaultPort = _uri.secure ? 443 : 80;
    // The port is left out when it is the scheme's default: http on 80 gives "host", on 8080
    // "host:8080".
    _headersOut->set("Host", _uri.port == defaultPort ? _uri.host : _uri.host + ":" + std::to_string(_uri.port));
}

std::iostream& HttpClient::connection() {
    if (!_connection) throw Error("Connection closed");
    return _connection->stream();
}

std::unique_ptr<detail::Connection> HttpClient::takeConnection() {
    // Moving the pointer under the lock lets a concurrent abort() find either the whole connection
    // or null.
    std::lock_guard<std::mutex> lock(_connectionMutex);
    return std::move(_connection);
}

bool HttpClient::reusable() const {
    std::lock_guard<std::mutex> lock(_connectionMutex);
    return _connection && _connection->connected() && _finished && _serverKeepsConnection &&
           _buffer.bodyComplete() && _connection->stream().good();
}

void HttpClient::abort() {
    // The lock keeps the connection from being taken away during the call. Reads and writes do not
    // hold it, otherwise abort() would have to wait for the very operation it is meant to end.
    std::lock_guard<std::mutex> lock(_connectionMutex);
    if (_connection) _connection->abort();
}

std::shared_ptr<Headers> HttpClient::headersOut() {
    // Checked when the headers are fetched; a pointer obtained earlier still allows changes after
    // sending, but they have no effect on the request.
    if (_headersSent) throw HeadersAlreadySent();
    return _headersOut;
}

void HttpClient::sendHeaders() {
    if (_headersSent) throw HeadersAlreadySent();
    if (!_connection) throw Error("Connection closed");
    if (_method.hasBody()) _headersOut->set_("Transfer-Encoding", "chunked");

    std::string head = _method.toString() + " " + _uri.path + " HTTP/1.1\r\n";
    for (const auto& entry : _headersOut->map()) {
        const std::string& name = entry.first.text();
        // Names and values are checked before connecting, so a bad header fails the request with
        // nothing sent. A line break inside either would start a header of its own.
        if (name.empty() || hasControlOrSpace(name) || name.find(':') != std::string::npos) throw Error("Invalid header line");
        for (const std::string& value : entry.second) {
            if (value.find_first_of("\r\n") != std::string::npos) throw Error("Invalid header line");
            head += name;
            head += ": ";
            head += value;
            head += "\r\n";
        }
    }
    head += "\r\n";

    if (!_connection->connected())
        _connection->connect(_uri.host, _uri.port, _connectTimeout, _readTimeout, _writeTimeout);
    // The head is written in one piece but not flushed, so it can leave together with the first
    // body chunk.
    _connection->stream().write(head.data(), static_cast<std::streamsize>(head.size()));
    _headersSent = true;
}

void HttpClient::finishRequest() {
    if (_finished) return;
    // Set first, so a failure below does not lead to a second sending: later calls return at once.
    _finished = true;
    // A failure while the body went out is the request's failure, with its own text.
    if (_buffer._writeError) std::rethrow_exception(_buffer._writeError);
    // Nothing has been flushed yet when the caller wrote no body or too little to fill the buffer,
    // so the headers are still due.
    if (!_headersSent) sendHeaders();
    // The last partial buffer has to go out before finish(), as the zero chunk ends the body.
    if (_buffer.pptr() > _buffer.pbase()) _buffer.flush_();
    if (_method.hasBody())
        _buffer.finish();
    else
        connection().flush();

    std::streambuf& in = *connection().rdbuf();
    std::string line;
    bool http10 = false;
    for (int interim = 0;; ++interim) {
        // A missing or overlong line becomes an empty one, which fails the check on the parts
        // below.
        if (readLine(in, line, _lineLimit) != LineResult::ok) line.clear();
        std::vector<std::string> parts;
        for (std::size_t from = 0;;) {
            const std::size_t space = line.find(' ', from);
            // Without another space the count is huge, and substr cuts it to the rest of the line.
            parts.push_back(line.substr(from, space - from));
            if (space == std::string::npos) break;
            from = space + 1;
        }
        std::uint64_t code = 0;
        // "HTTP/1.1 404 Not Found" gives four parts, which is fine, since the reason may contain
        // spaces. "HTTP/1.1 200" gives two and is refused, but a trailing space adds the empty
        // third part that is needed.
        if (parts.size() < 3 || (parts[0] != "HTTP/1.1" && parts[0] != "HTTP/1.0") || !parseDecimal(parts[1], 999, code))
            throw Error("Invalid response line");
        http10 = parts[0] == "HTTP/1.0";
        _status = static_cast<int>(code);
        // Interim answers (100 Continue, ...) come before the final one.
        if (code < 100 || code >= 200 || code == 101) break;
        // interim counts from 0, so 16 interim answers are skipped and the 17th throws.
        if (interim >= kMaxInterimResponses) throw Error("Invalid response line");
        // Built just to consume the interim answer's header block; without it the next response
        // line would be looked for among those headers.
        Headers skipped(this, in, _lineLimit);
    }
    _headersIn = std::make_shared<Headers>(this, in, _lineLimit);
    // HTTP/1.1 keeps the connection unless the server says "close"; HTTP/1.0 closes it unless the
    // server says "keep-alive".
    _serverKeepsConnection = http10 ? connectionHas(*_headersIn, "keep-alive") : !connectionHas(*_headersIn, "close");

    if (auto type = _headersIn->get("Content-Type")) {
        _contentType = *type;
        // "text/html; charset=utf-8" gives "text/html"; without a semicolon the whole value is
        // taken.
        _mediaType = type->substr(0, type->find(';'));
    }

    const int code = _status;
    // Decided before the length headers are looked at: the answer to HEAD may announce 500 bytes
    // that do not follow, and reading would wait for them.
    if (_method == Method::HEAD || (code >= 100 && code < 200) || code == 204 || code == 304) {
        _buffer.attach(0);  // no body, whatever the headers announce
        return;
    }
    // The body is handed over as it arrives: an encoding would go unnoticed by the callers.
    for (const std::string& encoding : _headersIn->getList("Content-Encoding")) {
        if (lowered(encoding) != "identity") throw Error("Unsupported content encoding");
    }
    // Comes before Content-Length, so chunked framing wins when a response carries both.
    if (auto encoding = _headersIn->get("Transfer-Encoding")) {
        if (*encoding != "chunked") throw Error("Unknown transfer encoding");
        _buffer.attach(-1);
        return;
    }
    if (auto length = _headersIn->get("Content-Length")) {
        std::uint64_t value = 0;
        if (!parseDecimal(*length, 0xFFFFFFFFull, value)) throw Error("Missing content length");
        // Lengths that disagree leave the end of the body unknown.
        for (const std::string& other : _headersIn->getList("Content-Length")) {
            if (other != *length) throw Error("Missing content length");
        }
        // Refuses an oversized body before a byte of it is read.
        if (value > _maxBodySize) throw Error("Body too large");
        _buffer.attach(static_cast<long>(value));
        return;
    }
    // Without a length the body runs to the end of the connection (HTTP/1.0 and 1.1 alike).
    _buffer.attachUntilClose();
}

std::shared_ptr<Headers> HttpClient::headersIn() {
    finishRequest();
    return _headersIn;
}

int HttpClient::getStatus() {
    finishRequest();
    return _status;
}

std::string HttpClient::readBody() {
    finishRequest();
    std::string body;
    char block[HttpStreambuf::kInSize];
    for (;;) {
        // Reads from the buffer directly: istream::read() would turn an exception into a state
        // bit, and a broken body would look like a short one. A short count is not the end, so the
        // loop runs until nothing comes or the stored failure is thrown.
        const std::streamsize n = _buffer.sgetn(block, sizeof block);
        if (n <= 0) break;
        body.append(block, static_cast<std::size_t>(n));
    }
    return body;
}

}  // namespace httpclient
