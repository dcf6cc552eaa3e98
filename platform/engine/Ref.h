#pragma once
// Reference counting with autorelease pools.
//
// A Ref starts with a count of 1, owned by its creator. `release` reaching 0 deletes at once.
// `autorelease` hands the creator's reference to the innermost pool of the main thread; the frame
// pool is drained once per frame by the scene runner, after presenting.

#include <atomic>
#include <cstddef>
#include <thread>
#include <utility>
#include <vector>

namespace engine {

// The engine's main thread (the GL thread): the thread that created the scene runner, or the
// thread that first touched the engine before that.
bool isMainThread();
void setMainThread();

class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref();

    void retain();
    // Drops one reference; deletes the object when none is left.
    void release();
    // Puts the object into the main thread's innermost pool, which releases it when drained.
    // Refused with a log line off the main thread (the object then leaks rather than races).
    Ref* autorelease();
    unsigned getReferenceCount() const { return _referenceCount.load(std::memory_order_relaxed); }

protected:
    Ref();

private:
    std::atomic<unsigned> _referenceCount{1};
};

// A pool of pending releases. Pools nest; the bottom one is the frame pool.
class AutoreleasePool {
public:
    // Releases every object added so far (an object added twice is released twice).
    void drain();
    size_t size() const { return _objects.size(); }
    bool contains(const Ref* object) const;

    // The innermost pool of the main thread.
    static AutoreleasePool* current();
    // The frame pool, drained by the scene runner once per frame.
    static AutoreleasePool* framePool();

private:
    friend class Ref;
    friend class AutoreleasePoolScope;
    void add(Ref* object) { _objects.push_back(object); }
    std::vector<Ref*> _objects;
    bool _draining = false;
};

// A nested pool for tests and tools: objects autoreleased while it lives are released at scope end.
class AutoreleasePoolScope {
public:
    AutoreleasePoolScope();
    ~AutoreleasePoolScope();
    AutoreleasePoolScope(const AutoreleasePoolScope&) = delete;
    AutoreleasePoolScope& operator=(const AutoreleasePoolScope&) = delete;
    AutoreleasePool& pool() { return _pool; }

private:
    AutoreleasePool _pool;
};

namespace testing {
// Number of Ref objects alive in this process (for leak checks in tests).
long liveRefs();
}  // namespace testing

// Owning smart pointer: retains on copy, releases on destruction.
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) {}
    RefPtr(T* p) : _p(p) {
        if (_p) _p->retain();
    }
    RefPtr(const RefPtr& o) : RefPtr(o._p) {}
    RefPtr(RefPtr&& o) noexcept : _p(o._p) { o._p = nullptr; }
    template <class U>
    RefPtr(const RefPtr<U>& o) : RefPtr(o.get()) {}
    ~RefPtr() {
        if (_p) _p->release();
    }
    RefPtr& operator=(RefPtr o) noexcept {
        std::swap(_p, o._p);
        return *this;
    }
    // Takes over a reference the caller already owns (no retain).
    static RefPtr adopt(T* p) {
        RefPtr r;
        r._p = p;
        return r;
    }
    void reset(T* p = nullptr) { *this = RefPtr(p); }
    T* get() const { return _p; }
    T* operator->() const { return _p; }
    T& operator*() const { return *_p; }
    explicit operator bool() const { return _p != nullptr; }
    bool operator==(const RefPtr& o) const { return _p == o._p; }
    bool operator!=(const RefPtr& o) const { return _p != o._p; }
    bool operator==(const T* o) const { return _p == o; }
    bool operator!=(const T* o) const { return _p != o; }

private:
    T* _p = nullptr;
};

// A vector that retains what it holds.
template <class T>
class RefVector {
public:
    RefVector() = default;
    RefVector(const RefVector& o) : _data(o._data) {
        for (T* p : _data) p->retain();
    }
    RefVector(RefVector&& o) noexcept : _data(std::move(o._data)) { o._data.clear(); }
    RefVector& operator=(RefVector o) noexcept {
        std::swap(_data, o._data);
        return *this;
    }
    ~RefVector() { clear(); }

    void pushBack(T* p) {
        if (!p) return;
        p->retain();
        _data.push_back(p);
    }
    void insert(size_t index, T* p) {
        if (!p) return;
        p->retain();
        _data.insert(_data.begin() + static_cast<std::ptrdiff_t>(index), p);
    }
    // Removes every occurrence of p.
    void eraseObject(T* p) {
        for (size_t i = _data.size(); i-- > 0;) {
            if (_data[i] == p) erase(i);
        }
    }
    void erase(size_t index) {
        T* p = _data[index];
        _data.erase(_data.begin() + static_cast<std::ptrdiff_t>(index));
        p->release();
    }
    void clear() {
        std::vector<T*> old;
        old.swap(_data);
        for (T* p : old) p->release();
    }
    bool contains(const T* p) const {
        for (T* q : _data)
            if (q == p) return true;
        return false;
    }
    long getIndex(const T* p) const {
        for (size_t i = 0; i < _data.size(); ++i)
            if (_data[i] == p) return static_cast<long>(i);
        return -1;
    }
    T* at(size_t i) const { return _data.at(i); }
    T* front() const { return _data.empty() ? nullptr : _data.front(); }
    T* back() const { return _data.empty() ? nullptr : _data.back(); }
    size_t size() const { return _data.size(); }
    bool empty() const { return _data.empty(); }
    const std::vector<T*>& raw() const { return _data; }
    // Reorders without changing ownership.
    template <class Compare>
    void stableSort(Compare c);

    typename std::vector<T*>::const_iterator begin() const { return _data.begin(); }
    typename std::vector<T*>::const_iterator end() const { return _data.end(); }

private:
    std::vector<T*> _data;
};

}  // namespace engine

#include <algorithm>
template <class T>
template <class Compare>
void engine::RefVector<T>::stableSort(Compare c) {
    std::stable_sort(_data.begin(), _data.end(), c);
}
