/*
 * Exercises manual reference counting with a probe that bumps a caller's counter when destroyed,
 * so a test can tell which release deletes an object. The tests cover direct retain and release,
 * nested autorelease pools, autorelease from a second thread, and the references a container
 * holds. The counter lives on the test's stack and must outlive the probe.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/Log.h"
#include "engine/Ref.h"

namespace {

struct Probe : engine::Ref {
    explicit Probe(int* deaths) : deaths(deaths) {}
    ~Probe() override { ++*deaths; }
    int* deaths;
};

TEST(Ref, ReleaseToZeroDeletesAtOnce) {
    int deaths = 0;
    auto* p = new Probe(&deaths);
    p->retain();
    EXPECT_EQ(p->getReferenceCount(), 2u);
    p->release();
    EXPECT_EQ(deaths, 0);
    p->release();
    EXPECT_EQ(deaths, 1);
}

TEST(Ref, NestedPoolDrainsAtScopeEndOnly) {
    int deaths = 0;
    long before = engine::testing::liveRefs();
    {
        engine::AutoreleasePoolScope outer;
        auto* a = new Probe(&deaths);
        a->autorelease();
        {
            engine::AutoreleasePoolScope inner;
            auto* b = new Probe(&deaths);
            b->autorelease();
            EXPECT_TRUE(inner.pool().contains(b));
            EXPECT_FALSE(outer.pool().contains(b));
        }
        EXPECT_EQ(deaths, 1);  // b only
    }
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(engine::testing::liveRefs(), before);
}

TEST(Ref, AutoreleaseOffMainThreadIsRefusedAndLogged) {
    int deaths = 0;
    engine::LogCapture log;
    auto* p = new Probe(&deaths);
    size_t framePoolBefore = engine::AutoreleasePool::framePool()->size();
    // Joining first means the pool size is read after the thread has finished. The refused call
    // leaves the creator's reference in place, so the release below still deletes the probe.
    std::thread([p] { p->autorelease(); }).join();
    EXPECT_EQ(engine::AutoreleasePool::framePool()->size(), framePoolBefore);
    EXPECT_TRUE(log.contains("autorelease refused"));
    p->release();
    EXPECT_EQ(deaths, 1);
}

TEST(Ref, RefVectorRetainsWhatItHolds) {
    int deaths = 0;
    auto* p = new Probe(&deaths);
    {
        engine::RefVector<Probe> v;
        v.pushBack(p);
        v.pushBack(p);
        EXPECT_EQ(p->getReferenceCount(), 3u);
        engine::RefVector<Probe> copy = v;
        EXPECT_EQ(p->getReferenceCount(), 5u);
        // Count before this is 1 for the creator, 2 for v and 2 for copy; erasing drops both
        // entries of v, leaving 3.
        v.eraseObject(p);
        EXPECT_EQ(p->getReferenceCount(), 3u);
    }
    EXPECT_EQ(p->getReferenceCount(), 1u);
    p->release();
    EXPECT_EQ(deaths, 1);
}

}  // namespace
