// Queued URL requests: delivery on the main thread's poll, re-queueing of failures, the
// persistent queue and its file.

#include "http/AsyncURLRequest.h"
#include "support_app.h"
#include "support_servers.h"

#include "engine/Log.h"
#include "engine/SceneRunner.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/serialization/list.hpp>
#include <boost/serialization/string.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <thread>

using namespace testnet;
using vq::AsyncURLRequest;
using vq::Queue;
using vq::QueueItem;

namespace {

// Gives each test its own folders and an empty shared queue, and drives the main loop by hand,
// since replies are delivered only from its frames.
class AsyncRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::SceneRunner::getInstance();
        // Must come before clear(), which writes queue.dat and would otherwise write it to
        // whatever folder was set before.
        useAppFolders(writable.path(), assets.path());
        Queue::shared().clear();
    }
    void TearDown() override { Queue::shared().clear(); }

    // Runs frames until `done` holds or 10 s passed; then a few more frames.
    static void runFrames(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // `done` is asked before the first frame, so a condition that already holds runs just the
        // three frames below. A timeout is not reported here; the expectations after the call have
        // to catch it.
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            engine::SceneRunner::getInstance()->mainLoop(1.0f / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Gives a late or repeated delivery the chance to show up.
        for (int i = 0; i < 3; ++i) engine::SceneRunner::getInstance()->mainLoop(1.0f / 60);
    }

    // Runs frames until every request made so far has been polled and released.
    static void runUntilReleased(long liveBefore) {
        // `liveBefore` has to be taken before the request is created, or the request would be part
        // of the baseline and the wait would end at once.
        runFrames([&] { return engine::testing::liveRefs() <= liveBefore; });
    }

    static std::list<QueueItem> fileItems(const std::string& path) {
        std::list<QueueItem> items;
        std::istringstream in(readFile(path));
        // The constructor reads the archive header and throws on an empty stream, so a missing
        // queue.dat fails the test instead of passing as an empty list.
        boost::archive::text_iarchive archive(in);
        archive >> items;
        return items;
    }

    // Borrows a port the kernel just gave out and closes its listener again, so a connect there is
    // refused at once and does not wait for a timeout.
    static std::string closedAddress(const std::string& path) {
        std::uint16_t port;
        {
            RawListener listener(RawListener::Mode::acceptAndClose);
            port = listener.port();
        }
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }

    TempDir writable;
    TempDir assets;
};

// Records the last reply and how many came. The callback keeps a pointer to this object, so it has
// to outlive the request; the tests wait for the release before they return.
struct Delivery {
    int calls = 0;
    std::string body;
    int tag = 0;
    int status = 0;
    AsyncURLRequest::Callback callback() {
        return [this](AsyncURLRequest*, const std::string& b, int t, int s) {
            ++calls;
            body = b;
            tag = t;
            status = s;
        };
    }
};

class Listener : public engine::Ref {
public:
    void onReply(AsyncURLRequest*, const std::string& body, int tag, int status) {
        replies.push_back(body + "/" + std::to_string(tag) + "/" + std::to_string(status));
    }
    std::vector<std::string> replies;
};

QueueItem item(int number, const std::string& method, const std::string& address, const std::string& body) {
    QueueItem i;
    i.number = number;
    i.method = method;
    i.address = address;
    i.body = body;
    return i;
}

}  // namespace

TEST_F(AsyncRequestTest, SuccessfulAnswerIsDeliveredOnceOnThePoll) {
    TestServer server;
    const long live = engine::testing::liveRefs();
    Delivery d;
    engine::LogCapture log;
    AsyncURLRequest* request = AsyncURLRequest::create(d.callback(), server.base() + "/len?size=5", 7, "GET", "");
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(d.calls, 0);  // only ever from the poll
    runUntilReleased(live);
    EXPECT_EQ(d.calls, 1);
    EXPECT_EQ(d.body, pattern(5));
    EXPECT_EQ(d.tag, 7);
    EXPECT_EQ(d.status, 200);
    // The condition holds at once, so this runs three more frames to prove that the reply does not
    // come twice.
    runFrames([] { return true; });
    EXPECT_EQ(d.calls, 1);
    EXPECT_TRUE(log.contains("Thread created"));
    EXPECT_TRUE(log.contains("Joining thread"));
    EXPECT_TRUE(log.contains("Thread joined"));
}

TEST_F(AsyncRequestTest, OtherMethodsSendTheirBodyAsJson) {
    TestServer server;
    const long live = engine::testing::liveRefs();
    Delivery d;
    AsyncURLRequest::create(d.callback(), server.base() + "/echo", 1, "PUT", "{\"x\":1}");
    runUntilReleased(live);
    ASSERT_EQ(d.calls, 1);
    EXPECT_NE(d.body.find("PUT /echo HTTP/1.1\r\n"), std::string::npos);
    EXPECT_NE(d.body.find("Content-Type: application/json\r\n"), std::string::npos);
    // The body travels as one chunk: {"x":1} is 7 bytes long, and the chunk of length 0 ends it.
    EXPECT_NE(d.body.find("7\r\n{\"x\":1}\r\n0\r\n\r\n"), std::string::npos);
}

TEST_F(AsyncRequestTest, MemberCallbackKeepsItsTargetUntilDelivery) {
    TestServer server;
    auto* target = new Listener();
    // Taken after the target is made, so the target belongs to the baseline and the wait is for
    // the request alone.
    const long live = engine::testing::liveRefs();
    // The cast to the base class's member pointer type is valid only because the object it is
    // called on really is a Listener.
    AsyncURLRequest::create(target, static_cast<AsyncURLRequest::MemberCallback>(&Listener::onReply),
                            server.base() + "/len?size=3", 9);
    // One reference is the test's own and one is the request's, which keeps the target alive until
    // the reply has been delivered.
    EXPECT_EQ(target->getReferenceCount(), 2u);
    runUntilReleased(live);
    EXPECT_EQ(target->replies, (std::vector<std::string>{pattern(3) + "/9/200"}));
    EXPECT_EQ(target->getReferenceCount(), 1u);
    target->release();
}

TEST_F(AsyncRequestTest, FailedConnectIsLoggedAndQueued) {
    const long live = engine::testing::liveRefs();
    Delivery d;
    engine::LogCapture log;
    const std::string address = closedAddress("/achievements");
    // The last argument asks for the request to be queued if it fails. The callback then gets no
    // call at all, which is why d.calls stays 0.
    AsyncURLRequest::create(d.callback(), address, 5, "PUT", "{\"a\":1}", true);
    runUntilReleased(live);
    EXPECT_EQ(d.calls, 0);
    EXPECT_TRUE(log.contains("Async url request timeout"));
    EXPECT_TRUE(log.contains("error code: 0 "));
    ASSERT_EQ(Queue::shared().getSize(), 1);
    EXPECT_EQ(Queue::shared().items().front(), item(0, "PUT", address, "{\"a\":1}"));
    // The file already matches the list here, without an explicit save: adding an item writes it.
    EXPECT_EQ(fileItems(writable.path() + "queue.dat"), Queue::shared().items());
}

TEST_F(AsyncRequestTest, OnlyNoConnection403And500AreQueued) {
    TestServer server;
    const long live = engine::testing::liveRefs();
    Delivery d;
    for (int code : {403, 404, 500, 503}) {
        AsyncURLRequest::create(d.callback(), server.base() + "/status?code=" + std::to_string(code), code, "POST", "{}",
                                true);
    }
    // Fails with 500 like one of the above but does not ask for queueing. Its extra "&body=x"
    // would make it stand out in the list if it were queued all the same.
    AsyncURLRequest::create(d.callback(), server.base() + "/status?code=500&body=x", 1, "POST", "{}", false);
    runUntilReleased(live);
    EXPECT_EQ(d.calls, 0);
    std::vector<std::string> queued;
    for (const QueueItem& i : Queue::shared().items()) queued.push_back(i.address.substr(i.address.find('?')));
    // The requests run on threads of their own and may fail in any order.
    std::sort(queued.begin(), queued.end());
    EXPECT_EQ(queued, (std::vector<std::string>{"?code=403", "?code=500"}));
}

TEST_F(AsyncRequestTest, UnknownMethodGoesOutAsUnknownWithoutBody) {
    TestServer server;
    const long live = engine::testing::liveRefs();
    Delivery d;
    AsyncURLRequest::create(d.callback(), server.base() + "/echo", 1, "PATCH", "{}", true);
    runUntilReleased(live);
    ASSERT_EQ(d.calls, 1);
    // rfind with position 0 matches only at the start, so this checks that the request line comes
    // first.
    EXPECT_EQ(d.body.rfind("UNKNOWN /echo HTTP/1.1\r\n", 0), 0u);
    EXPECT_EQ(d.body.find("Transfer-Encoding"), std::string::npos);
}

TEST_F(AsyncRequestTest, AddingTheSameRequestAgainChangesNothing) {
    Queue& q = Queue::shared();
    q.add(item(0, "PUT", "http://h.test/a", "{}"));
    q.add(item(0, "PUT", "http://h.test/a", "{}"));
    q.add(item(5, "PUT", "http://h.test/a", "{}"));  // only the number differs: the same request
    EXPECT_EQ(q.getSize(), 1);
    q.add(item(0, "PUT", "http://h.test/a", "{\"b\":1}"));
    q.add(item(0, "POST", "http://h.test/a", "{}"));
    q.add(item(0, "PUT", "http://h.test/b", "{}"));
    ASSERT_EQ(q.getSize(), 4);
    // Numbers are positions: the four distinct requests hold 0 to 3, and the 5 passed in above was
    // not kept.
    int position = 0;
    for (const QueueItem& i : q.items()) EXPECT_EQ(i.number, position++);

    q.remove(item(1, "PUT", "http://h.test/a", "{\"b\":1}"));
    // This request holds number 3, so 9 does not match. Removal compares the number as well, while
    // adding ignores it when it looks for a duplicate.
    q.remove(item(9, "PUT", "http://h.test/b", "{}"));  // not equal: stays
    EXPECT_EQ(q.getSize(), 3);
    EXPECT_EQ(q.get(), item(0, "PUT", "http://h.test/a", "{}"));
    EXPECT_EQ(fileItems(writable.path() + "queue.dat"), q.items());
    q.clear();
    EXPECT_EQ(q.getSize(), 0);
    EXPECT_TRUE(fileItems(writable.path() + "queue.dat").empty());

    engine::LogCapture log;
    // An empty queue answers with an item numbered -1, which no queued item has, and logs it.
    EXPECT_EQ(q.get().number, -1);
    EXPECT_TRUE(log.contains("empty queue"));
}

TEST_F(AsyncRequestTest, ProcessQueueSendsEveryItemAndFailuresComeBack) {
    TestServer server;
    Queue& q = Queue::shared();
    q.add(item(0, "PUT", server.base() + "/body", "{\"n\":1}"));
    q.add(item(0, "PUT", server.base() + "/status?code=500", "{\"n\":2}"));
    q.add(item(0, "POST", server.base() + "/body", "{\"n\":3}"));
    const long live = engine::testing::liveRefs();
    engine::LogCapture log;
    q.processQueue();
    // No frame has run yet: the queue is emptied when the requests start, not when they succeed.
    EXPECT_EQ(q.getSize(), 0);
    EXPECT_EQ(log.count("Thread created"), 3u);
    runUntilReleased(live);
    ASSERT_EQ(q.getSize(), 1);
    // It was number 1 when first added and returns as number 0, because the queue was empty by the
    // time it failed.
    EXPECT_EQ(q.items().front(), item(0, "PUT", server.base() + "/status?code=500", "{\"n\":2}"));
}

TEST_F(AsyncRequestTest, LoadReadsTheFileAndIgnoresAnUnreadableOne) {
    Queue& q = Queue::shared();
    // A line break in a body and an empty body are the values a text format could easily lose.
    q.add(item(0, "PUT", "http://h.test/a", "line one\nline two"));
    q.add(item(0, "GET", "http://h.test/b", ""));
    // Kept aside because clear() overwrites the file with an empty list; it is put back before
    // load().
    const std::string saved = readFile(writable.path() + "queue.dat");
    const std::list<QueueItem> expected = q.items();

    q.clear();
    writeFile(writable.path() + "queue.dat", saved);
    EXPECT_TRUE(q.load());
    EXPECT_EQ(q.items(), expected);

    engine::LogCapture log;
    // Begins with a valid archive signature, the length 22 and then its text, so reading fails
    // only after that point.
    writeFile(writable.path() + "queue.dat", "22 serialization::archive garbage");
    EXPECT_FALSE(q.load());
    EXPECT_TRUE(log.contains("ignoring queue.dat"));
    // A failed load leaves the list in memory as it was, here and for the empty and the missing
    // file below.
    EXPECT_EQ(q.items(), expected);

    writeFile(writable.path() + "queue.dat", "");
    EXPECT_FALSE(q.load());
    ::unlink((writable.path() + "queue.dat").c_str());
    EXPECT_FALSE(q.load());
    EXPECT_EQ(q.items(), expected);
}
