// The HTTP client: addresses, headers, the request on the wire, response parsing and body decoding
// (over a scripted stream), and real exchanges with the local test server.

#include "http/HttpClient.h"
#include "support_scripted.h"
#include "support_servers.h"

#include <boost/iostreams/filtering_stream.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <locale>
#include <thread>

using namespace testnet;
using httpclient::HttpClient;
using httpclient::Method;
using Clock = std::chrono::steady_clock;

namespace {

// Measured on the steady clock, so a change of the system time during a test cannot bend the
// result. The cast cuts down to whole milliseconds: 299.9 ms counts as 299.
long elapsedMs(Clock::time_point since) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// What exchange() saw. A field keeps its default when the exchange failed before reaching it: an
// unreadable status line leaves status 0 and headers null, while a failure in the body leaves both
// filled and body empty.
struct Exchange {
    std::string written;  // the request as it went out
    int status = 0;
    std::string body;
    std::string error;  // text of the httpclient::Error, if any
    std::shared_ptr<httpclient::Headers> headers;
};

// One request over a stream that answers `reply`.
Exchange exchange(const std::string& reply, Method method = Method::GET, const std::string& body = std::string(),
                  const std::string& address = "http://example.test/path?q=1", unsigned lineLimit = 65536) {
    Exchange ex;
    // Shared with the scripted stream, because the client takes ownership of that stream and both
    // are gone after the try block. This pointer keeps the sent bytes readable afterwards.
    auto written = std::make_shared<std::string>();
    try {
        HttpClient client(method, address, std::make_unique<ScriptedStream>(reply, written), lineLimit);
        // An empty body means no write and no flush at all, so the request then goes out when the
        // status is asked for.
        if (!body.empty()) {
            client.write(body.data(), static_cast<std::streamsize>(body.size()));
            client.flush();
        }
        // Status and headers are stored before the body is read, so that an error thrown by
        // readBody() still leaves them in the result.
        ex.status = client.getStatus();
        ex.headers = client.headersIn();
        ex.body = client.readBody();
    } catch (const httpclient::Error& e) {
        // Other exception types are not caught here; they leave the helper and fail the calling
        // test.
        ex.error = e.what();
    }
    // Copied after the try block, so the request is recorded on success and on failure alike, and
    // with the client already destroyed.
    ex.written = *written;
    return ex;
}

// The first duration limits the connect and the second one the reads. Tests that want a read
// time-out shorten just readMs and keep five seconds for the rest.
std::unique_ptr<HttpClient> get(const std::string& address, long readMs = 5000) {
    return std::make_unique<HttpClient>(Method::GET, address, secs(5), ms(readMs), secs(5), 65536);
}

// Ends the request first and then reads the body, so an error from sending, from the headers or
// from the body comes back as its text. Catching std::exception lets connection errors through as
// well as the client's own. An empty result means that nothing failed.
std::string errorOf(HttpClient& client) {
    try {
        client.finishRequest();
        client.readBody();
    } catch (const std::exception& e) {
        return e.what();
    }
    return std::string();
}

}  // namespace

// ---- addresses, methods, statuses, headers ---------------------------------------------------

TEST(HttpUri, ParsesAndRefusesAddresses) {
    // In rows with valid set to false the remaining columns are fillers that are not compared. The
    // rows fix the rules: a path is required, the scheme must be lower case, and the port runs
    // from 0 to 65535, so 65536, -1, an empty port and 8x are refused. Spaces and line breaks in
    // the path are refused too.
    struct Case {
        const char* address;
        bool valid;
        bool secure;
        const char* host;
        int port;
        const char* path;
    } cases[] = {
        {"http://example.test/", true, false, "example.test", 80, "/"},
        {"https://example.test:8443/a/b?x=1&y=2", true, true, "example.test", 8443, "/a/b?x=1&y=2"},
        {"https://example.test/p", true, true, "example.test", 443, "/p"},
        {"http://127.0.0.1:0/", true, false, "127.0.0.1", 0, "/"},
        {"http://example.test", false, false, "", 0, ""},
        {"http://example.test:80", false, false, "", 0, ""},
        {"ftp://example.test/", false, false, "", 0, ""},
        {"HTTP://example.test/", false, false, "", 0, ""},
        {"example.test/", false, false, "", 0, ""},
        {"http://example.test:65536/", false, false, "", 0, ""},
        {"http://example.test:-1/", false, false, "", 0, ""},
        {"http://example.test:/", false, false, "", 0, ""},
        {"http://example.test:8x/", false, false, "", 0, ""},
        {"http:///path", false, false, "", 0, ""},
        {"http://example.test/a b", false, false, "", 0, ""},
        {"http://example.test/a\r\nX-Injected: 1", false, false, "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // Refused rows use a try block instead of EXPECT_THROW because the text of the error is
        // checked as well as its type.
        if (!c.valid) {
            try {
                httpclient::Uri uri(c.address);
                // Records the failure without leaving the test, so the rows after this one still
                // run.
                ADD_FAILURE() << "accepted";
            } catch (const httpclient::Error& e) {
                EXPECT_STREQ(e.what(), "Invalid URI");
            }
            continue;
        }
        const httpclient::Uri uri(c.address);
        EXPECT_EQ(uri.secure, c.secure);
        EXPECT_EQ(uri.host, c.host);
        EXPECT_EQ(uri.port, c.port);
        EXPECT_EQ(uri.path, c.path);
    }
}

TEST(HttpUri, ClientWithAnInvalidAddressThrowsFromItsConstructor) {
    // The address has no slash after the host, which makes it invalid. The error has to come from
    // construction, before there is a client that could be used.
    EXPECT_THROW(HttpClient(Method::GET, "http://nopath", secs(1), secs(1), secs(1), 100), httpclient::Error);
}

TEST(HttpMethod, ConvertsToAndFromText) {
    // The values are single bits, from 1 for OPTIONS to 128 for CONNECT, so several methods can be
    // combined in one integer.
    const std::pair<const char*, int> known[] = {{"OPTIONS", 1}, {"GET", 2},     {"HEAD", 4},   {"POST", 8},
                                                 {"PUT", 16},    {"DELETE", 32}, {"TRACE", 64}, {"CONNECT", 128}};
    for (const auto& k : known) {
        EXPECT_EQ(Method::fromString(k.first), k.second);
        EXPECT_EQ(Method(k.second).toString(), k.first);
    }
    // Matching is case-sensitive, and text that is not recognised gives 0, a value that no method
    // uses.
    EXPECT_EQ(Method::fromString("get"), 0);
    EXPECT_EQ(Method::fromString("PATCH"), 0);
    EXPECT_EQ(Method(0).toString(), "UNKNOWN");
    // 3 is OPTIONS and GET together (1 + 2). A combination has no single name, so it reads as
    // unknown, just as 0 does.
    EXPECT_EQ(Method(3).toString(), "UNKNOWN");
    EXPECT_TRUE(Method(Method::PUT).hasBody());
    EXPECT_FALSE(Method(Method::DELETE).hasBody());
}

TEST(HttpStatus, HasReasonPhrases) {
    EXPECT_EQ(httpclient::Status(200).reason(), "OK");
    EXPECT_EQ(httpclient::Status(413).reason(), "Request Entity Too Large");
    EXPECT_EQ(httpclient::Status(505).reason(), "HTTP Version Not Supported");
    // A code without a phrase gives a fixed text instead of an error, so reason() can be called
    // for whatever number a server sends.
    EXPECT_EQ(httpclient::Status(306).reason(), "Unknown");
    // The exception takes its text from the same phrases and keeps the number beside it.
    const httpclient::HttpError error(404);
    EXPECT_STREQ(error.what(), "Not Found");
    EXPECT_EQ(error.status(), 404);
}

TEST(HttpHeaders, NamesIgnoreCaseAndTransferEncodingBelongsToTheClient) {
    httpclient::Headers h(nullptr);
    h.add("X-Multi", "1");
    h.add("x-multi", "2");
    h.set("Content-Type", "text/plain");
    // Both spellings land under one name, and the values stay in the order they were added.
    EXPECT_EQ(h.getList("X-MULTI"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(*h.get("x-multi", 1), "2");
    // Indexes start at 0, so with two values index 2 is past the end. That gives an empty result,
    // the same as a name that is absent.
    EXPECT_FALSE(h.get("x-multi", 2));
    EXPECT_FALSE(h.get("absent"));
    // The map is sorted by name, which puts Content-Type ahead of X-Multi although it was added
    // last. The key also keeps the spelling it was given.
    EXPECT_EQ(h.map().begin()->first.text(), "Content-Type");

    // The ordinary set() and add() drop this header without an error, whatever its case. It
    // describes how the client frames the body, so a caller's value would contradict the bytes
    // sent.
    h.set("TRANSFER-encoding", "gzip");
    h.add("Transfer-Encoding", "gzip");
    EXPECT_FALSE(h.has("transfer-encoding"));
    // The variants with a trailing underscore get past that rule. What they set also survives
    // remove() and clear(), which empty out the rest; remove_() is what takes it away.
    h.set_("Transfer-Encoding", "chunked");
    h.remove("transfer-encoding");
    h.clear();
    EXPECT_EQ(*h.get("Transfer-Encoding"), "chunked");
    EXPECT_FALSE(h.has("Content-Type"));
    h.remove_("Transfer-Encoding");
    EXPECT_TRUE(h.map().empty());
}

// ---- the request on the wire -----------------------------------------------------------------

TEST(HttpRequest, GetIsTheRequestLineAndSortedHeaders) {
    auto written = std::make_shared<std::string>();
    {
        HttpClient client(Method::GET, "http://example.test:8080/a/b?x=1",
                          std::make_unique<ScriptedStream>("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", written), 1000);
        // Added in the order Zeta, accept, Zeta. On the wire they are sorted without regard to
        // case, with the client's own Host between them, and the two Zeta lines keep their order:
        // z, then y.
        client.headersOut()->add("Zeta", "z");
        client.headersOut()->add("accept", "*/*");
        client.headersOut()->add("Zeta", "y");
        // Asking for the status is what sends the request; nothing was flushed before.
        EXPECT_EQ(client.getStatus(), 200);
    }
    // Compared after the client's scope has ended, so bytes written by its destructor would show
    // up here too.
    EXPECT_EQ(*written,
              "GET /a/b?x=1 HTTP/1.1\r\n"
              "accept: */*\r\n"
              "Host: example.test:8080\r\n"
              "Zeta: z\r\n"
              "Zeta: y\r\n"
              "\r\n");
}

TEST(HttpRequest, HostLeavesOutTheSchemesDefaultPort) {
    // 443 is the default for https, so the port is left out even though the address spells it out.
    // With 8443 below it has to stay.
    EXPECT_NE(exchange("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", Method::GET, "", "https://h.test:443/")
                  .written.find("Host: h.test\r\n"),
              std::string::npos);
    EXPECT_NE(exchange("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", Method::GET, "", "https://h.test:8443/")
                  .written.find("Host: h.test:8443\r\n"),
              std::string::npos);
}

TEST(HttpRequest, PutSendsItsBodyAsChunks) {
    // Ten bytes make one chunk whose size is written in hex, hence "a" in the expected text. The
    // zero-sized chunk after it ends the body and goes out before the reply is read.
    const Exchange ex = exchange("HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok", Method::PUT, "0123456789");
    EXPECT_EQ(ex.written,
              "PUT /path?q=1 HTTP/1.1\r\n"
              "Host: example.test\r\n"
              "Transfer-Encoding: chunked\r\n"
              "\r\n"
              "a\r\n0123456789\r\n"
              "0\r\n\r\n");
    EXPECT_EQ(ex.status, 201);
    EXPECT_EQ(ex.body, "ok");
}

TEST(HttpRequest, LargeBodyGoesOutInFullChunksAndTheRestAtTheEnd) {
    // One full chunk plus ten bytes. The first 4097 bytes leave as a chunk of size 1001 hex (4096
    // + 1) and the other 10 as a chunk of size a. A change to the client's buffer size changes
    // these numbers.
    const std::string body = pattern(4097 + 10);
    const Exchange ex = exchange("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", Method::POST, body);
    const std::string head = "POST /path?q=1 HTTP/1.1\r\nHost: example.test\r\nTransfer-Encoding: chunked\r\n\r\n";
    EXPECT_EQ(ex.written, head + "1001\r\n" + body.substr(0, 4097) + "\r\na\r\n" + body.substr(4097) + "\r\n0\r\n\r\n");
}

TEST(HttpRequest, BodyOfAGetIsDropped) {
    // The write itself succeeds, but neither the bytes nor a Transfer-Encoding header may appear.
    // On a kept connection, stray body bytes would be taken for the start of the next request.
    const Exchange ex = exchange("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", Method::GET, "dropped");
    EXPECT_EQ(ex.written, "GET /path?q=1 HTTP/1.1\r\nHost: example.test\r\n\r\n");
}

TEST(HttpRequest, HeadersCannotChangeOnceSent) {
    auto written = std::make_shared<std::string>();
    HttpClient client(Method::PUT, "http://example.test/", std::make_unique<ScriptedStream>("", written), 1000);
    // The flush pushes out the headers together with the first chunk. From then on even fetching
    // the outgoing headers throws, so a late change cannot be lost unnoticed.
    client << "x" << std::flush;
    EXPECT_THROW(client.headersOut(), httpclient::HeadersAlreadySent);
    EXPECT_THROW(client.sendHeaders(), httpclient::HeadersAlreadySent);
}

TEST(HttpRequest, HeaderValuesCannotSmuggleLines) {
    auto written = std::make_shared<std::string>();
    HttpClient client(Method::GET, "http://example.test/", std::make_unique<ScriptedStream>("", written), 1000);
    // Sent as it stands, this value would end its own line and start a second header.
    client.headersOut()->add("X-Evil", "a\r\nX-Injected: 1");
    try {
        client.sendHeaders();
        // FAIL() records the failure and returns from the test; it does not throw, so the handler
        // below cannot swallow it.
        FAIL();
    } catch (const httpclient::Error& e) {
        EXPECT_STREQ(e.what(), "Invalid header line");
    }
    // The check comes before the first write: not even the request line may have left, or the
    // server would be holding half a request.
    EXPECT_TRUE(written->empty());
}

TEST(HttpRequest, NoAcceptEncodingAndNoContentLengthOfItsOwn) {
    // The client adds none of these three headers by itself. A compressed reply would be refused
    // when it is read, so none is asked for, and the chunks already mark where the body ends.
    const Exchange ex = exchange("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", Method::POST, "{}");
    EXPECT_EQ(ex.written.find("Accept-Encoding"), std::string::npos);
    EXPECT_EQ(ex.written.find("Content-Length"), std::string::npos);
    EXPECT_EQ(ex.written.find("Content-Type"), std::string::npos);
}

namespace {
struct Grouping : std::numpunct<char> {
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\1"; }
};
}  // namespace

TEST(HttpRequest, LeavesTheProcessLocaleAloneAndIsNotAffectedByIt) {
    // The locale takes ownership of the facet and deletes it with its last copy, so there is no
    // delete here.
    const std::locale grouped(std::locale::classic(), new Grouping);
    // Streams created from now on pick up this locale, including those made inside the client. The
    // old one is kept to be put back.
    const std::locale previous = std::locale::global(grouped);
    // 4097 bytes give the chunk size 1001, a number with enough digits to be split by the
    // grouping. The reply's length of 12345 tests the reading direction in the same way.
    const std::string body = pattern(4097);
    const Exchange ex = exchange("HTTP/1.1 200 OK\r\nContent-Length: 12345\r\n\r\n" + pattern(12345), Method::PUT,
                                 body, "http://example.test:8080/");
    // Has to be read before the next line, after which the answer would describe the restored
    // locale.
    const bool unchanged = std::has_facet<Grouping>(std::locale());
    // Put back before the checks, so that neither their messages nor later tests run under the
    // grouped locale.
    std::locale::global(previous);
    EXPECT_TRUE(unchanged);
    EXPECT_NE(ex.written.find("Host: example.test:8080\r\n"), std::string::npos);
    EXPECT_NE(ex.written.find("\r\n1001\r\n"), std::string::npos);
    EXPECT_EQ(ex.error, "");
    EXPECT_EQ(ex.body.size(), 12345u);
}

// ---- responses -------------------------------------------------------------------------------

TEST(HttpResponse, ParsesStatusHeadersAndBodies) {
    // One scripted reply and what must come of it. Status and body are compared when the row
    // expects no error; otherwise the error text alone decides. The method is GET unless a row
    // names another, as the HEAD row does.
    struct Case {
        const char* name;
        std::string reply;
        int status;
        std::string body;
        std::string error;
        Method method = Method::GET;
    };
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    const std::string chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    // Some rows sit on exact limits. A length of 4294967295 still fits 32 bits and fails later,
    // when the data runs out, while 4294967296 is refused outright. The chunk size
    // 8000000000000000 is 2 to the power 63, one more than a signed 64-bit number can hold. Two
    // equal lengths count as one; two different ones are refused. In "closed inside a chunk" the
    // size 10 is hex, so 16 bytes are promised and 3 arrive.
    const Case cases[] = {
        {"length", ok + "Content-Length: 5\r\n\r\nhello", 200, "hello", ""},
        {"empty length", ok + "Content-Length: 0\r\n\r\n", 200, "", ""},
        {"404 with a body", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone", 404, "gone", ""},
        {"reason with spaces", "HTTP/1.1 500 Internal  Server Error\r\nContent-Length: 0\r\n\r\n", 500, "", ""},
        {"empty reason", "HTTP/1.1 200 \r\nContent-Length: 0\r\n\r\n", 200, "", ""},
        {"bare line feeds", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", 200, "ok", ""},
        {"chunks", chunked + "4\r\nabcd\r\n5\r\nefghi\r\n0\r\n\r\n", 200, "abcdefghi", ""},
        {"chunk extensions", chunked + "4;name=value\r\nabcd\r\n5;x\r\nefghi\r\n0;end\r\n\r\n", 200, "abcdefghi", ""},
        {"upper-case hex", chunked + "A\r\n0123456789\r\n0\r\n\r\n", 200, "0123456789", ""},
        {"chunked wins over length", ok + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n0\r\n\r\n",
         200, "abcd", ""},
        {"HTTP/1.0 with length", "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabc", 200, "abc", ""},
        {"HTTP/1.0 until the end", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nto the end", 200, "to the end", ""},
        {"204 without length", "HTTP/1.1 204 No Content\r\n\r\n", 204, "", ""},
        {"304 with a length", "HTTP/1.1 304 Not Modified\r\nContent-Length: 99\r\n\r\n", 304, "", ""},
        {"HEAD", ok + "Content-Length: 99\r\n\r\n", 200, "", "", Method::HEAD},
        {"interim then final", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 200, "ok", ""},
        {"identity encoding", ok + "Content-Encoding: identity\r\nContent-Length: 2\r\n\r\nok", 200, "ok", ""},

        {"no status line", "", 0, "", "Invalid response line"},
        {"HTTP/2", "HTTP/2 200 OK\r\n\r\n", 0, "", "Invalid response line"},
        {"HTTP/0.9", "HTTP/0.9 200 OK\r\n\r\n", 0, "", "Invalid response line"},
        {"no reason", "HTTP/1.1 200\r\nContent-Length: 0\r\n\r\n", 0, "", "Invalid response line"},
        {"status not a number", "HTTP/1.1 2x0 OK\r\n\r\n", 0, "", "Invalid response line"},
        {"negative status", "HTTP/1.1 -200 OK\r\n\r\n", 0, "", "Invalid response line"},
        {"double space", "HTTP/1.1  200 OK\r\n\r\n", 0, "", "Invalid response line"},
        {"headers cut", ok + "Content-Length: 5\r\n", 200, "", "Header line too long"},
        {"header without colon", ok + "Broken\r\n\r\n", 200, "", "Invalid header line"},
        {"unknown transfer encoding", ok + "Transfer-Encoding: gzip, chunked\r\n\r\n", 200, "", "Unknown transfer encoding"},
        {"compressed", ok + "Content-Encoding: gzip\r\nContent-Length: 2\r\n\r\nxx", 200, "", "Unsupported content encoding"},
        {"HTTP/1.1 until the end", ok + "Content-Type: text/plain\r\n\r\nto the end", 200, "to the end", ""},
        {"length not a number", ok + "Content-Length: 12a\r\n\r\n", 200, "", "Missing content length"},
        {"negative length", ok + "Content-Length: -1\r\n\r\n", 200, "", "Missing content length"},
        {"length over 32 bits", ok + "Content-Length: 4294967296\r\n\r\n", 200, "", "Missing content length"},
        {"lengths that disagree", ok + "Content-Length: 2\r\nContent-Length: 3\r\n\r\nabc", 200, "", "Missing content length"},
        {"repeated length", ok + "Content-Length: 2\r\nContent-Length: 2\r\n\r\nab", 200, "ab", ""},
        {"closed inside the body", ok + "Content-Length: 10\r\n\r\nabc", 200, "", "Connection closed"},
        {"huge length", ok + "Content-Length: 4294967295\r\n\r\nabc", 200, "", "Connection closed"},
        {"closed inside a chunk", chunked + "10\r\nabc", 200, "", "Connection closed"},
        {"closed before a chunk", chunked + "3\r\nabc\r\n", 200, "", "Connection closed"},
        {"trailer", chunked + "3\r\nabc\r\n0\r\nX-Trailer: 1\r\n\r\n", 200, "", "Missing newline at end of input"},
        {"chunk not ended", chunked + "3\r\nabcXY\r\n0\r\n\r\n", 200, "", "Missing newline at end of input"},
        {"chunk size not hex", chunked + "zz\r\nabc\r\n0\r\n\r\n", 200, "", "Invalid chunk size"},
        {"negative chunk size", chunked + "-5\r\nabcde\r\n0\r\n\r\n", 200, "", "Invalid chunk size"},
        {"empty chunk size", chunked + "\r\nabc\r\n", 200, "", "Invalid chunk size"},
        {"chunk size over a long", chunked + "8000000000000000\r\nabc", 200, "", "Invalid chunk size"},
        {"chunk size over 64 bits", chunked + "1000000000000000000\r\nabc", 200, "", "Invalid chunk size"},
        {"chunk line too long", chunked + "1" + std::string(80, '0') + "\r\n", 200, "", "Chunk header line too long"},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, as all rows share the same checks.
        SCOPED_TRACE(c.name);
        const Exchange ex = exchange(c.reply, c.method);
        EXPECT_EQ(ex.error, c.error);
        if (c.error.empty()) {
            EXPECT_EQ(ex.status, c.status);
            EXPECT_EQ(ex.body, c.body);
        }
    }
}

TEST(HttpResponse, LineLimitBoundsStatusAndHeaderLines) {
    // A limit of n accepts n - 1 characters before the line feed, the carriage return included.
    const std::string status = "HTTP/1.1 200 OK1234";  // 19 characters, 20 with the carriage return
    EXPECT_EQ(exchange(status + "\r\nContent-Length: 0\r\n\r\n", Method::GET, "", "http://h.test/", 21).error, "");
    EXPECT_EQ(exchange(status + "\r\nContent-Length: 0\r\n\r\n", Method::GET, "", "http://h.test/", 20).error,
              "Invalid response line");
    // The status line is 16 characters with its carriage return and passes the limit of 50. The
    // header line is 104 (3 + 100 + 1), so the error comes from the headers.
    EXPECT_EQ(exchange("HTTP/1.1 200 OK\r\nX: " + std::string(100, 'a') + "\r\n\r\n", Method::GET, "", "http://h.test/", 50)
                  .error,
              "Header line too long");
}

TEST(HttpResponse, TooManyHeadersAreRefused) {
    std::string reply = "HTTP/1.1 200 OK\r\n";
    // The loop includes the limit itself, so it adds one header more than allowed even before
    // Content-Length. The index keeps the names distinct.
    for (std::size_t i = 0; i <= httpclient::kMaxHeaderCount; ++i) reply += "X-H" + std::to_string(i) + ": v\r\n";
    EXPECT_EQ(exchange(reply + "Content-Length: 0\r\n\r\n").error, "Too many headers");
}

TEST(HttpResponse, HeaderValuesKeepTrailingSpacesAndNamesAreFoundInAnyCase) {
    // The spaces after the colon are dropped but the one at the end of the value is kept, so code
    // comparing header values has to allow for it.
    const Exchange ex = exchange("HTTP/1.1 200 OK\r\nX-Value:    spaced \r\nContent-Type: text/html; charset=utf-8\r\n"
                                 "Content-Length: 0\r\n\r\n");
    // The pointer is null if the exchange failed early; stopping here avoids dereferencing it
    // below.
    ASSERT_TRUE(ex.headers);
    EXPECT_EQ(*ex.headers->get("x-value"), "spaced ");
    EXPECT_EQ(ex.headers->map().find("x-value")->first.text(), "X-Value");
}

TEST(HttpResponse, ContentTypeAndMediaType) {
    auto written = std::make_shared<std::string>();
    HttpClient plain(Method::GET, "http://h.test/",
                     std::make_unique<ScriptedStream>("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", written), 1000);
    // Without a Content-Type header both getters fall back to this general binary type, so callers
    // need not handle an empty string.
    EXPECT_EQ(plain.contentType(), "application/octet-stream");
    plain.finishRequest();
    EXPECT_EQ(plain.mediaType(), "application/octet-stream");

    HttpClient typed(Method::GET, "http://h.test/",
                     std::make_unique<ScriptedStream>(
                         "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 0\r\n\r\n", written),
                     1000);
    EXPECT_EQ(typed.status(), 200);
    typed.finishRequest();
    EXPECT_EQ(typed.contentType(), "text/html; charset=utf-8");
    // The media type is the part before the semicolon; contentType() returns the whole value with
    // its parameters.
    EXPECT_EQ(typed.mediaType(), "text/html");
}

TEST(HttpResponse, BodyLimitRefusesLargerBodies) {
    auto written = std::make_shared<std::string>();
    HttpClient byLength(Method::GET, "http://h.test/",
                        std::make_unique<ScriptedStream>("HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello world", written),
                        1000);
    // The reply announces 11 bytes against a limit of 10. The limit is set before the exchange
    // starts.
    byLength.setMaxBodySize(10);
    EXPECT_EQ(errorOf(byLength), "Body too large");

    HttpClient byChunks(Method::GET, "http://h.test/",
                        std::make_unique<ScriptedStream>(
                            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6\r\nhello \r\n5\r\nworld\r\n0\r\n\r\n", written),
                        1000);
    // Neither chunk is over the limit alone: 6 bytes fit, and the next 5 bring the total to 11.
    // The limit therefore has to be kept on the running sum, as no total is announced in advance.
    byChunks.setMaxBodySize(10);
    EXPECT_EQ(errorOf(byChunks), "Body too large");
}

// Bytes that arrived before a body was cut short reach the caller before the error, whatever the
// size of the caller's reads (small ones go through the buffer, large ones past it).
TEST(HttpResponse, ABodyCutShortDeliversWhatArrivedBeforeTheError) {
    const std::string arrived = pattern(5000);
    const std::string plain = "HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\n" + arrived;
    // The first chunk is complete: bb8 hex is 3000 bytes. The second announces 2710 hex, which is
    // 10000, and just 2000 of those follow before the stream ends. In the plain reply 5000 of
    // 10000 bytes arrive.
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nbb8\r\n" +
                                arrived.substr(0, 3000) + "\r\n2710\r\n" + arrived.substr(3000);
    for (const std::string* reply : {&plain, &chunked}) {
        // The sizes run from far below 4096 to far above the whole body, to take both ways through
        // the buffer.
        for (std::streamsize block : {100, 4096, 8192, 300000}) {
            SCOPED_TRACE((reply == &plain ? "length, block " : "chunked, block ") + std::to_string(block));
            auto written = std::make_shared<std::string>();
            HttpClient client(Method::GET, "http://h.test/", std::make_unique<ScriptedStream>(*reply, written), 1000);
            std::string got, error;
            std::vector<char> buffer(static_cast<std::size_t>(block));
            try {
                for (;;) {
                    // Reads from the buffer directly. The stream's own read() would turn an
                    // exception into state bits first, and the number of bytes delivered ahead of
                    // it would be harder to follow.
                    const std::streamsize n = client.rdbuf()->sgetn(buffer.data(), block);
                    // A count of zero is a regular end of the body. Reaching it here leaves error
                    // empty, which the last check then reports.
                    if (n <= 0) break;
                    got.append(buffer.data(), static_cast<std::size_t>(n));
                }
            } catch (const httpclient::Error& e) {
                error = e.what();
            }
            EXPECT_EQ(got.size(), arrived.size());
            // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of 5000
            // bytes.
            EXPECT_TRUE(got == arrived);
            EXPECT_EQ(error, "Connection closed");
        }
    }
}

TEST(HttpResponse, StreamReadsSeeTheBodyAndItsEnd) {
    auto written = std::make_shared<std::string>();
    HttpClient client(Method::GET, "http://h.test/",
                      std::make_unique<ScriptedStream>(
                          "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6\r\nline1\n\r\n6\r\nline2\n\r\n0\r\n\r\n", written),
                      1000);
    std::string a, b, c;
    std::getline(client, a);
    std::getline(client, b);
    EXPECT_EQ(a, "line1");
    EXPECT_EQ(b, "line2");
    // The body ends right after the second line feed, so this call finds no characters and fails.
    // Eof without bad is how a caller tells a finished body from a broken one.
    EXPECT_FALSE(std::getline(client, c));
    EXPECT_TRUE(client.eof());
    EXPECT_FALSE(client.bad());
}

// ---- against the local server ----------------------------------------------------------------

class HttpServer : public ::testing::Test {
protected:
    // The hooks are static and run without a fixture object, which is why the server is held in a
    // static pointer.
    static void SetUpTestSuite() { server = new TestServer(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    // Valid just between the two suite hooks, since it dereferences the shared server.
    static std::string url(const std::string& path) { return server->base() + path; }
    static TestServer* server;
};
TestServer* HttpServer::server = nullptr;

TEST_F(HttpServer, DownloadsBodiesOfEverySize) {
    // Empty, one byte, either side of 4096 and exactly on it, and a body that takes many reads:
    // the places where an error of one byte in the buffering would show.
    for (std::size_t size : {0u, 1u, 4095u, 4096u, 4097u, 100000u}) {
        SCOPED_TRACE(size);
        auto client = get(url("/len?size=" + std::to_string(size)));
        EXPECT_EQ(client->getStatus(), 200);
        EXPECT_EQ(client->readBody(), pattern(size));
        auto chunked = get(url("/chunked?ext=1&chunk=1000&size=" + std::to_string(size)));
        EXPECT_EQ(chunked->readBody(), pattern(size));
    }
}

TEST_F(HttpServer, PostedBodyArrivesWhole) {
    const std::string body = pattern(100000);
    HttpClient client(Method::POST, url("/body"), secs(5), secs(5), secs(5), 65536);
    client.headersOut()->add("Content-Type", "application/json");
    // Pieces of 777 bytes do not line up with the chunk size, so writes keep crossing chunk
    // borders. The min() shortens the last one: 128 pieces cover 99456 bytes and 544 remain.
    for (std::size_t i = 0; i < body.size(); i += 777) client.write(body.data() + i, static_cast<std::streamsize>(std::min<std::size_t>(777, body.size() - i)));
    client.flush();
    EXPECT_EQ(client.getStatus(), 200);
    EXPECT_EQ(client.readBody(), body);
    EXPECT_EQ(client.mediaType(), "text/plain");
}

TEST_F(HttpServer, KeepAliveReusesTheConnection) {
    auto first = get(url("/len?size=10"));
    // Asks the server to leave the connection open, without which there would be nothing to hand
    // on.
    first->headersOut()->set("Connection", "keep-alive");
    EXPECT_EQ(first->readBody(), pattern(10));
    // The server names the connection in this header; equal ids later prove that the same socket
    // was used.
    const std::string id = *first->headersIn()->get("X-Connection-Id");

    // Construction from another client takes over its connection. That works here because the
    // first body was read to its end, leaving the socket at the start of the next reply.
    HttpClient second(Method::GET, url("/status?code=204"), *first);
    EXPECT_EQ(second.getStatus(), 204);
    EXPECT_EQ(second.readBody(), "");
    EXPECT_EQ(*second.headersIn()->get("X-Connection-Id"), id);

    // The reply to HEAD may announce a length without sending a body. Waiting for those bytes
    // would hang, and counting them as unread would cost the connection.
    HttpClient third(Method::HEAD, url("/head-len?size=50"), second);
    EXPECT_EQ(third.getStatus(), 200);
    EXPECT_EQ(third.readBody(), "");

    HttpClient fourth(Method::PUT, url("/body"), third);
    fourth << "after head" << std::flush;
    EXPECT_EQ(fourth.readBody(), "after head");
    EXPECT_EQ(*fourth.headersIn()->get("X-Connection-Id"), id);
    // The server counted four requests on this connection, so none of the clients in between
    // opened another.
    EXPECT_EQ(*fourth.headersIn()->get("X-Request-Index"), "4");
    first->abort();  // has no connection any more: nothing happens
}

TEST_F(HttpServer, KeepAliveOpensAFreshConnectionAfterAnUnreadBody) {
    auto first = get(url("/len?size=10000"));
    EXPECT_EQ(first->getStatus(), 200);  // body left unread
    const std::string id = *first->headersIn()->get("X-Connection-Id");
    // Up to 10000 bytes of the first reply are still on their way. On the same socket the second
    // client would read them as its status line, so it has to connect anew.
    HttpClient second(Method::GET, url("/len?size=3"), *first);
    EXPECT_EQ(second.readBody(), pattern(3));
    EXPECT_NE(*second.headersIn()->get("X-Connection-Id"), id);
}

TEST_F(HttpServer, KeepAliveOpensAFreshConnectionWhenTheServerClosesIt) {
    // "Connection: close", and HTTP/1.0 without "keep-alive": the server ends the connection after
    // the reply, so the next request must not go out on it.
    for (const char* path : {"/len?size=10&close=1", "/http10?body=old&length=1"}) {
        SCOPED_TRACE(path);
        auto first = get(url(path));
        first->headersOut()->set("Connection", "keep-alive");
        EXPECT_EQ(first->getStatus(), 200);
        // The body is read to its end so that unread data cannot be the reason for the new
        // connection; what remains is the server's closing.
        first->readBody();
        const std::string id = *first->headersIn()->get("X-Connection-Id");
        HttpClient second(Method::GET, url("/len?size=3"), *first);
        EXPECT_EQ(second.readBody(), pattern(3));
        EXPECT_NE(*second.headersIn()->get("X-Connection-Id"), id);
    }
}

TEST_F(HttpServer, BodyReadsThroughAFilterChain) {
    // 20000 bytes in chunks of 999 make 20 full chunks and a last one of 20 bytes, so chunk
    // borders fall at odd places for the filter's own buffer.
    HttpClient client(Method::POST, url("/chunked?size=20000&chunk=999"), secs(5), secs(5), secs(5), 65536);
    client.headersOut()->set("Connection", "keep-alive");
    client.headersOut()->add("Content-Type", "application/json");
    client << "{}" << std::flush;
    ASSERT_EQ(client.getStatus(), 200);
    boost::iostreams::filtering_istream in;
    // The chain refers to the client and does not copy it. It is declared after the client and so
    // is destroyed before it.
    in.push(client);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(body, pattern(20000));
}

TEST_F(HttpServer, InterimAndOldRepliesAreAccepted) {
    auto interim = get(url("/interim"));
    // The interim reply is skipped, and the body belongs to the final one.
    EXPECT_EQ(interim->readBody(), "after interim");
    auto old = get(url("/http10?body=from+an+old+server"));
    EXPECT_EQ(old->getStatus(), 200);
    EXPECT_EQ(old->readBody(), "from an old server");
    auto noContent = get(url("/status?code=304&lie=1"));
    EXPECT_EQ(noContent->getStatus(), 304);
    EXPECT_EQ(noContent->readBody(), "");
}

TEST_F(HttpServer, SlowBytesArriveWithinTheReadTimeout) {
    // Eight waits of 0.03 s add up to about a quarter of a second, far below the limit of two
    // seconds.
    auto client = get(url("/drip?size=8&delay=0.03"), 2000);
    EXPECT_EQ(client->readBody(), pattern(8));
}

TEST_F(HttpServer, ReadTimeoutFiresInTheBodyAndInTheHeaders) {
    const auto start = Clock::now();
    auto slow = get(url("/drip?size=5&delay=2"), 300);
    EXPECT_EQ(errorOf(*slow), "Read timeout");
    auto silent = get(url("/silent?hold=5"), 300);
    EXPECT_EQ(errorOf(*silent), "Read timeout");
    // Two waits of 300 ms take about 0.6 s. The bound is below the five seconds for which the
    // silent request is held, so passing it shows that the limits ended the waits and not the
    // server.
    EXPECT_LT(elapsedMs(start), 3000);
}

TEST_F(HttpServer, MisbehavingServersFailWithTheirErrors) {
    // The two huge lengths fail at different points. 4000000000 fits 32 bits, so it is accepted
    // and the error comes when the server closes; 99999999999 does not fit and is refused while
    // the headers are read.
    const std::pair<const char*, const char*> cases[] = {
        {"/close-mid-body?size=10000&sent=100", "Connection closed"},
        {"/close-mid-chunk", "Connection closed"},
        {"/huge-length?value=4000000000&sent=10", "Connection closed"},
        {"/huge-length?value=99999999999", "Missing content length"},
        {"/endless-header", "Header line too long"},
        {"/many-headers?count=100000", "Too many headers"},
        {"/bad-chunk?kind=hex", "Invalid chunk size"},
        {"/bad-chunk?kind=negative", "Invalid chunk size"},
        {"/bad-chunk?kind=overflow", "Invalid chunk size"},
        {"/bad-chunk?kind=long", "Chunk header line too long"},
        {"/bad-chunk?kind=crlf", "Missing newline at end of input"},
        {"/bad-chunk?kind=trailer", "Missing newline at end of input"},
        {"/encoding?value=gzip", "Unsupported content encoding"},
        {"/te?value=gzip", "Unknown transfer encoding"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        auto client = get(url(c.first));
        EXPECT_EQ(errorOf(*client), c.second);
    }
}

TEST_F(HttpServer, AbortFromAnotherThreadEndsABlockedExchange) {
    // The read limit is 20 s and the server holds for 10 s, so an end within three seconds can
    // come from the abort alone.
    auto client = get(url("/silent?hold=10"), 20000);
    // The thread uses the client by reference. The future is declared after the client and waits
    // for its task when destroyed, so the client outlives the thread even if the test leaves
    // early.
    auto aborter = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        client->abort();
    });
    const auto start = Clock::now();
    // An abort has no error of its own: the blocked read ends as if its time had run out.
    EXPECT_EQ(errorOf(*client), "Read timeout");
    EXPECT_LT(elapsedMs(start), 3000);
    // Waits for the other thread and passes on an exception thrown by abort().
    aborter.get();
}

TEST(HttpConnect, FailuresLeaveWithTheConnectionsOwnError) {
    // With the backlog full a connect gets no answer, so it stays pending until the limit ends it.
    RawListener full(RawListener::Mode::backlogFull);
    const auto start = Clock::now();
    HttpClient timeout(Method::GET, "http://127.0.0.1:" + std::to_string(full.port()) + "/", ms(300), secs(5), secs(5), 1000);
    EXPECT_EQ(errorOf(timeout), "Connect timeout");
    EXPECT_LT(elapsedMs(start), 2000);

    // A body write that fails to connect is reported, with its own text, when the request ends.
    HttpClient put(Method::PUT, "http://127.0.0.1:" + std::to_string(full.port()) + "/", ms(200), secs(5), secs(5), 1000);
    put << "body" << std::flush;
    // The stream operators swallow the exception and set the bad bit, so a caller who does not
    // check it learns of the failure when the request is ended.
    EXPECT_TRUE(put.bad());
    EXPECT_EQ(errorOf(put), "Connect timeout");
}

TEST(HttpConnect, UnusedClientConnectsNowhere) {
    RawListener listener(RawListener::Mode::acceptAndHold);
    {
        HttpClient unused(Method::GET, "http://127.0.0.1:" + std::to_string(listener.port()) + "/", secs(1), secs(1),
                          secs(1), 1000);
        HttpClient written(Method::PUT, "http://127.0.0.1:" + std::to_string(listener.port()) + "/", secs(1), secs(1),
                           secs(1), 1000);
        // These few bytes stay in the client's buffer. Without a flush, destroying the client must
        // neither connect nor send them.
        written << "never flushed";
    }
    // Gives a connection made by mistake time to be accepted, so that the zero below means
    // something.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(listener.accepted(), 0);
}

TEST(HttpConnect, DestroyingAClientAfterItsHeadersWentOutSendsNothingMore) {
    RawListener listener(RawListener::Mode::acceptAndHold);
    // Taken with the listener already running, so that its own threads are part of the count.
    const int before = threadCount();
    const auto start = Clock::now();
    {
        HttpClient client(Method::PUT, "http://127.0.0.1:" + std::to_string(listener.port()) + "/", secs(1), secs(1),
                          secs(1), 1000);
        // The headers and one chunk are out, but the chunk that ends the body is not.
        client << "part of a body" << std::flush;
    }
    // The listener does not answer, so a destructor waiting for the reply would use up the
    // one-second read limit and go past this bound.
    EXPECT_LT(elapsedMs(start), 500);
    EXPECT_LE(waitForThreadCount(before), before);
}
