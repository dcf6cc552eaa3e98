/*
 * Runs each HTTP exchange on a worker thread and passes its result to the main thread through one
 * status and body pair guarded by a mutex. start() marks the request pending, launches the worker
 * and registers update(), which polls until the worker has published. update() then delivers a 200
 * or lets error() store the request in the queue, and finally gives up the request's own
 * reference. The queue mirrors its list to disk, and processQueue() turns stored items back into
 * requests, so a repeated failure returns through the same path.
 */
#include "http/AsyncURLRequest.h"

#include "engine/Log.h"
#include "engine/SceneRunner.h"
#include "engine/Scheduler.h"
#include "http/HttpClient.h"
#include "http/detail/app_files.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/list.hpp>
#include <boost/serialization/string.hpp>

#include <sstream>

namespace vq {

namespace {

const char* const kTag = "http";
const char* const kQueueFile = "queue.dat";

std::string queuePath() { return sockdetail::writablePath() + kQueueFile; }

}  // namespace

// ---- Thread ---------------------------------------------------------------------------------

AsyncURLRequest::Thread::Thread(std::function<void()> fn) : _thread(std::move(fn)) {
    engine::logPrint(engine::LOG_DEBUG, kTag, "Thread created");
}

AsyncURLRequest::Thread::~Thread() {
    engine::logPrint(engine::LOG_DEBUG, kTag, "Joining thread");
    // The interrupt takes effect at an interruption point, such as the one before publish(), so
    // the join may last as long as the exchange still running.
    _thread.interrupt();
    if (_thread.joinable()) _thread.join();
    engine::logPrint(engine::LOG_DEBUG, kTag, "Thread joined");
}

// ---- AsyncURLRequest ------------------------------------------------------------------------

AsyncURLRequest* AsyncURLRequest::create(Callback callback, const std::string& address, int tag,
                                         const std::string& method, const std::string& body, bool requeue) {
    auto* request = new AsyncURLRequest();
    if (!request->init(std::move(callback), address, tag, method, body, requeue)) {
        request->release();
        return nullptr;
    }
    return request;
}

AsyncURLRequest* AsyncURLRequest::create(engine::Ref* target, MemberCallback member, const std::string& address,
                                         int tag) {
    auto* request = new AsyncURLRequest();
    if (!request->init(target, member, address, tag)) {
        request->release();
        return nullptr;
    }
    return request;
}

bool AsyncURLRequest::init(Callback callback, const std::string& address, int tag, const std::string& method,
                           const std::string& body, bool requeue) {
    _callback = std::move(callback);
    _address = address;
    _tag = tag;
    _method = method;
    _body = body;
    _requeue = requeue;
    // Must come last: the worker reads the address, method and body without the lock, so they have
    // to be complete before it starts and stay unchanged afterwards.
    start();
    return true;
}

bool AsyncURLRequest::init(engine::Ref* target, MemberCallback member, const std::string& address, int tag) {
    if (target) target->retain();  // a target that went away before delivery must not be called
    _target = target;
    _member = member;
    _address = address;
    _tag = tag;
    _method = "GET";
    _body.clear();
    _requeue = false;
    start();
    return true;
}

AsyncURLRequest::~AsyncURLRequest() {
    _thread.reset();  // joins the worker before the fields it uses go
    dropCallbacks();
    if (_scheduler) _scheduler->release();
}

void AsyncURLRequest::start() {
    {
        boost::lock_guard<boost::mutex> lock(_mutex);
        _response.clear();
        // -1 is what update() takes for "still pending"; it is set before the worker exists, so it
        // cannot overwrite a result.
        _status = -1;
    }
    // The comparison is exact: "GET" takes the path without a body and with 5 second timeouts, any
    // other text is sent as JSON with 20 second ones.
    if (_method == "GET")
        _thread = std::make_unique<Thread>([this] { updateThreadGET(); });
    else
        _thread = std::make_unique<Thread>([this] { updateThreadMethod(); });
    _scheduler = engine::SceneRunner::getInstance()->getScheduler();
    _scheduler->retain();
    _scheduler->scheduleUpdate(this, 0, false);
}

int AsyncURLRequest::getStatus() const {
    boost::lock_guard<boost::mutex> lock(_mutex);
    return _status;
}

void AsyncURLRequest::publish(int status, const std::string& body) {
    // Both fields change under one lock, so update() cannot pair a new status with an old body.
    boost::lock_guard<boost::mutex> lock(_mutex);
    _response = body;
    _status = status;
}

void AsyncURLRequest::updateThreadGET() {
    int status = 0;
    std::string body;
    try {
        const auto five = boost::posix_time::seconds(5);
        httpclient::HttpClient client(httpclient::Method::GET, _address, five, five, five, httpclient::kDefaultLineLimit);
        status = client.getStatus();
        // A body that breaks off throws here and turns even a 200 into status 0, so partial data
        // is not delivered.
        body = client.readBody();
    } catch (const std::exception&) {
        engine::logPrint(engine::LOG_ERROR, kTag, "Async url request timeout");
        status = 0;
        body.clear();
    }
    // Stands outside the try block: when the request is being destroyed, the worker ends here
    // without publishing.
    boost::this_thread::interruption_point();
    publish(status, body);
}

void AsyncURLRequest::updateThreadMethod() {
    int status = 0;
    std::string body;
    try {
        const auto twenty = boost::posix_time::seconds(20);
        httpclient::HttpClient client(httpclient::Method(_method), _address, twenty, twenty, twenty, httpclient::kDefaultLineLimit);
        // Headers have to be added before the body, because a body larger than the stream's buffer
        // sends them while it is still being written.
        client.headersOut()->add("Content-Type", "application/json");
        client.write(_body.data(), static_cast<std::streamsize>(_body.size()));
        client.flush();
        status = client.getStatus();
        body = client.readBody();
    } catch (const std::exception& e) {
        engine::logPrint(engine::LOG_ERROR, kTag, "Async url request timeout");
        engine::logPrint(engine::LOG_ERROR, kTag, "%s", e.what());
        status = 0;
        body.clear();
    }
    boost::this_thread::interruption_point();
    publish(status, body);
}

void AsyncURLRequest::update(float) {
    int status;
    std::string body;
    {
        // The lock covers just the copy. A callback may call getStatus(), which takes the same
        // non-recursive mutex and would deadlock if it were still held.
        boost::lock_guard<boost::mutex> lock(_mutex);
        status = _status;
        if (status == -1) return;
        body = _response;
    }
    // Other success codes count as errors too: a 201 is logged and, being none of 0, 403 and 500,
    // is not queued. A request without target or callback, as processQueue() makes them, ends
    // silently on 200.
    if (status == 200) {
        if (_target && _member)
            (_target->*_member)(this, body, _tag, 200);
        else if (_callback)
            _callback(this, body, _tag, 200);
    } else {
        engine::logPrint(engine::LOG_ERROR, kTag, "error code: %d %s", status, body.c_str());
        error(status, body);
    }
    _scheduler->unscheduleUpdate(this);
    dropCallbacks();
    release();  // the request's own reference; the scheduler holds it until this call returns
}

void AsyncURLRequest::dropCallbacks() {
    _callback = nullptr;
    _member = nullptr;
    if (_target) {
        // The field is cleared before the release, which may destroy the target and run code that
        // comes back here. It also makes the second call, from the destructor, harmless.
        engine::Ref* target = _target;
        _target = nullptr;
        target->release();
    }
}

void AsyncURLRequest::error(int status, const std::string&) {
    if (!_requeue || (status != 0 && status != 403 && status != 500)) return;
    QueueItem item;
    // A placeholder: add() ignores it when looking for duplicates and assigns the real number.
    item.number = 0;
    item.method = _method;
    item.address = _address;
    item.body = _body;
    Queue::shared().add(item);
}

// ---- Queue ----------------------------------------------------------------------------------

Queue& Queue::shared() {
    static Queue* queue = new Queue();  // lives until the process ends
    return *queue;
}

Queue::Queue() { load(); }

void Queue::add(const QueueItem& item) {
    for (const QueueItem& queued : _items) {
        if (queued.sameRequest(item)) return;
    }
    QueueItem copy = item;
    // The number is the position at insertion, not a unique key: with 0, 1, 2 stored, one get()
    // and one add() leave 1, 2, 2.
    copy.number = static_cast<int>(_items.size());
    _items.push_back(copy);
    save();
}

QueueItem Queue::get() {
    if (_items.empty()) {
        engine::logPrint(engine::LOG_ERROR, kTag, "queue: get from an empty queue");
        QueueItem none;
        none.number = -1;
        return none;
    }
    QueueItem item = _items.front();
    _items.pop_front();
    // The file is rewritten before the item is returned, so from here on it exists only in the
    // caller's copy.
    save();
    return item;
}

void Queue::remove(const QueueItem& item) {
    for (auto it = _items.begin(); it != _items.end(); ++it) {
        if (*it == item) {
            _items.erase(it);
            break;
        }
    }
    save();
}

void Queue::clear() {
    _items.clear();
    save();
}

void Queue::print() const {
    for (const QueueItem& item : _items)
        engine::logPrint(engine::LOG_DEBUG, kTag, "queue: %d, %s, %s, %s", item.number, item.method.c_str(),
                         item.address.c_str(), item.body.c_str());
}

void Queue::processQueue() {
    // The count is fixed up front, so items added while the loop runs wait for the next call.
    const int count = getSize();
    for (int i = 0; i < count && !_items.empty(); ++i) {
        const QueueItem item = get();
        AsyncURLRequest::create(AsyncURLRequest::Callback(), item.address, item.number, item.method, item.body, true);
    }
}

bool Queue::save() const {
    std::ostringstream out;
    {
        // The archive is destroyed at the end of this scope, before out.str() is read, so that
        // everything it writes is in the stream.
        boost::archive::text_oarchive archive(out);
        archive << _items;
    }
    std::string error;
    if (!sockdetail::writeFileAtomic(queuePath(), out.str(), 0644, &error)) {
        engine::logPrint(engine::LOG_ERROR, kTag, "queue: cannot save %s: %s", kQueueFile, error.c_str());
        return false;
    }
    return true;
}

bool Queue::load() {
    std::string bytes;
    if (!sockdetail::readWholeFile(queuePath(), bytes) || bytes.empty()) return false;
    // Reading into a local list keeps _items unchanged when the archive throws halfway.
    std::list<QueueItem> items;
    try {
        std::istringstream in(bytes);
        boost::archive::text_iarchive archive(in);
        archive >> items;
    } catch (const std::exception& e) {
        engine::logPrint(engine::LOG_WARN, kTag, "queue: ignoring %s: %s", kQueueFile, e.what());
        return false;
    }
    _items = std::move(items);
    return true;
}

}  // namespace vq
