#pragma once
// Asynchronous URL requests with a persistent queue of failed ones.
//
//   vq::AsyncURLRequest::create(callback, "https://host/api", tag, "PUT", "{...}", true);
//
// A request runs one HTTP exchange on a worker thread of its own; the main thread polls it once
// per frame (on the engine's main scheduler) and hands a 200 answer to the callback. A request
// created with the re-queue flag that fails with status 0 (no connection), 403 or 500 is stored
// in vq::Queue ("queue.dat" in the writable folder) to be sent again by processQueue.

#include "engine/Ref.h"

namespace engine {
class Scheduler;
}

#include <boost/serialization/access.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include <functional>
#include <list>
#include <memory>
#include <string>

namespace vq {

class AsyncURLRequest : public engine::Ref {
public:
    // Result callbacks, on the main thread: (request, response body, tag, status). Only a 200
    // answer is delivered.
    using Callback = std::function<void(AsyncURLRequest* request, const std::string& body, int tag, int status)>;
    using MemberCallback = void (engine::Ref::*)(AsyncURLRequest* request, const std::string& body, int tag, int status);

    // Owns the worker thread: started at construction ("Thread created"); destruction interrupts
    // it and waits for it ("Joining thread", "Thread joined").
    class Thread {
    public:
        explicit Thread(std::function<void()> fn);
        ~Thread();
        Thread(const Thread&) = delete;
        Thread& operator=(const Thread&) = delete;

    private:
        boost::thread _thread;
    };

    // Starts `method` (GET, or any other method text, sent with `body` as JSON) to `address`. The
    // request owns itself until its poll has delivered; keep it (retain) to use the pointer
    // longer. Returns null when init fails.
    static AsyncURLRequest* create(Callback callback, const std::string& address, int tag, const std::string& method,
                                   const std::string& body, bool requeue = false);
    // A GET delivered to `member` of `target`, which is retained until delivery.
    static AsyncURLRequest* create(engine::Ref* target, MemberCallback member, const std::string& address, int tag);

    bool init(Callback callback, const std::string& address, int tag, const std::string& method,
              const std::string& body, bool requeue);
    bool init(engine::Ref* target, MemberCallback member, const std::string& address, int tag);

    // The per-frame poll (main thread): delivers or queues a finished request, then releases it.
    void update(float dt);
    // Queues the request when it has the re-queue flag and `status` is 0, 403 or 500.
    void error(int status, const std::string& body);

    int getTag() const { return _tag; }
    const std::string& getAddress() const { return _address; }
    const std::string& getMethod() const { return _method; }
    // -1 while pending, 0 when the exchange failed, else the HTTP status.
    int getStatus() const;

    ~AsyncURLRequest() override;

protected:
    AsyncURLRequest() = default;

private:
    void start();
    void updateThreadGET();
    void updateThreadMethod();
    void publish(int status, const std::string& body);
    void dropCallbacks();

    Callback _callback;
    engine::Ref* _target = nullptr;  // retained while pending
    MemberCallback _member = nullptr;
    int _tag = 0;
    std::string _address;
    std::string _method;
    std::string _body;
    bool _requeue = false;
    mutable boost::mutex _mutex;  // guards the two results below
    int _status = -1;
    std::string _response;
    std::unique_ptr<Thread> _thread;
    engine::Scheduler* _scheduler = nullptr;  // retained: the one polling this request
};

// One stored request.
struct QueueItem {
    int number = 0;
    std::string method;
    std::string address;
    std::string body;

    bool operator==(const QueueItem& o) const {
        return number == o.number && method == o.method && address == o.address && body == o.body;
    }
    bool operator!=(const QueueItem& o) const { return !(*this == o); }
    // The same request, whatever its number.
    bool sameRequest(const QueueItem& o) const { return method == o.method && address == o.address && body == o.body; }

    template <class Archive>
    void serialize(Archive& ar, unsigned /*version*/) {
        ar& number;
        ar& method;
        ar& address;
        ar& body;
    }
};

// The persistent queue of failed requests, oldest first. Main thread only. Every change is
// saved to "queue.dat" in the writable folder at once (through a temporary file).
class Queue {
public:
    // The process's queue; made on first use, from "queue.dat" when it can be read.
    static Queue& shared();

    // Appends a copy numbered with its position, unless the same request (method, address and
    // body) is queued already.
    void add(const QueueItem& item);
    // Removes and returns the oldest item. An empty queue logs and returns an item numbered -1.
    QueueItem get();
    // Removes the equal item (all four fields), if any; saves in any case.
    void remove(const QueueItem& item);
    void clear();
    int getSize() const { return static_cast<int>(_items.size()); }
    // Logs "queue: %d, %s, %s, %s" for each item.
    void print() const;
    // Sends again every item queued now, oldest first, each as a re-queueing request tagged with
    // its number; failures come back as new items when their requests are polled.
    void processQueue();
    // Writes the list to "queue.dat" (temporary file, then rename). False (logged) on failure.
    bool save() const;
    // Replaces the list by the one in "queue.dat" when that file is not empty; a file that does not
    // read as the archive is ignored (logged). False when nothing was loaded.
    bool load();

    const std::list<QueueItem>& items() const { return _items; }

private:
    Queue();
    std::list<QueueItem> _items;
};

}  // namespace vq
