// Feeds bytes as a server's reply (status line, headers, body, chunks) into the HTTP client over
// a stream that hands them out in pieces of varying size. The first bytes choose the method, the
// line limit and the piece size; the client must fail with an exception, never crash.

#include "http/HttpClient.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

// Reads from the input in pieces of at most `piece` bytes; discards what is written.
class ReplyBuf : public std::streambuf {
public:
    ReplyBuf(const char* data, std::size_t size, std::size_t piece) : _data(data), _size(size), _piece(piece) {}

protected:
    int_type underflow() override {
        if (_pos >= _size) return traits_type::eof();
        const std::size_t n = std::min(_piece, _size - _pos);
        char* p = const_cast<char*>(_data + _pos);
        setg(p, p, p + n);
        _pos += n;
        return traits_type::to_int_type(*p);
    }
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }

private:
    const char* _data;
    std::size_t _size;
    std::size_t _piece;
    std::size_t _pos = 0;
};

class ReplyStream : public std::iostream {
public:
    ReplyStream(const char* data, std::size_t size, std::size_t piece) : std::iostream(nullptr), _buf(data, size, piece) {
        rdbuf(&_buf);
    }

private:
    ReplyBuf _buf;
};

const int kMethods[] = {httpclient::Method::GET, httpclient::Method::HEAD, httpclient::Method::PUT,
                        httpclient::Method::POST};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const httpclient::Method method(kMethods[data[0] % 4]);
    const unsigned lineLimit = data[1] & 0x80 ? 65536u : 16u + (data[1] & 0x7f) * 4u;
    const std::size_t piece = 1 + data[2] % 64 * (data[2] & 0x40 ? 64 : 1);
    const char* reply = reinterpret_cast<const char*>(data + 3);
    try {
        httpclient::HttpClient client(method, "http://fuzz.test/path",
                                      std::make_unique<ReplyStream>(reply, size - 3, piece), lineLimit);
        client.setMaxBodySize(1 << 20);
        if (method.hasBody()) client << "body" << std::flush;
        client.finishRequest();
        (void)client.headersIn()->get("Content-Type");
        std::string body = client.readBody();
        (void)body;
    } catch (const std::exception&) {
    }
    return 0;
}
