// Claimed touches, all-at-once listeners, disabled listeners and stopped events.

#include <gtest/gtest.h>

#include "engine/EventListenerKeyboard.h"
#include "support_events.h"

namespace {

using engine::EventTouch;
using engine::Touch;
using eventtest::CallLog;
using Code = engine::EventTouch::EventCode;

class TouchDispatch : public eventtest::SceneFixture {};

TEST_F(TouchDispatch, LaterPhasesOnlyToClaimersAndEndDropsTheClaim) {
    CallLog log;
    auto* claimer = eventtest::loggingListener(log, "claimer", true);
    // Priority -1 has idle asked before the claimer at 1. It refuses the touch, so its name
    // appears once in the log and never with a suffix.
    dispatcher()->addEventListenerWithFixedPriority(eventtest::loggingListener(log, "idle", false), -1);
    dispatcher()->addEventListenerWithFixedPriority(claimer, 1);
    auto touch = makeTouch(0);
    send(Code::BEGAN, touch.get());
    send(Code::MOVED, touch.get());
    // The claim is stored on the listener and must outlast moved, because ended is delivered on
    // the strength of it.
    EXPECT_EQ(claimer->getClaimedTouches().size(), 1u);
    send(Code::ENDED, touch.get());
    EXPECT_TRUE(claimer->getClaimedTouches().empty());
    // After the end, a stray moved of the same touch reaches nobody.
    send(Code::MOVED, touch.get());
    EXPECT_EQ(log.joined(), "idle claimer claimer.moved claimer.ended");
}

TEST_F(TouchDispatch, CancelGoesToClaimersAndDropsTheClaim) {
    CallLog log;
    auto* l = eventtest::loggingListener(log, "l");
    dispatcher()->addEventListenerWithFixedPriority(l, 1);
    auto touch = makeTouch(0);
    send(Code::BEGAN, touch.get());
    send(Code::CANCELLED, touch.get());
    // The cancel already removed the claim, so this ended finds no claimer and adds nothing to the
    // log.
    send(Code::ENDED, touch.get());
    EXPECT_EQ(log.joined(), "l l.cancelled");
    EXPECT_TRUE(l->getClaimedTouches().empty());
}

// Each touch of an event is offered on its own; claims are per touch.
TEST_F(TouchDispatch, ClaimsArePerTouch) {
    CallLog log;
    auto* l = engine::EventListenerTouchOneByOne::create();
    // The returned bool is the claim. Accepting only id 1 lets one event carry a touch that is
    // claimed and one that is refused.
    l->onTouchBegan = [&](Touch* t, engine::Event*) {
        log.calls.push_back("began" + std::to_string(t->getID()));
        return t->getID() == 1;
    };
    l->onTouchMoved = [&](Touch* t, engine::Event*) {
        log.calls.push_back("moved" + std::to_string(t->getID()));
    };
    dispatcher()->addEventListenerWithFixedPriority(l, 1);
    auto t0 = makeTouch(0), t1 = makeTouch(1);
    send(Code::BEGAN, {t0.get(), t1.get()});
    // Both touches move, but only touch 1 was claimed, so "moved0" must not appear.
    send(Code::MOVED, {t0.get(), t1.get()});
    EXPECT_EQ(log.joined(), "began0 began1 moved1");
}

TEST_F(TouchDispatch, AllAtOnceGetsOnlyUnswallowedTouchesAndNeverAnEmptySet) {
    CallLog log;
    // Swallows touch 0 only.
    auto* swallower = engine::EventListenerTouchOneByOne::create();
    swallower->setSwallowTouches(true);
    swallower->onTouchBegan = [](Touch* t, engine::Event*) { return t->getID() == 0; };
    swallower->onTouchMoved = [](Touch*, engine::Event*) {};
    dispatcher()->addEventListenerWithFixedPriority(swallower, -1);
    // The "all" listener is registered before "node" but is called after it: fixed priorities
    // above 0 come after the scene graph for all-at-once listeners too.
    dispatcher()->addEventListenerWithFixedPriority(eventtest::loggingAllAtOnce(log, "all"), 1);
    dispatcher()->addEventListenerWithSceneGraphPriority(eventtest::loggingAllAtOnce(log, "node"), addNode());

    auto t0 = makeTouch(0), t1 = makeTouch(1);
    send(Code::BEGAN, {t0.get(), t1.get()});
    // The brackets hold the ids handed over. Touch 0 was claimed and swallowed, so each
    // all-at-once listener gets only touch 1.
    EXPECT_EQ(log.joined(), "node.began[1] all.began[1]");
    log.clear();
    // The swallower is not asked again; its claim on touch 0 is enough to keep that touch out of
    // the moved set.
    send(Code::MOVED, {t0.get(), t1.get()});
    EXPECT_EQ(log.joined(), "node.moved[1] all.moved[1]");
    log.clear();
    // Only the swallowed touch moves: nothing is left for the all-at-once listeners.
    send(Code::MOVED, t0.get());
    EXPECT_EQ(log.joined(), "");
    // Touch 0 is held back on ended as well, so the claim still counts while the final phase is
    // being delivered.
    send(Code::ENDED, {t0.get(), t1.get()});
    EXPECT_EQ(log.joined(), "node.ended[1] all.ended[1]");
}

TEST_F(TouchDispatch, AllAtOnceWithoutOneByOneListenersGetsEveryTouch) {
    CallLog log;
    dispatcher()->addEventListenerWithFixedPriority(eventtest::loggingAllAtOnce(log, "all"), 2);
    auto t0 = makeTouch(0), t1 = makeTouch(1), t2 = makeTouch(2);
    send(Code::BEGAN, {t0.get(), t1.get(), t2.get()});
    // The ids arrive in the order of the event, not sorted: {t2, t0} is logged as [2,0]. Touch 1
    // is not part of this event and is left out.
    send(Code::CANCELLED, {t2.get(), t0.get()});
    EXPECT_EQ(log.joined(), "all.began[0,1,2] all.cancelled[2,0]");
}

TEST_F(TouchDispatch, SwallowingClaimerEndsLaterPhasesOfItsTouch) {
    CallLog log;
    auto* early = eventtest::loggingListener(log, "early", true, false);
    // Despite its name this listener starts without swallowing, so that "late" and "all" both
    // receive the began and "late" holds a claim.
    auto* swallower = eventtest::loggingListener(log, "swallower", true, false);
    dispatcher()->addEventListenerWithFixedPriority(early, -1);
    dispatcher()->addEventListenerWithFixedPriority(swallower, 1);
    dispatcher()->addEventListenerWithFixedPriority(eventtest::loggingListener(log, "late", true), 2);
    dispatcher()->addEventListenerWithFixedPriority(eventtest::loggingAllAtOnce(log, "all"), 3);
    auto touch = makeTouch(0);
    send(Code::BEGAN, touch.get());
    EXPECT_EQ(log.joined(), "early swallower late all.began[0]");
    // Swallowing turned on after the claim: from now on the touch stops there.
    swallower->setSwallowTouches(true);
    log.clear();
    // The swallow flag is read at each event, not fixed when the touch is claimed. "late" still
    // has its claim but is cut off, "all" gets nothing, and "early" is unaffected because it comes
    // before the swallower.
    send(Code::MOVED, touch.get());
    EXPECT_EQ(log.joined(), "early.moved swallower.moved");
    log.clear();
    send(Code::ENDED, touch.get());
    EXPECT_EQ(log.joined(), "early.ended swallower.ended");
}

TEST_F(TouchDispatch, DisabledListenerReceivesNothingButKeepsItsClaims) {
    CallLog log;
    auto* l = eventtest::loggingListener(log, "l");
    auto* all = eventtest::loggingAllAtOnce(log, "all");
    dispatcher()->addEventListenerWithFixedPriority(l, 1);
    dispatcher()->addEventListenerWithFixedPriority(all, 2);
    auto touch = makeTouch(0);
    send(Code::BEGAN, touch.get());
    l->setEnabled(false);
    all->setEnabled(false);
    // Neither listener is called for this moved, yet the claim stays, so the touch can resume once
    // the listener is enabled again.
    send(Code::MOVED, touch.get());
    EXPECT_EQ(l->getClaimedTouches().size(), 1u);
    l->setEnabled(true);
    send(Code::MOVED, touch.get());
    // There is a single "l.moved", from the event after l was enabled. No "all.moved" appears
    // because that listener is still disabled.
    EXPECT_EQ(log.joined(), "l all.began[0] l.moved");

    // A new touch while disabled is not offered.
    log.clear();
    l->setEnabled(false);
    auto other = makeTouch(1);
    send(Code::BEGAN, other.get());
    EXPECT_EQ(log.joined(), "");
    // A touch that ends while its claimer is disabled leaves no claim behind.
    send(Code::ENDED, touch.get());
    EXPECT_TRUE(l->getClaimedTouches().empty());
}

TEST_F(TouchDispatch, DisabledDispatcherDeliversNothing) {
    CallLog log;
    dispatcher()->addEventListenerWithFixedPriority(eventtest::loggingListener(log, "l"), 1);
    dispatcher()->setEnabled(false);
    auto touch = makeTouch(0);
    // This began is dropped, not queued: enabling the dispatcher afterwards leaves the log empty.
    send(Code::BEGAN, touch.get());
    dispatcher()->setEnabled(true);
    EXPECT_EQ(log.joined(), "");

    // A claim survives a disabled stretch, except when its touch ends meanwhile.
    auto* claimer =
        static_cast<engine::EventListenerTouchOneByOne*>(dispatcher()->getEventListeners().front());
    // The first began the listener really sees, and the source of the single "l" in the final log.
    send(Code::BEGAN, touch.get());
    dispatcher()->setEnabled(false);
    send(Code::MOVED, touch.get());
    EXPECT_EQ(claimer->getClaimedTouches().size(), 1u);
    // The claim is dropped even though the whole dispatcher is off. The callback is not run, so no
    // "l.ended" is logged.
    send(Code::ENDED, touch.get());
    EXPECT_TRUE(claimer->getClaimedTouches().empty());
    dispatcher()->setEnabled(true);
    EXPECT_EQ(log.joined(), "l");
}

TEST_F(TouchDispatch, StopPropagationReachesNoLaterListenerOfAnyKind) {
    CallLog log;
    auto* stopper = engine::EventListenerTouchOneByOne::create();
    // Returns true after stopping, so the test can tell two effects apart: the stop ends this
    // event, while the claim still stands.
    stopper->onTouchBegan = [&](Touch* t, engine::Event* e) {
        log.calls.push_back("stopper" + std::to_string(t->getID()));
        e->stopPropagation();
        return true;
    };
    dispatcher()->addEventListenerWithFixedPriority(eventtest::loggingListener(log, "first", false), -2);
    dispatcher()->addEventListenerWithFixedPriority(stopper, -1);
    dispatcher()->addEventListenerWithSceneGraphPriority(eventtest::loggingListener(log, "node"), addNode());
    // With -3 this listener has the lowest priority number of all, yet the stop at -1 keeps it
    // from being called. One-by-one listeners are served first, and all-at-once listeners come
    // after them whatever their priorities.
    dispatcher()->addEventListenerWithFixedPriority(eventtest::loggingAllAtOnce(log, "all"), -3);
    auto t0 = makeTouch(0), t1 = makeTouch(1);
    // The second touch of the event is not offered either.
    send(Code::BEGAN, {t0.get(), t1.get()});
    EXPECT_EQ(log.joined(), "first stopper0");
    // The stopper kept its claim; the stop lasted one event.
    log.clear();
    // The stopper has no ended callback and logs nothing. It does not swallow, so "all" now
    // receives both touches, including touch 0 that the stopper claimed.
    send(Code::ENDED, {t0.get(), t1.get()});
    EXPECT_EQ(log.joined(), "all.ended[0,1]");
}

TEST_F(TouchDispatch, StopPropagationInAllAtOnceStopsLaterAllAtOnce) {
    CallLog log;
    auto* stopper = engine::EventListenerTouchAllAtOnce::create();
    stopper->onTouchesBegan = [&](const std::vector<Touch*>&, engine::Event* e) {
        log.calls.push_back("stopper");
        e->stopPropagation();
    };
    dispatcher()->addEventListenerWithFixedPriority(stopper, 1);
    dispatcher()->addEventListenerWithFixedPriority(eventtest::loggingAllAtOnce(log, "later"), 2);
    auto touch = makeTouch(0);
    send(Code::BEGAN, touch.get());
    EXPECT_EQ(log.joined(), "stopper");
}

TEST_F(TouchDispatch, CurrentTargetIsTheListenersNode) {
    engine::Node* node = addNode();
    std::vector<engine::Node*> targets;
    auto* graph = engine::EventListenerTouchOneByOne::create();
    graph->onTouchBegan = [&](Touch*, engine::Event* e) {
        targets.push_back(e->getCurrentTarget());
        return false;
    };
    // The clone carries the same callback, so both listeners push into one vector. A separate
    // object is needed because each is registered in its own way.
    auto* fixed = graph->clone();
    dispatcher()->addEventListenerWithSceneGraphPriority(graph, node);
    dispatcher()->addEventListenerWithFixedPriority(fixed, 1);
    auto touch = makeTouch(0);
    send(Code::BEGAN, touch.get());
    // The scene-graph listener runs before fixed priority 1, so node comes first. A fixed listener
    // has no node, and its target is null.
    EXPECT_EQ(targets, (std::vector<engine::Node*>{node, nullptr}));
}

TEST_F(TouchDispatch, NullAndEmptyTouchSetsAreHarmless) {
    CallLog log;
    dispatcher()->addEventListenerWithFixedPriority(eventtest::loggingListener(log, "l"), 1);
    dispatcher()->addEventListenerWithFixedPriority(eventtest::loggingAllAtOnce(log, "all"), 1);
    // Three forms of nothing: an empty set, a set holding only a null touch, and a null event.
    // None may reach a listener, not even an all-at-once one with an empty list.
    send(Code::BEGAN, std::vector<Touch*>{});
    send(Code::BEGAN, std::vector<Touch*>{nullptr});
    dispatcher()->dispatchEvent(nullptr);
    EXPECT_EQ(log.joined(), "");
}

}  // namespace
