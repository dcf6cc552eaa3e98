/*
 * Stands in for a network connection: reads are served from a reply held in memory and end with
 * it, while writes are appended to a string shared with the test, which can still inspect it after
 * the stream is gone.
 */
#pragma once
// A connection stream for the HTTP client that replies with fixed bytes and records what the
// client wrote.

#include <iostream>
#include <memory>
#include <string>

namespace testnet {

class ScriptedBuf : public std::streambuf {
public:
    ScriptedBuf(std::string reply, std::shared_ptr<std::string> written)
        : _reply(std::move(reply)), _written(std::move(written)) {
        // Must point into the member, after the move: a short string keeps its bytes inside the
        // object itself.
        setg(_reply.data(), _reply.data(), _reply.data() + _reply.size());
    }

protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) _written->push_back(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        _written->append(s, static_cast<size_t>(n));
        return n;
    }

private:
    std::string _reply;
    std::shared_ptr<std::string> _written;
};

class ScriptedStream : public std::iostream {
public:
    ScriptedStream(std::string reply, std::shared_ptr<std::string> written)
        : std::iostream(nullptr), _buf(std::move(reply), std::move(written)) {
        // The base class is constructed before _buf exists, so it starts with no buffer; setting
        // it here also clears the resulting badbit.
        rdbuf(&_buf);
    }

private:
    ScriptedBuf _buf;
};

}  // namespace testnet
