#pragma once
// The machinery shared by the plain and the TLS socket devices: one I/O loop and one I/O thread
// per connection, operations started under the device's mutex and waited for on its condition
// variable with a time-out of their own. Not for direct use: see sockstream.h and
// ssl_sockstream.h.
//
// Thread rules. Everything that touches the socket (or the TLS stream) holds the device's mutex,
// except the asynchronous operations' own steps on the I/O thread, which run only while an
// operation is pending and the caller waits. A time-out or an abort during a pending operation
// therefore closes the socket on the I/O thread, and the caller waits for the cancelled handler
// before it leaves: no completion can land in the device after the call returned.

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/chrono/duration.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/iostreams/categories.hpp>
#include <boost/system/system_error.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include <cstdint>
#include <exception>
#include <ios>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace sockdetail {

using tcp = boost::asio::ip::tcp;
using error_code = boost::system::error_code;

// Time-outs: durations with microsecond resolution. A special value (positive infinity,
// not-a-date-time) waits without a limit.
using Duration = boost::posix_time::time_duration;

// Stands for the TLS context in the plain device.
struct no_context {};

// The device: CRTP over the public device class, which supplies the four nested error classes
// (`connection_closed`, `connect_timeout`, `read_timeout`, `write_timeout`), `isEndOfData`
// (errors that end the data besides end-of-file) and, for TLS, the context set-up
// (`makeContext`, `prepareStream`). `Stream` is a TCP socket or a TLS stream over one, `Context`
// the TLS context or no_context.
template <class Derived, class Stream, class Context>
class basic_socket_device {
public:
    typedef char char_type;
    struct category : boost::iostreams::bidirectional_device_tag {};

    static constexpr bool kTls = !std::is_same<Stream, tcp::socket>::value;

    basic_socket_device(Duration readTimeout, Duration writeTimeout)
        : _readTimeout(readTimeout), _writeTimeout(writeTimeout) {}
    // A copy carries the two time-outs only, never the connection.
    basic_socket_device(const basic_socket_device& other)
        : _readTimeout(other._readTimeout), _writeTimeout(other._writeTimeout) {}
    basic_socket_device& operator=(const basic_socket_device&) = delete;

    virtual ~basic_socket_device() { teardown(); }

    // Reads whatever has arrived, at most n bytes. Returns the count (at least 1), or 0 at the
    // end of the data (peer closed, or the connection was closed by a time-out or an abort).
    // Throws read_timeout when nothing arrived within the read time-out or the read was
    // aborted, and the I/O library's system error for any other failure.
    std::streamsize read(char* s, std::streamsize n) {
        if (n <= 0) return 0;
        boost::unique_lock<boost::mutex> lock(_mutex);
        if (!_stream || _closed) return 0;
        const auto buffer = boost::asio::buffer(s, static_cast<std::size_t>(n));
        if (_ownsIo) {
            // Data that has already arrived is taken at once on the caller's thread: the
            // socket is non-blocking, so this never waits.
            error_code ec;
            const std::size_t got = _stream->read_some(buffer, ec);
            if (!ec) return static_cast<std::streamsize>(got);
            if (ec != boost::asio::error::would_block && ec != boost::asio::error::try_again)
                return readResult(ec, 0);
        }
        startOperation();
        _stream->async_read_some(buffer, [this](const error_code& ec, std::size_t bytes) { handler(ec, bytes); });
        if (!waitForOperation(lock, _readTimeout)) throw typename Derived::read_timeout();
        return readResult(_ec, _bytes);
    }

    // Writes all n bytes. Returns n. Throws connection_closed when the peer is gone (or the
    // connection was closed before), write_timeout when the bytes were not out within the write
    // time-out or the write was aborted, and the system error for any other failure.
    std::streamsize write(const char* s, std::streamsize n) {
        _writeError = nullptr;
        try {
            return writeAll(s, n);
        } catch (...) {
            _writeError = std::current_exception();
            throw;
        }
    }

    void setReadTimeout(Duration timeout) {
        boost::lock_guard<boost::mutex> lock(_mutex);
        _readTimeout = timeout;
    }
    void setWriteTimeout(Duration timeout) {
        boost::lock_guard<boost::mutex> lock(_mutex);
        _writeTimeout = timeout;
    }

    // Ends the connection from any thread: a pending resolve, connect, read or write leaves with
    // its time-out error at once; later reads return the end of the data and later writes throw
    // connection_closed. A connect that has not started yet fails with connect_timeout.
    void abort() {
        boost::lock_guard<boost::mutex> lock(_mutex);
        _aborted = true;
        if (!_stream || _closed) return;
        if (_pending)
            postClose();
        else
            closeNow();
        if (_work) _work.reset();  // the loop ends once the cancelled handlers have run
    }

    // The failure of the last write, for the stream buffer's flush (whose base swallows it).
    std::exception_ptr takeWriteError() {
        std::exception_ptr e = _writeError;
        _writeError = nullptr;
        return e;
    }

    // Completion handlers; they run on the I/O thread.
    void resolveHandler(const error_code& ec, const tcp::resolver::results_type& results) {
        boost::lock_guard<boost::mutex> lock(_mutex);
        if (_closed) return complete(boost::asio::error::operation_aborted, 0);
        if (ec) return complete(ec, 0);
        _endpoints = results;
        _next = _endpoints.begin();
        if (_next == _endpoints.end()) return complete(boost::asio::error::host_not_found, 0);
        connectNext();
    }

    void connectHandler(const error_code& ec) {
        boost::lock_guard<boost::mutex> lock(_mutex);
        if (_closed) return complete(boost::asio::error::operation_aborted, 0);
        if (!ec) {
            if constexpr (kTls) {
                _stream->async_handshake(Stream::client, [this](const error_code& e) { handshakeHandler(e); });
                return;
            } else {
                _connected = true;
                return complete(ec, 0);
            }
        }
        if (_next != _endpoints.end()) {
            error_code ignored;
            _stream->lowest_layer().close(ignored);
            return connectNext();
        }
        complete(ec, 0);
    }

    void handshakeHandler(const error_code& ec) {
        boost::lock_guard<boost::mutex> lock(_mutex);
        if (_closed) return complete(boost::asio::error::operation_aborted, 0);
        if (!ec) _connected = true;
        complete(ec, 0);
    }

    void handler(const error_code& ec, std::size_t bytes) {
        boost::lock_guard<boost::mutex> lock(_mutex);
        complete(ec, bytes);
    }

protected:
    // Resolves host and connects (for TLS: and shakes hands) within `timeout`, on a new I/O loop
    // with a thread of its own.
    void connectDevice(const std::string& host, std::uint16_t port, Duration timeout) {
        {
            boost::lock_guard<boost::mutex> lock(_mutex);
            if (_stream) throw std::runtime_error("socketstreambuf_device already attached/connected");
            if (_aborted) throw typename Derived::connect_timeout();
        }
        auto io = std::make_unique<boost::asio::io_context>(1);
        auto work = std::make_unique<Work>(io->get_executor());
        auto resolver = std::make_unique<tcp::resolver>(*io);
        std::unique_ptr<Stream> stream;
        if constexpr (kTls) {
            _ownedContext = static_cast<Derived*>(this)->makeContext();
            _context = _ownedContext.get();
            stream = std::make_unique<Stream>(*io, *_context);
            static_cast<Derived*>(this)->prepareStream(*stream, host);
        } else {
            stream = std::make_unique<Stream>(*io);
        }

        boost::unique_lock<boost::mutex> lock(_mutex);
        if (_aborted) {
            lock.unlock();
            throw typename Derived::connect_timeout();
        }
        _io = std::move(io);
        _work = std::move(work);
        _resolver = std::move(resolver);
        _ownedStream = std::move(stream);
        _stream = _ownedStream.get();
        _ownsIo = true;
        _closed = false;
        _connected = false;
        boost::asio::io_context* loop = _io.get();
        _thread = boost::thread([loop] { loop->run(); });

        startOperation();
        _resolver->async_resolve(host, std::to_string(port), tcp::resolver::address_configured,
                                 [this](const error_code& ec, const tcp::resolver::results_type& r) { resolveHandler(ec, r); });
        const bool finished = waitForOperation(lock, timeout);
        const error_code ec = _ec;
        if (finished && !ec && _connected) {
            error_code ignored;
            _stream->lowest_layer().non_blocking(true, ignored);
            return;
        }
        lock.unlock();
        teardown();
        if (!finished || ec == boost::asio::error::operation_aborted) throw typename Derived::connect_timeout();
        throw boost::system::system_error(ec);
    }

    // Borrows a stream that the caller connected and whose loop the caller runs.
    void attachDevice(Stream& stream) {
        boost::lock_guard<boost::mutex> lock(_mutex);
        if (_stream) throw std::runtime_error("socketstreambuf_device already attached/connected");
        _stream = &stream;
        _ownsIo = false;
        _closed = _aborted;
    }

    void borrowContext(Context* context) {
        boost::lock_guard<boost::mutex> lock(_mutex);
        _context = context;
    }

private:
    using Work = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;

    std::streamsize writeAll(const char* s, std::streamsize n) {
        if (n <= 0) return 0;
        boost::unique_lock<boost::mutex> lock(_mutex);
        if (!_stream || _closed) throw typename Derived::connection_closed();
        startOperation();
        boost::asio::async_write(*_stream, boost::asio::buffer(s, static_cast<std::size_t>(n)),
                                 [this](const error_code& ec, std::size_t bytes) { handler(ec, bytes); });
        if (!waitForOperation(lock, _writeTimeout)) throw typename Derived::write_timeout();
        const error_code ec = _ec;
        if (!ec) return n;
        if (ec == boost::asio::error::broken_pipe || ec == boost::asio::error::bad_descriptor ||
            ec == boost::asio::error::connection_reset || ec == boost::asio::error::not_connected)
            throw typename Derived::connection_closed();
        if (ec == boost::asio::error::operation_aborted) throw typename Derived::write_timeout();
        throw boost::system::system_error(ec);
    }

    std::streamsize readResult(const error_code& ec, std::size_t bytes) {
        if (!ec) return static_cast<std::streamsize>(bytes);
        if (ec == boost::asio::error::eof || ec == boost::asio::error::bad_descriptor) return 0;
        if (Derived::isEndOfData(ec)) return 0;
        if (ec == boost::asio::error::operation_aborted) throw typename Derived::read_timeout();
        throw boost::system::system_error(ec);
    }

    void startOperation() {
        _pending = true;
        _ec = error_code();
        _bytes = 0;
    }

    // With the mutex held: records the result of the pending operation and wakes the caller.
    void complete(const error_code& ec, std::size_t bytes) {
        _ec = ec;
        _bytes = bytes;
        _pending = false;
        _cv.notify_all();
    }

    void connectNext() {
        const tcp::endpoint endpoint = *_next;
        ++_next;
        _stream->lowest_layer().async_connect(endpoint, [this](const error_code& ec) { connectHandler(ec); });
    }

    // Waits until the pending operation completed, for at most `timeout`. On a time-out or an
    // interruption of the thread the connection is closed on its I/O thread and the cancelled
    // handler is waited for. Returns false on a time-out.
    bool waitForOperation(boost::unique_lock<boost::mutex>& lock, Duration timeout) {
        bool done = false;
        try {
            if (timeout.is_special()) {
                while (_pending) _cv.wait(lock);
                done = true;
            } else {
                const boost::chrono::microseconds limit(timeout.total_microseconds());
                done = _cv.wait_for(lock, limit, [this] { return !_pending; });
            }
        } catch (...) {  // the thread library's interruption
            drain(lock);
            throw;
        }
        if (!done) drain(lock);
        return done;
    }

    void drain(boost::unique_lock<boost::mutex>& lock) {
        boost::this_thread::disable_interruption noInterruption;
        if (!_closed) postClose();
        while (_pending) _cv.wait(lock);
    }

    // With the mutex held, while an operation is pending: closes on the I/O thread.
    void postClose() {
        _closed = true;
        ++_postedCloses;
        boost::asio::post(_stream->get_executor(), [this] {
            boost::lock_guard<boost::mutex> lock(_mutex);
            closeNow();
            --_postedCloses;
            _cv.notify_all();
        });
    }

    // With the mutex held, while no operation step can run: closes at once. A borrowed socket is
    // only cancelled; its owner closes it.
    void closeNow() {
        _closed = true;
        error_code ignored;
        if (_resolver) _resolver->cancel();
        if (!_stream) return;
        if (_ownsIo)
            _stream->lowest_layer().close(ignored);
        else
            _stream->lowest_layer().cancel(ignored);
    }

    // Stops the loop, joins the I/O thread and releases everything the device owns. A borrowed
    // stream is forgotten once the closes posted to its loop have run. Safe against a
    // concurrent abort: the shared fields change under the mutex, the join happens outside it.
    void teardown() {
        boost::unique_lock<boost::mutex> lock(_mutex);
        if (!_ownsIo) {
            while (_postedCloses > 0) _cv.wait(lock);
            _stream = nullptr;
            _context = nullptr;
            return;
        }
        _closed = true;
        _work.reset();
        if (_io) _io->stop();
        lock.unlock();
        if (_thread.joinable()) _thread.join();
        lock.lock();
        if (_ownedStream) {
            error_code ignored;
            _ownedStream->lowest_layer().close(ignored);
        }
        std::unique_ptr<Stream> stream = std::move(_ownedStream);
        std::unique_ptr<tcp::resolver> resolver = std::move(_resolver);
        std::unique_ptr<Context> context = std::move(_ownedContext);
        std::unique_ptr<boost::asio::io_context> io = std::move(_io);
        _stream = nullptr;
        _context = nullptr;
        _ownsIo = false;
        lock.unlock();
        stream.reset();  // before the loop it belongs to
        resolver.reset();
        context.reset();
        io.reset();
    }

    // Connection, in the order of its construction.
    std::unique_ptr<boost::asio::io_context> _io;
    std::unique_ptr<Work> _work;
    boost::thread _thread;
    std::unique_ptr<tcp::resolver> _resolver;
    std::unique_ptr<Context> _ownedContext;  // TLS only
    Context* _context = nullptr;            // TLS only: owned or borrowed
    std::unique_ptr<Stream> _ownedStream;
    Stream* _stream = nullptr;  // owned (connect) or borrowed (attach)
    Duration _readTimeout;
    Duration _writeTimeout;
    boost::condition_variable _cv;
    boost::mutex _mutex;

    // Guarded by _mutex.
    bool _ownsIo = false;
    bool _pending = false;
    bool _connected = false;
    bool _closed = false;
    bool _aborted = false;
    int _postedCloses = 0;
    error_code _ec;
    std::size_t _bytes = 0;
    tcp::resolver::results_type _endpoints;
    tcp::resolver::results_type::const_iterator _next;

    std::exception_ptr _writeError;  // the user's thread only
};

}  // namespace sockdetail
