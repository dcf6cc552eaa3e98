// Registration rules and changes during dispatch: refusals, removal, priority changes, listeners
// added during a dispatch, paused and non-running nodes.

#include <gtest/gtest.h>

#include <thread>

#include "engine/EventListenerKeyboard.h"
#include "engine/Log.h"
#include "support_events.h"

namespace {

using engine::Touch;
using eventtest::CallLog;
using Code = engine::EventTouch::EventCode;

// Registers touch listeners on the fixture's dispatcher, sends touches and compares the order of
// calls, which callbacks append to a CallLog, with an expected string. A tap delivers a BEGAN and
// then an ENDED, and the ENDED reaches just those listeners that claimed the touch, seen as a name
// followed by ".ended". Listeners made with a false last argument decline the touch and so appear
// once per tap. Refused calls are checked twice over: through the captured log lines and through
// state that must stay as it was. Changes made inside a callback are judged by what the same event
// still delivers and what the next one does.
class DispatchChanges : public eventtest::SceneFixture {};

// 0 is also what a listener bound to a node reports as its fixed priority, so it can't serve as a
// fixed priority of its own.
TEST_F(DispatchChanges, FixedPriorityZeroIsRefused) {
    engine::LogCapture capture;
    CallLog log;
    auto* l = eventtest::loggingListener(log, "l");
    dispatcher()->addEventListenerWithFixedPriority(l, 0);
    EXPECT_FALSE(l->isRegistered());
    EXPECT_TRUE(capture.contains("priority 0"));
    tap(makeTouch(0).get());
    // The tap shows that the refused listener did not slip into the dispatch order, beyond what
    // its own flag says.
    EXPECT_EQ(log.joined(), "");
}

TEST_F(DispatchChanges, SecondRegistrationIsRefused) {
    engine::LogCapture capture;
    CallLog log;
    auto* l = eventtest::loggingListener(log, "l", false);
    dispatcher()->addEventListenerWithFixedPriority(l, 1);
    dispatcher()->addEventListenerWithFixedPriority(l, 2);
    dispatcher()->addEventListenerWithSceneGraphPriority(l, addNode());
    // One refusal for the second fixed priority and one for the node. The first binding must
    // survive both: priority 1, no node, and a single call per tap.
    EXPECT_EQ(capture.count("already registered"), 2u);
    EXPECT_EQ(l->getFixedPriority(), 1);
    EXPECT_EQ(l->getAssociatedNode(), nullptr);
    tap(makeTouch(0).get());
    EXPECT_EQ(log.joined(), "l");
    // Once removed, it may be registered again.
    dispatcher()->removeEventListener(l);
    EXPECT_FALSE(l->isRegistered());
    // Removal clears the registered state on the listener itself, so the same object can be bound
    // afresh with a new priority.
    dispatcher()->addEventListenerWithFixedPriority(l, 3);
    EXPECT_TRUE(l->isRegistered());
}

// Three bad calls are tried: a one-by-one touch listener with no onTouchBegan, a null listener and
// a null node. They log one line apiece and leave the dispatcher empty.
TEST_F(DispatchChanges, InvalidRegistrationsAreRefused) {
    engine::LogCapture capture;
    auto* noBegan = engine::EventListenerTouchOneByOne::create();
    dispatcher()->addEventListenerWithFixedPriority(noBegan, 1);
    EXPECT_FALSE(noBegan->isRegistered());
    dispatcher()->addEventListenerWithFixedPriority(nullptr, 1);
    CallLog log;
    auto* l = eventtest::loggingListener(log, "l");
    dispatcher()->addEventListenerWithSceneGraphPriority(l, nullptr);
    EXPECT_FALSE(l->isRegistered());
    EXPECT_EQ(capture.lines().size(), 3u);
    EXPECT_EQ(dispatcher()->getEventListeners().size(), 0u);
}

// A node removes its listeners from its own dispatcher when it dies; binding it elsewhere would
// leave a listener pointing at a dead node.
TEST_F(DispatchChanges, NodeOfAnotherDispatcherIsRefused) {
    engine::LogCapture capture;
    // adopt takes over the reference that new created, so the second dispatcher goes away with
    // this pointer at the end of the test.
    engine::RefPtr<engine::EventDispatcher> other =
        engine::RefPtr<engine::EventDispatcher>::adopt(new engine::EventDispatcher());
    CallLog log;
    auto* l = eventtest::loggingListener(log, "l");
    // addNode makes a node that belongs to the fixture's dispatcher, so the mismatch is between
    // that one and the dispatcher called here.
    other->addEventListenerWithSceneGraphPriority(l, addNode());
    EXPECT_FALSE(l->isRegistered());
    EXPECT_TRUE(capture.contains("another dispatcher"));
}

TEST_F(DispatchChanges, OffMainThreadCallsAreRefused) {
    engine::LogCapture capture;
    CallLog log;
    auto* l = eventtest::loggingListener(log, "l");
    auto* late = eventtest::loggingListener(log, "late");
    // Registered on the main thread, so it would answer the worker's BEGAN if that dispatch went
    // through; the empty log proves that it was refused.
    dispatcher()->addEventListenerWithFixedPriority(l, 1);
    auto touch = makeTouch(0);
    std::thread worker([&] {
        dispatcher()->addEventListenerWithFixedPriority(late, 2);
        engine::EventTouch event(Code::BEGAN, {touch.get()});
        dispatcher()->dispatchEvent(&event);
    });
    // The join has to come before the checks: it orders the worker's work ahead of these reads, so
    // the log and the listener are not read while the worker may still touch them.
    worker.join();
    EXPECT_FALSE(late->isRegistered());
    EXPECT_EQ(log.joined(), "");
    // The add and the dispatch are refused separately, one line for each.
    EXPECT_EQ(capture.count("off the main thread"), 2u);
}

TEST_F(DispatchChanges, RemovalDuringDispatch) {
    CallLog log;
    auto* victim = eventtest::loggingListener(log, "victim");
    auto* self = engine::EventListenerTouchOneByOne::create();
    // Runs first, at priority -1, and returns true although it is no longer registered by then.
    // The victim at 1 is still ahead in the same pass, so the removal must take effect at once and
    // not just from the next event.
    self->onTouchBegan = [&](Touch*, engine::Event*) {
        log.calls.push_back("self");
        dispatcher()->removeEventListener(self);    // itself
        dispatcher()->removeEventListener(victim);  // a later listener
        return true;
    };
    self->onTouchEnded = [&](Touch*, engine::Event*) { log.calls.push_back("self.ended"); };
    dispatcher()->addEventListenerWithFixedPriority(self, -1);
    dispatcher()->addEventListenerWithFixedPriority(victim, 1);
    dispatcher()->addEventListenerWithFixedPriority(eventtest::loggingListener(log, "last"), 2);
    tap(makeTouch(0).get());
    // Removed while claiming: the claim is not recorded, nothing more reaches it.
    EXPECT_EQ(log.joined(), "self last last.ended");
    // The listener named "last" is the one left; the other two are gone for good, not merely
    // skipped.
    EXPECT_EQ(dispatcher()->getEventListeners().size(), 1u);
}

// Splits the tap into its phases so that the removal falls between them. Removing the listener
// also clears its claimed touches, so the ENDED finds no claimer and the log holds "l" without
// "l.ended".
TEST_F(DispatchChanges, RemovingAClaimerStopsItsLaterPhases) {
    CallLog log;
    auto* l = eventtest::loggingListener(log, "l");
    dispatcher()->addEventListenerWithFixedPriority(l, 1);
    auto touch = makeTouch(0);
    send(Code::BEGAN, touch.get());
    dispatcher()->removeEventListener(l);
    EXPECT_TRUE(l->getClaimedTouches().empty());
    send(Code::ENDED, touch.get());
    EXPECT_EQ(log.joined(), "l");
}

// A callback removes the node of a later listener (and with it the last reference to the node):
// the node's listeners get nothing more, and nothing dangles.
TEST_F(DispatchChanges, RemovingANodeDuringDispatch) {
    CallLog log;
    // Taken before any node or listener of this test exists, as the baseline for the leak check at
    // the end.
    long before = engine::testing::liveRefs();
    {
        // Held by the scene only, so a removal deletes them unless the dispatcher holds them.
        auto* back = new engine::Node();
        auto* front = new engine::Node();
        scene()->addChild(back);
        scene()->addChild(front);
        // new gives one reference and addChild a second; releasing the first leaves the scene as
        // the sole owner.
        back->release();
        front->release();
        dispatcher()->addEventListenerWithSceneGraphPriority(eventtest::loggingListener(log, "back"), back);
        auto* l = engine::EventListenerTouchOneByOne::create();
        // Being added last, this node is in front and its listener is called first, so the one on
        // the back node is still waiting when both nodes are removed.
        l->onTouchBegan = [&log, back, front](Touch*, engine::Event*) {
            log.calls.push_back("front");
            back->removeFromParent();
            front->removeFromParent();  // its own node, kept alive for the length of this call
            // The scene has let go by now, so the count of 1 is the hold the dispatcher keeps
            // during the call. Without it, front would already be deleted here.
            log.calls.push_back(std::to_string(front->getReferenceCount()));
            return false;
        };
        dispatcher()->addEventListenerWithSceneGraphPriority(l, front);
    }
    dispatcher()->addEventListenerWithFixedPriority(eventtest::loggingListener(log, "fixed", false), 1);
    tap(makeTouch(0).get());
    // "back" is missing because its node left the scene before its turn, while the fixed listener,
    // which has no node, is still reached.
    EXPECT_EQ(log.joined(), "front 1 fixed");
    // Both nodes died with their listeners once the dispatch let go of them.
    EXPECT_EQ(dispatcher()->getEventListeners().size(), 1u);
    // Left: the three autoreleased listeners (the fixture pool drains at its end).
    EXPECT_EQ(engine::testing::liveRefs(), before + 3);
}

// By default the removal stops at the node's own listeners, so "c" survives the first call. The
// parent's listener is then registered again, so the recursive call has one to remove at both
// levels.
TEST_F(DispatchChanges, RemoveForTargetRecursiveAndCustomNames) {
    CallLog log;
    engine::Node* parent = addNode();
    engine::Node* child = addNode(parent);
    dispatcher()->addEventListenerWithSceneGraphPriority(eventtest::loggingListener(log, "p", false), parent);
    dispatcher()->addEventListenerWithSceneGraphPriority(eventtest::loggingListener(log, "c", false), child);
    dispatcher()->removeEventListenersForTarget(parent);
    tap(makeTouch(0).get());
    EXPECT_EQ(log.joined(), "c");
    dispatcher()->addEventListenerWithSceneGraphPriority(eventtest::loggingListener(log, "p", false), parent);
    dispatcher()->removeEventListenersForTarget(parent, /*recursive=*/true);
    log.clear();
    tap(makeTouch(0).get());
    EXPECT_EQ(log.joined(), "");
    EXPECT_TRUE(dispatcher()->getEventListeners().empty());
}

TEST_F(DispatchChanges, ListenerAddedDuringDispatchHearsTheNextEvent) {
    CallLog log;
    auto* adder = engine::EventListenerTouchOneByOne::create();
    adder->onTouchBegan = [&](Touch*, engine::Event*) {
        log.calls.push_back("adder");
        // The log has one entry just on the first call, so the new listener is added once; by the
        // second tap there are two entries and nothing more is added.
        if (log.calls.size() == 1)
            dispatcher()->addEventListenerWithFixedPriority(eventtest::loggingListener(log, "new", false), 5);
        return false;
    };
    dispatcher()->addEventListenerWithFixedPriority(adder, 1);
    tap(makeTouch(0).get());
    EXPECT_EQ(log.joined(), "adder");
    tap(makeTouch(0).get());
    EXPECT_EQ(log.joined(), "adder adder new");
}

// Listeners of equal priority are called in the order they were registered, and a real change of
// priority counts as a new registration at the target value.
TEST_F(DispatchChanges, SetPriorityMovesBehindListenersAlreadyThere) {
    CallLog log;
    auto* x = eventtest::loggingListener(log, "x", false);
    auto* y = eventtest::loggingListener(log, "y", false);
    auto* z = eventtest::loggingListener(log, "z", false);
    dispatcher()->addEventListenerWithFixedPriority(x, 99);
    dispatcher()->addEventListenerWithFixedPriority(y, 99);
    dispatcher()->addEventListenerWithFixedPriority(z, 199);
    auto touch = makeTouch(0);
    tap(touch.get());
    EXPECT_EQ(log.joined(), "x y z");

    // An object moved past the 199 blocker to 99 goes behind the others at 99.
    dispatcher()->setPriority(z, 99);
    log.clear();
    tap(touch.get());
    EXPECT_EQ(log.joined(), "x y z");

    // Away and back: behind the others again, as if registered now.
    dispatcher()->setPriority(x, 7);
    log.clear();
    tap(touch.get());
    EXPECT_EQ(log.joined(), "x y z");
    dispatcher()->setPriority(x, 99);
    log.clear();
    tap(touch.get());
    EXPECT_EQ(log.joined(), "y z x");

    // The same priority again changes nothing.
    dispatcher()->setPriority(y, 99);
    // Treated as a move, this would put y last and give "z x y"; the unchanged order shows that it
    // is a no-op.
    log.clear();
    tap(touch.get());
    EXPECT_EQ(log.joined(), "y z x");
    EXPECT_EQ(z->getFixedPriority(), 99);
}

// The change to -10 would put late ahead of mover. Within the running event the old order holds
// and late is called exactly once, neither skipped nor repeated; the second BEGAN uses the new
// order.
TEST_F(DispatchChanges, SetPriorityDuringDispatchTakesEffectFromTheNextEvent) {
    CallLog log;
    auto* late = eventtest::loggingListener(log, "late", false);
    auto* mover = engine::EventListenerTouchOneByOne::create();
    mover->onTouchBegan = [&](Touch*, engine::Event*) {
        log.calls.push_back("mover");
        dispatcher()->setPriority(late, -10);
        return false;
    };
    dispatcher()->addEventListenerWithFixedPriority(mover, 1);
    dispatcher()->addEventListenerWithFixedPriority(late, 2);
    auto touch = makeTouch(0);
    send(Code::BEGAN, touch.get());
    EXPECT_EQ(log.joined(), "mover late");
    log.clear();
    // A second BEGAN without an ENDED is fine here, as both listeners declined the touch and no
    // claim is pending. The mover sets -10 again, which changes nothing.
    send(Code::BEGAN, touch.get());
    EXPECT_EQ(log.joined(), "late mover");
}

// Three cases are refused: priority 0, a listener bound to a node, and a listener that was never
// registered. Each logs a line and keeps its earlier state.
TEST_F(DispatchChanges, SetPriorityRefusals) {
    engine::LogCapture capture;
    CallLog log;
    auto* fixed = eventtest::loggingListener(log, "fixed", false);
    auto* graph = eventtest::loggingListener(log, "graph", false);
    auto* loose = eventtest::loggingListener(log, "loose", false);
    dispatcher()->addEventListenerWithFixedPriority(fixed, 3);
    dispatcher()->addEventListenerWithSceneGraphPriority(graph, addNode());
    dispatcher()->setPriority(fixed, 0);
    dispatcher()->setPriority(graph, 5);
    dispatcher()->setPriority(loose, 5);
    EXPECT_EQ(capture.lines().size(), 3u);
    EXPECT_EQ(fixed->getFixedPriority(), 3);
    EXPECT_EQ(graph->getFixedPriority(), 0);
    EXPECT_FALSE(loose->isRegistered());
    tap(makeTouch(0).get());
    // Scene-graph listeners come before those with a positive fixed priority, so "graph" precedes
    // "fixed" at 3.
    EXPECT_EQ(log.joined(), "graph fixed");
}

// Five listeners are registered and would claim the touch, but just the one on a running, unpaused
// node of the scene hears the first tap.
TEST_F(DispatchChanges, ListenersOfNodesNotRunningGetNothing) {
    CallLog log;
    engine::RefPtr<engine::Node> detached(engine::Node::create());
    dispatcher()->addEventListenerWithSceneGraphPriority(eventtest::loggingListener(log, "detached"),
                                                         detached.get());
    // Registering against a node that isn't running pauses the listener straight away; it is kept,
    // not refused.
    EXPECT_TRUE(dispatcher()->getEventListeners().front()->isPaused());

    // Running without being in the scene (an off-screen layer entered by hand).
    engine::RefPtr<engine::Node> offscreen(engine::Node::create());
    // This makes the node running, so being paused can't explain the silence of its listener: the
    // dispatcher reaches node listeners through the scene.
    offscreen->onEnter();
    dispatcher()->addEventListenerWithSceneGraphPriority(eventtest::loggingListener(log, "offscreen"),
                                                         offscreen.get());

    engine::Node* removed = addNode();
    // The scene's reference goes away with the removal below, so this one keeps the node alive
    // until it is added back; it is released right after that.
    removed->retain();
    dispatcher()->addEventListenerWithSceneGraphPriority(eventtest::loggingListener(log, "removed"), removed);
    // Without cleanup the listener stays registered, which is why it is heard again later with no
    // second registration.
    removed->removeFromParentAndCleanup(false);

    engine::Node* paused = addNode();
    dispatcher()->addEventListenerWithSceneGraphPriority(eventtest::loggingListener(log, "paused"), paused);
    paused->pause();

    engine::Node* live = addNode();
    dispatcher()->addEventListenerWithSceneGraphPriority(eventtest::loggingListener(log, "live"), live);

    tap(makeTouch(0).get());
    EXPECT_EQ(log.joined(), "live live.ended");

    // Back in the scene and resumed: heard again.
    log.clear();
    scene()->addChild(removed);
    removed->release();
    // Resuming the node resumes its listener too, just as pausing the node had silenced it.
    paused->resume();
    tap(makeTouch(0).get());
    // The re-added node arrived last: it is front-most.
    EXPECT_EQ(log.joined(), "removed live paused removed.ended live.ended paused.ended");
    // Balances the onEnter made by hand, so the node has stopped running before its RefPtr lets go
    // of it.
    offscreen->onExit();
}

// The listener is bound while its node is outside the scene, so the first tap passes it by. Adding
// the node to the running scene is enough to wake it, and the log holds a single "n" from the
// second tap.
TEST_F(DispatchChanges, NodeAddedLaterIsHeardOnceRunning) {
    CallLog log;
    engine::RefPtr<engine::Node> node(engine::Node::create());
    dispatcher()->addEventListenerWithSceneGraphPriority(eventtest::loggingListener(log, "n", false),
                                                         node.get());
    tap(makeTouch(0).get());
    scene()->addChild(node.get());
    tap(makeTouch(0).get());
    EXPECT_EQ(log.joined(), "n");
}

}  // namespace
