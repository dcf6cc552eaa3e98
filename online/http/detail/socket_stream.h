#pragma once
// Stream buffer and stream over a socket device, shared by the plain and the TLS streams.

#include <boost/iostreams/stream_buffer.hpp>

#include <algorithm>
#include <atomic>
#include <exception>
#include <istream>
#include <locale>

namespace sockdetail {

// Input: 4096 bytes plus 4 of put-back room; output: 4096 bytes. Opened once.
constexpr std::streamsize kSocketBufferSize = 4096;
constexpr std::streamsize kSocketPutBack = 4;

// A Boost.Iostreams stream buffer over one device. It never flushes on destruction: pending
// output is dropped and the device closes the connection, so destroying a stream never waits.
template <class Device>
class basic_sockstreambuf : public boost::iostreams::stream_buffer<Device> {
    using Base = boost::iostreams::stream_buffer<Device>;
    using traits_type = typename Base::traits_type;

public:
    basic_sockstreambuf() = default;
    basic_sockstreambuf(const basic_sockstreambuf&) = delete;
    basic_sockstreambuf& operator=(const basic_sockstreambuf&) = delete;

    // Time-outs for the next read or write.
    void setReadTimeout(Duration timeout) {
        if (Device* d = _device.load()) d->setReadTimeout(timeout);
    }
    void setWriteTimeout(Duration timeout) {
        if (Device* d = _device.load()) d->setWriteTimeout(timeout);
    }

    // Whatever has arrived, at most n bytes; 0 at the end of the data. Buffered bytes come
    // first; a read of at least a buffer's size with nothing buffered goes from the device
    // straight into `s`. Device errors leave as they are.
    std::streamsize readSome(char* s, std::streamsize n) {
        if (n <= 0) return 0;
        std::streamsize buffered = this->egptr() - this->gptr();
        if (buffered <= 0 && n < kSocketBufferSize) {
            if (traits_type::eq_int_type(this->underflow(), traits_type::eof())) return 0;
            buffered = this->egptr() - this->gptr();
        }
        if (buffered > 0) {
            const std::streamsize k = std::min(buffered, n);
            traits_type::copy(s, this->gptr(), static_cast<std::size_t>(k));
            this->gbump(static_cast<int>(k));
            return k;
        }
        Device* device = _device.load();
        if (!device) return 0;
        const std::streamsize got = device->read(s, n);
        return got < 0 ? 0 : got;
    }

    // Ends the connection from any thread (see the device's abort); before the connect it makes
    // the coming connect fail with its time-out error.
    void abort() {
        _abortRequested = true;
        if (Device* d = _device.load()) d->abort();
    }

protected:
    // Opens the buffer on a new device with the two time-outs. A second open throws the stream
    // library's failure "already open".
    Device& openDevice(Duration readTimeout, Duration writeTimeout) {
        this->open(Device(readTimeout, writeTimeout), kSocketBufferSize, kSocketPutBack);
        this->set_auto_close(false);
        Device& device = **this;
        _device = &device;
        if (_abortRequested) device.abort();
        return device;
    }

    // Flushes; a device failure leaves as the device's own exception (the base would swallow it).
    int sync() override {
        const int result = Base::sync();
        if (result != 0 && _device.load()) {
            if (std::exception_ptr e = (**this).takeWriteError()) std::rethrow_exception(e);
        }
        return result;
    }

private:
    std::atomic<Device*> _device{nullptr};
    std::atomic<bool> _abortRequested{false};
};

// A standard input/output stream over one buffer. Connected once; from then on it throws when
// it goes bad, so a device error leaves the stream operation unchanged, while the end of the
// data only sets end-of-file and fail.
template <class Buffer>
class basic_sockstream : public std::iostream {
public:
    basic_sockstream() : std::iostream(nullptr) { imbue(std::locale::classic()); }
    basic_sockstream(const basic_sockstream&) = delete;
    basic_sockstream& operator=(const basic_sockstream&) = delete;

    // True once a connect or attach succeeded; never reset.
    bool connected() const { return _connected; }
    Buffer* rdbuf() { return &_buffer; }

protected:
    void useBuffer() {
        std::iostream::rdbuf(&_buffer);
        clear();
        exceptions(std::ios::badbit);
        _connected = true;
    }

    Buffer _buffer;

private:
    bool _connected = false;
};

}  // namespace sockdetail
