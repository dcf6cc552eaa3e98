// Plain socket streams: connect, read and write time-outs, peers that close, abort.

#include "http/sockstream.h"
#include "support_servers.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace testnet;
using Clock = std::chrono::steady_clock;

namespace {

long elapsedMs(Clock::time_point since) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// A port on which nothing listens.
std::uint16_t closedPort() {
    // A real listener picks the port and is closed on return, which gives a valid number that has
    // just been released.
    RawListener listener(RawListener::Mode::acceptAndClose);
    return listener.port();
}

}  // namespace

TEST(SockStream, RefusedConnectFailsAtOnceWithTheSystemError) {
    const auto start = Clock::now();
    try {
        sockstream s("127.0.0.1", closedPort(), secs(5), secs(5), secs(5));
        FAIL() << "connected to a closed port";
    } catch (const sockstreambuf_device::connect_timeout&) {
        FAIL() << "a refused connect is not a time-out";
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(e.code(), boost::asio::error::connection_refused);
    }
    // Well below the five-second connect limit: the refusal itself ends the attempt.
    EXPECT_LT(elapsedMs(start), 2000);
}

TEST(SockStream, UnresolvableHostFailsWithTheResolverError) {
    // Names under .invalid are reserved and do not resolve, so the failure comes before there is
    // any address to connect to.
    sockstream s;
    EXPECT_THROW(s.connect("no-such-host.invalid", 80, secs(5), secs(5), secs(5)), boost::system::system_error);
    EXPECT_FALSE(s.connected());
}

TEST(SockStream, ConnectTimeoutFiresAndLeavesNoThread) {
    // Counted before the listener exists, so the check at the end covers the listener as well as
    // the stream.
    const int before = threadCount();
    RawListener listener(RawListener::Mode::backlogFull);
    const auto start = Clock::now();
    {
        sockstream s;
        try {
            s.connect("127.0.0.1", listener.port(), ms(300), secs(5), secs(5));
            FAIL() << "connected into a full backlog";
        } catch (const sockstreambuf_device::connect_timeout& e) {
            EXPECT_STREQ(e.what(), "Connect timeout");
        }
        EXPECT_FALSE(s.connected());
    }
    const long took = elapsedMs(start);
    // The 20 ms below the limit of 300 allow for rounding in the timer and in the measurement.
    EXPECT_GE(took, 280);
    EXPECT_LT(took, 2000);
    EXPECT_LE(waitForThreadCount(before), before);
}

TEST(SockStream, ReadTimeoutFiresThenTheStreamIsAtItsEnd) {
    RawListener listener(RawListener::Mode::acceptAndHold);
    const int before = threadCount();
    {
        sockstream s("127.0.0.1", listener.port(), secs(5), ms(300), secs(5));
        EXPECT_TRUE(s.connected());
        const auto start = Clock::now();
        char c;
        try {
            s.read(&c, 1);
            FAIL() << "read from a silent peer";
        } catch (const sockstreambuf_device::read_timeout& e) {
            EXPECT_STREQ(e.what(), "Read timeout");
        }
        const long took = elapsedMs(start);
        EXPECT_GE(took, 280);
        EXPECT_LT(took, 2000);
        // The exception left read() with its own type, and the bad bit was set on the way.
        EXPECT_TRUE(s.bad());
        // Still true although the connection is closed: connected() does not tell whether the
        // stream can still be used.
        EXPECT_TRUE(s.connected());

        // The time-out closed the connection: the device now reports the end at once.
        char buffer[16];
        const auto again = Clock::now();
        // Goes to the device below the stream, past the buffer and the state bits. After a
        // time-out a read reports the end with 0, whereas a write throws.
        EXPECT_EQ((*s.rdbuf())->read(buffer, sizeof buffer), 0);
        EXPECT_LT(elapsedMs(again), 100);
        EXPECT_THROW((*s.rdbuf())->write("x", 1), sockstreambuf_device::connection_closed);
    }
    EXPECT_LE(waitForThreadCount(before), before);
}

TEST(SockStream, PeerThatClosesDeliversItsBytesThenTheEnd) {
    RawListener listener(RawListener::Mode::acceptAndSend, "hello");
    sockstream s("127.0.0.1", listener.port(), secs(5), secs(5), secs(5));
    std::string got;
    // The delimiter does not occur in the data, so getline() reads until the peer closes.
    std::getline(s, got, '\0');
    EXPECT_EQ(got, "hello");
    EXPECT_TRUE(s.eof());
    EXPECT_FALSE(s.bad());
}

TEST(SockStream, WritingToAClosedPeerFailsWithConnectionClosed) {
    RawListener listener(RawListener::Mode::acceptAndClose);
    sockstream s("127.0.0.1", listener.port(), secs(5), secs(5), secs(5));
    // Leaves time for the peer's close to arrive before the first write.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string block(4096, 'x');
    try {
        // The first writes may still succeed, because the system accepts the data before the
        // peer's reset is seen. The flush sends each block to the device, and the loop allows for
        // about 4 MB until the error shows.
        for (int i = 0; i < 1000; ++i) s.write(block.data(), static_cast<std::streamsize>(block.size())).flush();
        FAIL() << "writes to a closed peer went through";
    } catch (const sockstreambuf_device::connection_closed& e) {
        EXPECT_STREQ(e.what(), "Connection closed");
    }
}

TEST(SockStream, WriteTimeoutFiresWhenThePeerDoesNotRead) {
    RawListener listener(RawListener::Mode::acceptAndHold);
    const int before = threadCount();
    {
        sockstream s("127.0.0.1", listener.port(), secs(5), secs(5), ms(300));
        const std::string block(1 << 20, 'x');
        const auto start = Clock::now();
        try {
            // The system's socket buffers take the first blocks without the peer reading. The
            // time-out can fire when they are full, so the number of rounds before it is not
            // fixed.
            for (int i = 0; i < 512; ++i) s.write(block.data(), static_cast<std::streamsize>(block.size()));
            FAIL() << "512 MiB went into a peer that reads nothing";
        } catch (const sockstreambuf_device::write_timeout& e) {
            EXPECT_STREQ(e.what(), "Write timeout");
        }
        // Generous, because filling the buffers takes time before the 300 ms wait begins.
        EXPECT_LT(elapsedMs(start), 10000);
        EXPECT_THROW((*s.rdbuf())->write("x", 1), sockstreambuf_device::connection_closed);
    }
    EXPECT_LE(waitForThreadCount(before), before);
}

TEST(SockStream, FlushReportsTheDeviceErrorItself) {
    RawListener listener(RawListener::Mode::acceptAndHold);
    sockstream s("127.0.0.1", listener.port(), secs(5), secs(5), ms(200));
    // Fill the peer's buffers until the write time-out closes the connection.
    const std::string block(1 << 20, 'x');
    // Writes to the device directly, so the stream's own buffer stays empty and its state good.
    // Through the stream, the bad bit would stop the later write before it reached the buffer.
    EXPECT_THROW(
        {
            for (int i = 0; i < 512; ++i) (*s.rdbuf())->write(block.data(), static_cast<std::streamsize>(block.size()));
        },
        sockstreambuf_device::write_timeout);
    s.write("x", 1);  // buffered
    EXPECT_THROW(s.flush(), sockstreambuf_device::connection_closed);
}

TEST(SockStream, SecondConnectFailsAndKeepsTheFirstConnection) {
    TestServer server;
    sockstream s("127.0.0.1", server.port(), secs(5), secs(5), secs(5));
    EXPECT_THROW(s.connect("127.0.0.1", server.port(), secs(5), secs(5), secs(5)), std::ios_base::failure);
    // The refused second connect must leave the stream usable, which a full request over the first
    // connection proves.
    s << "GET /len?size=5 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n" << std::flush;
    // "Connection: close" makes the server end the connection, and that end is what stops this
    // loop.
    std::string reply((std::istreambuf_iterator<char>(s)), std::istreambuf_iterator<char>());
    EXPECT_NE(reply.find("HTTP/1.1 200"), std::string::npos);
}

TEST(SockStream, SecondConnectAfterAFailedOneFails) {
    sockstream s;
    EXPECT_THROW(s.connect("127.0.0.1", closedPort(), secs(5), secs(5), secs(5)), boost::system::system_error);
    // Even a failed attempt uses up the stream. The error type differs from the refused connect
    // above, as this time the stream itself objects.
    EXPECT_THROW(s.connect("127.0.0.1", closedPort(), secs(5), secs(5), secs(5)), std::ios_base::failure);
}

TEST(SockStream, DeviceRefusesASecondConnect) {
    RawListener listener(RawListener::Mode::acceptAndHold);
    sockstreambuf_device device(secs(1), secs(1));
    device.connect("127.0.0.1", listener.port(), secs(5));
    try {
        // The device makes this check by itself, so it also holds for code that uses it without a
        // stream.
        device.connect("127.0.0.1", listener.port(), secs(5));
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "socketstreambuf_device already attached/connected");
    }
}

TEST(SockStream, AbortFromAnotherThreadEndsABlockedRead) {
    RawListener listener(RawListener::Mode::acceptAndHold);
    sockstream s("127.0.0.1", listener.port(), secs(5), secs(20), secs(5));
    auto aborter = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        s.rdbuf()->abort();
    });
    const auto start = Clock::now();
    char c;
    // The abort shows up as a read time-out; the limit of 20 s is far beyond the bound checked
    // next.
    EXPECT_THROW(s.read(&c, 1), sockstreambuf_device::read_timeout);
    EXPECT_LT(elapsedMs(start), 3000);
    aborter.get();
    // As after a real time-out, the device now reports the end without waiting.
    EXPECT_EQ((*s.rdbuf())->read(&c, 1), 0);
}

TEST(SockStream, AbortDuringConnectEndsItWithConnectTimeout) {
    RawListener listener(RawListener::Mode::backlogFull);
    sockstream s;
    auto aborter = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // The stream has no connection yet; abort() has to reach an attempt in progress on the
        // other thread.
        s.rdbuf()->abort();
    });
    const auto start = Clock::now();
    EXPECT_THROW(s.connect("127.0.0.1", listener.port(), secs(20), secs(5), secs(5)), sockstreambuf_device::connect_timeout);
    EXPECT_LT(elapsedMs(start), 3000);
    aborter.get();
}

TEST(SockStream, AbortBeforeConnectMakesTheConnectFail) {
    RawListener listener(RawListener::Mode::acceptAndHold);
    sockstream s;
    // The abort is remembered: the connect that follows fails with the time-out error instead of
    // clearing it, and the listener sees no connection.
    s.rdbuf()->abort();
    EXPECT_THROW(s.connect("127.0.0.1", listener.port(), secs(5), secs(5), secs(5)), sockstreambuf_device::connect_timeout);
    EXPECT_EQ(listener.accepted(), 0);
}

TEST(SockStream, InterruptingTheWaitingThreadEndsTheWait) {
    RawListener listener(RawListener::Mode::acceptAndHold);
    sockstream s("127.0.0.1", listener.port(), secs(5), secs(20), secs(5));
    // Atomic because the reader thread sets it and this thread reads it.
    std::atomic<bool> interrupted{false};
    // A boost::thread is needed, since std::thread has no interrupt().
    boost::thread reader([&] {
        try {
            char c;
            s.read(&c, 1);
        } catch (const boost::thread_interrupted&) {
            // Set for an interruption alone. Other exceptions are swallowed below, as one leaving
            // the thread would end the program; the flag then stays false and the check fails.
            interrupted = true;
        } catch (...) {
        }
    });
    // Lets the reader reach its blocking read, so the interruption meets a wait in progress.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = Clock::now();
    reader.interrupt();
    reader.join();
    EXPECT_TRUE(interrupted);
    EXPECT_LT(elapsedMs(start), 2000);
}

TEST(SockStream, TimeoutsChangeFromTheNextRead) {
    RawListener listener(RawListener::Mode::acceptAndHold);
    sockstream s("127.0.0.1", listener.port(), secs(5), secs(20), secs(5));
    // Replaces the 20 s given at connect time on the open connection; no new connect is needed.
    s.rdbuf()->setReadTimeout(ms(200));
    const auto start = Clock::now();
    char c;
    EXPECT_THROW(s.read(&c, 1), sockstreambuf_device::read_timeout);
    EXPECT_LT(elapsedMs(start), 2000);
}

TEST(SockStream, AttachedSocketUsesItsOwnersLoop) {
    TestServer server;
    boost::asio::io_context io;
    // Without the guard run() would return as soon as it had nothing to do, and the stream's later
    // operations would not be carried out.
    auto work = boost::asio::make_work_guard(io);
    std::thread loop([&] { io.run(); });
    {
        boost::asio::ip::tcp::socket socket(io);
        socket.connect({boost::asio::ip::make_address("127.0.0.1"), server.port()});
        {
            // This constructor takes no connect limit, because the socket is already connected.
            sockstream s(socket, secs(5), secs(5));
            EXPECT_TRUE(s.connected());
            s << "GET /len?size=3 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n" << std::flush;
            std::string line;
            std::getline(s, line);
            // getline() removes the line feed and leaves the carriage return.
            EXPECT_EQ(line, "HTTP/1.1 200 OK\r");
        }
        EXPECT_TRUE(socket.is_open());  // borrowed, not closed
    }
    // The guard is released after stream and socket are gone, so the loop runs as long as they
    // need it. Then run() can return and the join ends; a thread destroyed without being joined
    // would end the program.
    work.reset();
    loop.join();
}
