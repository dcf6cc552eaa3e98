/*
 * Counts references atomically and defers releases through a stack of pools. A new object starts
 * with one reference; retain and release may run on different threads, but autorelease works on
 * the main thread alone, because the pool stack has no lock. It hands the reference to the
 * innermost pool, whose drain later gives it up through release, which deletes at zero.
 */
#include "engine/Ref.h"

#include <cassert>
#include <mutex>

#include "engine/Log.h"

namespace engine {
namespace {

std::atomic<long> g_liveRefs{0};

// Initialised while the process starts, on its first thread.
std::thread::id g_mainThreadId = std::this_thread::get_id();

std::thread::id& mainThreadId() { return g_mainThreadId; }

// Pools of the main thread, innermost last. The frame pool is always at the bottom.
std::vector<AutoreleasePool*>& poolStack() {
    static AutoreleasePool frame;
    // Built on first use with the frame pool already at the bottom, so current() finds a pool even
    // when no scope is open.
    static std::vector<AutoreleasePool*> stack{&frame};
    return stack;
}

}  // namespace

bool isMainThread() { return std::this_thread::get_id() == mainThreadId(); }
void setMainThread() { mainThreadId() = std::this_thread::get_id(); }

Ref::Ref() { g_liveRefs.fetch_add(1, std::memory_order_relaxed); }

Ref::~Ref() { g_liveRefs.fetch_sub(1, std::memory_order_relaxed); }

void Ref::retain() {
    assert(getReferenceCount() > 0 && "retain of a dead object");
    _referenceCount.fetch_add(1, std::memory_order_relaxed);
}

void Ref::release() {
    // Acquire-release ordering lets the deleting thread see what other threads wrote before they
    // dropped their references.
    unsigned before = _referenceCount.fetch_sub(1, std::memory_order_acq_rel);
    assert(before > 0 && "release of a dead object");
    if (before == 1) delete this;
}

Ref* Ref::autorelease() {
    if (!isMainThread()) {
        logPrint(LOG_ERROR, "engine", "autorelease refused off the main thread (object %p kept alive)",
                 static_cast<void*>(this));
        return this;
    }
    AutoreleasePool::current()->add(this);
    return this;
}

bool AutoreleasePool::contains(const Ref* object) const {
    for (Ref* p : _objects)
        if (p == object) return true;
    return false;
}

void AutoreleasePool::drain() {
    assert(!_draining && "pool drained from inside its own drain");
    _draining = true;
    // Releases may autorelease more objects into this pool; drain until empty.
    while (!_objects.empty()) {
        // Destructors run by release may add to _objects, so the loop walks a separate batch whose
        // iterators stay valid.
        std::vector<Ref*> batch;
        batch.swap(_objects);
        for (Ref* p : batch) p->release();
    }
    _draining = false;
}

AutoreleasePool* AutoreleasePool::current() { return poolStack().back(); }
AutoreleasePool* AutoreleasePool::framePool() { return poolStack().front(); }

AutoreleasePoolScope::AutoreleasePoolScope() { poolStack().push_back(&_pool); }

AutoreleasePoolScope::~AutoreleasePoolScope() {
    // Drained before the pop, so that objects autoreleased by those destructors still land in this
    // pool.
    _pool.drain();
    auto& stack = poolStack();
    assert(stack.back() == &_pool && "pool scopes must nest");
    stack.pop_back();
}

namespace testing {
long liveRefs() { return g_liveRefs.load(std::memory_order_relaxed); }
}  // namespace testing

}  // namespace engine
