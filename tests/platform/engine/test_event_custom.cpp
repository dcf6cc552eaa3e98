// Custom events: names, user data, order, removal by name, node-bound custom listeners.

#include <gtest/gtest.h>

#include "engine/EventCustom.h"
#include "engine/EventListenerCustom.h"
#include "engine/Log.h"
#include "support_events.h"

namespace {

using eventtest::CallLog;

// Adds a listener factory to the scene fixture, so that the tests can check delivery and order by
// comparing one joined string.
class CustomEvents : public eventtest::SceneFixture {
  protected:
    // Each call appends name:event, plus :data when user data is set, such as "early:ping:x". The
    // name is copied into the callback but the log is held by reference, so it must outlive any
    // dispatch. User data is read as a null-terminated string.
    engine::EventListenerCustom* logging(CallLog& log, const std::string& event, const std::string& name) {
        return engine::EventListenerCustom::create(event, [&log, name](engine::EventCustom* e) {
            const char* data = static_cast<const char*>(e->getUserData());
            log.calls.push_back(name + ":" + e->getEventName() + (data ? std::string(":") + data : ""));
        });
    }
};

// Registration order differs from the expected call order on purpose: fixed priority -5 runs
// first, then the node-bound listener, and 5 runs last. The listener from addCustomEventListener()
// lands between the node and 5.
TEST_F(CustomEvents, DeliveredByNameWithUserDataInPriorityOrder) {
    CallLog log;
    dispatcher()->addEventListenerWithFixedPriority(logging(log, "ping", "late"), 5);
    dispatcher()->addEventListenerWithFixedPriority(logging(log, "pong", "other"), 1);
    dispatcher()->addEventListenerWithFixedPriority(logging(log, "ping", "early"), -5);
    dispatcher()->addEventListenerWithSceneGraphPriority(logging(log, "ping", "node"), addNode());
    EXPECT_NE(dispatcher()->addCustomEventListener(
                  "ping", [&](engine::EventCustom*) { log.calls.push_back("added"); }),
              nullptr);
    char data[] = "x";
    dispatcher()->dispatchCustomEvent("ping", data);
    EXPECT_EQ(log.joined(), "early:ping:x node:ping:x added late:ping:x");
    log.clear();
    // An event without listeners is accepted silently. The "pong" entry that follows has no third
    // part because no user data was passed.
    dispatcher()->dispatchCustomEvent("nobody");
    dispatcher()->dispatchCustomEvent("pong");
    EXPECT_EQ(log.joined(), "other:pong");
}

// The tap must reach the touch listener alone, and the custom dispatch must reach the "__keyboard"
// listener alone: the name does not tie a custom listener to built-in input.
TEST_F(CustomEvents, NamesThatLookLikeOtherKindsStayCustom) {
    CallLog log;
    dispatcher()->addEventListenerWithFixedPriority(logging(log, "__keyboard", "k"), 1);
    dispatcher()->addEventListenerWithFixedPriority(eventtest::loggingListener(log, "touch", false), 1);
    tap(makeTouch(0).get());
    dispatcher()->dispatchCustomEvent("__keyboard");
    EXPECT_EQ(log.joined(), "touch k:__keyboard");
}

// Removal takes both listeners of "a" whatever their priority and leaves "b" alone, so the later
// dispatch of "a" adds nothing to the log.
TEST_F(CustomEvents, RemoveByNameAndHasEventListener) {
    CallLog log;
    dispatcher()->addEventListenerWithFixedPriority(logging(log, "a", "a1"), 1);
    dispatcher()->addEventListenerWithFixedPriority(logging(log, "a", "a2"), 2);
    dispatcher()->addEventListenerWithFixedPriority(logging(log, "b", "b1"), 1);
    EXPECT_TRUE(dispatcher()->hasEventListener(engine::EventListener::Type::CUSTOM, "a"));
    dispatcher()->removeCustomEventListeners("a");
    EXPECT_FALSE(dispatcher()->hasEventListener(engine::EventListener::Type::CUSTOM, "a"));
    EXPECT_TRUE(dispatcher()->hasEventListener(engine::EventListener::Type::CUSTOM, "b"));
    dispatcher()->dispatchCustomEvent("a");
    dispatcher()->dispatchCustomEvent("b");
    EXPECT_EQ(log.joined(), "b1:b");
}

// The log is not cleared between the two dispatches, so the second expectation contains the first
// one's entry.
TEST_F(CustomEvents, StopPropagationAndRemovalInsideTheCallback) {
    CallLog log;
    engine::EventListenerCustom* second = logging(log, "e", "second");
    auto* first = engine::EventListenerCustom::create("e", [&](engine::EventCustom* e) {
        log.calls.push_back("first");
        // Read after the push, so the size is 1 during the first dispatch, which stops there, and
        // 2 during the second.
        if (log.calls.size() == 1) {
            e->stopPropagation();
        } else {
            // Removes the listener that is next in line while the dispatch is running. It must be
            // skipped in this same pass, yet "third" must still be reached.
            dispatcher()->removeEventListener(second);
        }
    });
    dispatcher()->addEventListenerWithFixedPriority(first, 1);
    dispatcher()->addEventListenerWithFixedPriority(second, 2);
    dispatcher()->addEventListenerWithFixedPriority(logging(log, "e", "third"), 3);
    dispatcher()->dispatchCustomEvent("e");
    EXPECT_EQ(log.joined(), "first");
    dispatcher()->dispatchCustomEvent("e");
    EXPECT_EQ(log.joined(), "first first third:e");
}

// Each refusal returns null and logs one line, hence three lines for three calls.
TEST_F(CustomEvents, CreateRefusesEmptyNameOrMissingCallback) {
    engine::LogCapture capture;
    EXPECT_EQ(engine::EventListenerCustom::create("", [](engine::EventCustom*) {}), nullptr);
    EXPECT_EQ(engine::EventListenerCustom::create("x", nullptr), nullptr);
    EXPECT_EQ(dispatcher()->addCustomEventListener("", [](engine::EventCustom*) {}), nullptr);
    EXPECT_EQ(capture.lines().size(), 3u);
}

// Two dispatches but one entry: once the node has left its parent, its listener stays silent. The
// node pointer is not used after the removal.
TEST_F(CustomEvents, NodeBoundListenerFollowsTheNode) {
    CallLog log;
    engine::Node* node = addNode();
    dispatcher()->addEventListenerWithSceneGraphPriority(logging(log, "e", "n"), node);
    dispatcher()->dispatchCustomEvent("e");
    node->removeFromParent();
    dispatcher()->dispatchCustomEvent("e");
    EXPECT_EQ(log.joined(), "n:e");
}

// Listeners are matched by the text of the name, so these strings are compared by content;
// changing one would cut off code that registers with the literal.
TEST_F(CustomEvents, EngineEventNames) {
    EXPECT_STREQ(engine::EVENT_RENDERER_RECREATED, "event_renderer_recreated");
    EXPECT_STREQ(engine::EVENT_COME_TO_BACKGROUND, "event_come_to_background");
    EXPECT_STREQ(engine::EVENT_COME_TO_FOREGROUND, "event_come_to_foreground");
}

// A clone takes over the callback and the enabled flag but not the registration, so it has to be
// enabled and added by itself. The original is never registered, so the single entry comes from
// the copy.
TEST_F(CustomEvents, CloneCopiesCallbacksAndFlags) {
    CallLog log;
    engine::EventListenerCustom* original = logging(log, "e", "c");
    original->setEnabled(false);
    engine::EventListenerCustom* copy = original->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_FALSE(copy->isRegistered());
    copy->setEnabled(true);
    dispatcher()->addEventListenerWithFixedPriority(copy, 1);
    dispatcher()->dispatchCustomEvent("e");
    EXPECT_EQ(log.joined(), "c:e");
}

}  // namespace
