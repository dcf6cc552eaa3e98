// Touch dispatch order: fixed, scene-graph and mixed priorities, ties, global z, negative z,
// invisible nodes, swallowing.

#include <gtest/gtest.h>

#include <map>

#include "support_events.h"

namespace {

using engine::EventTouch;
using eventtest::CallLog;

// Nodes are created in list order and looked up by name, so a parent must stand before its
// children and names must be unique within a case. List order is also the arrival order that
// breaks ties between siblings of equal local z.
struct NodeSpec {
    const char* name;
    const char* parent;  // null: the scene
    int localZ;
    float globalZ;
    bool visible;
};

// A null node makes the test register by fixedPriority. With a node set, fixedPriority is ignored
// and the position comes from the tree. Names must be unique within a case because they key the
// table of claims.
struct ListenerSpec {
    const char* name;
    const char* node;  // null: fixed priority
    int fixedPriority;
    bool claims;
    bool swallows;
};

// One scene, its listeners in registration order, and the names a single began should log, joined
// by spaces. A listener missing from expected must not be asked at all, as with "f1" alone in the
// case where a swallowing claimer ends the touch.
struct OrderCase {
    const char* title;
    std::vector<NodeSpec> nodes;
    std::vector<ListenerSpec> listeners;
    // Listeners asked on began, in order.
    const char* expected;
};

// Shorthands: a fixed or scene-graph listener that claims without swallowing.
ListenerSpec fixedL(const char* name, int p, bool claims = true, bool swallows = false) {
    return {name, nullptr, p, claims, swallows};
}
// The 0 only fills the fixedPriority slot, which is not read when a node is given.
ListenerSpec nodeL(const char* name, const char* node, bool claims = true, bool swallows = false) {
    return {name, node, 0, claims, swallows};
}
NodeSpec node(const char* name, const char* parent = nullptr, int z = 0, float gz = 0, bool visible = true) {
    return {name, parent, z, gz, visible};
}

// Scene-graph orders are easiest to check backwards, as a walk from back to front: negative-z
// children with their subtrees, then the node, then its other children. For P with N at -2, NG
// under N, Q at 1, and a later sibling R, the walk is N NG P Q R, so the touch is offered as "r q
// p ng n". Global z sorts before all of this.
const std::vector<OrderCase>& orderCases() {
    static const std::vector<OrderCase> cases = {
        {"fixed below 0 ascending, scene graph, fixed above 0 ascending",
         {node("A")},
         {fixedL("p2", 2), fixedL("n1", -1), nodeL("a", "A"), fixedL("p1", 1), fixedL("n5", -5)},
         "n5 n1 a p1 p2"},
        {"equal fixed priorities in registration order",
         {},
         {fixedL("x", 3), fixedL("y", -2), fixedL("z", 3), fixedL("w", -2), fixedL("v", 3)},
         "y w x z v"},
        {"later sibling is in front",
         {node("A"), node("B"), node("C")},
         {nodeL("a", "A"), nodeL("c", "C"), nodeL("b", "B")},
         "c b a"},
        {"siblings by local z before arrival",
         {node("A", nullptr, 3), node("B", nullptr, 1), node("C", nullptr, 1)},
         {nodeL("b", "B"), nodeL("a", "A"), nodeL("c", "C")},
         "a c b"},
        {"child in front of its parent, negative-z child behind it",
         {node("P"), node("Neg", "P", -1), node("Pos", "P", 0)},
         {nodeL("neg", "Neg"), nodeL("p", "P"), nodeL("pos", "Pos")},
         "pos p neg"},
        {"subtree of a negative child stays behind its parent",
         {node("P"), node("N", "P", -2), node("NG", "N", 5), node("Q", "P", 1), node("R")},
         {nodeL("ng", "NG"), nodeL("n", "N"), nodeL("p", "P"), nodeL("q", "Q"), nodeL("r", "R")},
         "r q p ng n"},
        {"a deep child is behind a later sibling of its ancestor",
         {node("A"), node("A1", "A"), node("A11", "A1", 100), node("B")},
         {nodeL("a11", "A11"), nodeL("b", "B"), nodeL("a", "A")},
         "b a11 a"},
        {"higher global z first, whatever the tree",
         {node("A", nullptr, 5), node("B", nullptr, 0, 2), node("C", "A")},
         {nodeL("a", "A"), nodeL("b", "B"), nodeL("c", "C")},
         "b c a"},
        {"negative global z behind global z 0",
         {node("A", nullptr, 0, -1), node("B"), node("C", "A", 0, -1)},
         {nodeL("a", "A"), nodeL("b", "B"), nodeL("c", "C"), fixedL("f", 1)},
         "b c a f"},
        {"invisible nodes are included",
         {node("A"), node("B", nullptr, 0, 0, false), node("C", "B")},
         {nodeL("a", "A"), nodeL("b", "B"), nodeL("c", "C")},
         "c b a"},
        {"several listeners on one node in registration order",
         {node("A"), node("B")},
         {nodeL("a1", "A"), nodeL("b1", "B"), nodeL("a2", "A"), nodeL("b2", "B"), nodeL("a3", "A")},
         "b1 b2 a1 a2 a3"},
        {"dialog at z 12000 before the level; its menu before its swallow-all",
         {node("Level"), node("Button", "Level"), node("Dialog", nullptr, 12000), node("Menu", "Dialog")},
         {nodeL("button", "Button"), nodeL("level", "Level"), nodeL("dialog", "Dialog", true, true),
          nodeL("menu", "Menu", false)},
         "menu dialog"},
        {"a swallowing claimer ends the touch",
         {node("A")},
         {fixedL("f2", 2), nodeL("a", "A"), fixedL("f1", -1, true, true)},
         "f1"},
        {"a claimer that does not swallow lets later listeners claim too",
         {node("A")},
         {fixedL("late", 4), nodeL("a", "A", true, true), fixedL("early", -4)},
         "early a"},
        {"a swallower that does not claim swallows nothing",
         {node("A")},
         {fixedL("f1", -1, false, true), nodeL("a", "A", false, true), fixedL("p", 1)},
         "f1 a p"},
        {"mixed bands with ties in each",
         {node("A"), node("B", "A")},
         {fixedL("p5a", 5), nodeL("a", "A"), fixedL("m1a", -1), nodeL("b", "B"), fixedL("p5b", 5),
          fixedL("m1b", -1), fixedL("p1", 1)},
         "m1a m1b b a p1 p5a p5b"},
    };
    return cases;
}

class DispatchOrder : public eventtest::SceneFixture {};

// Each case builds its tree and listeners, sends one began and compares the names asked. The moved
// and ended expectations are then derived from that log, so the table only has to state the began
// order.
TEST_F(DispatchOrder, TableOfCases) {
    for (const OrderCase& c : orderCases()) {
        SCOPED_TRACE(c.title);
        std::map<std::string, engine::Node*> nodes;
        for (const NodeSpec& n : c.nodes) {
            // at() throws for a parent that has not been created yet, so a badly ordered case
            // fails here instead of quietly hanging the node on the scene.
            engine::Node* parent = n.parent ? nodes.at(n.parent) : nullptr;
            engine::Node* made = addNode(parent, n.localZ);
            made->setGlobalZOrder(n.globalZ);
            made->setVisible(n.visible);
            nodes[n.name] = made;
        }
        CallLog log;
        // Remembers each listener's answer to began, because the log shows only who was asked, not
        // who claimed.
        std::map<std::string, bool> claims;
        for (const ListenerSpec& l : c.listeners) {
            auto* listener = eventtest::loggingListener(log, l.name, l.claims, l.swallows);
            if (l.node)
                dispatcher()->addEventListenerWithSceneGraphPriority(listener, nodes.at(l.node));
            else
                dispatcher()->addEventListenerWithFixedPriority(listener, l.fixedPriority);
            // Stops the test at once if registration failed, since every order compared below
            // would then be meaningless.
            ASSERT_TRUE(listener->isRegistered());
            claims[l.name] = l.claims;
        }

        auto touch = makeTouch(0);
        send(EventTouch::EventCode::BEGAN, touch.get());
        // In this log a began is the bare listener name, while later phases carry a suffix such as
        // ".moved".
        EXPECT_EQ(log.joined(), c.expected);

        // Moved and ended reach exactly the claimers among those asked, in the same order.
        std::string movedExpected, endedExpected;
        for (const std::string& asked : std::vector<std::string>(log.calls)) {
            // Being asked is not enough to get the later phases. In the case expecting "f1 a p",
            // f1 and a refuse, so only "p.moved" and "p.ended" may follow.
            if (!claims[asked]) continue;
            movedExpected += (movedExpected.empty() ? "" : " ") + asked + ".moved";
            endedExpected += (endedExpected.empty() ? "" : " ") + asked + ".ended";
        }
        // Cleared before each phase so that every comparison sees that phase alone. The expected
        // strings were already built from the began log above.
        log.clear();
        send(EventTouch::EventCode::MOVED, touch.get());
        EXPECT_EQ(log.joined(), movedExpected);
        log.clear();
        send(EventTouch::EventCode::ENDED, touch.get());
        EXPECT_EQ(log.joined(), endedExpected);

        // Listeners and nodes go before the next case, which shares the same dispatcher and scene.
        // Leftovers would be asked too and would add names to its log.
        dispatcher()->removeAllEventListeners();
        scene()->removeAllChildren();
    }
}

// The order follows the tree as it is at each event: a re-ordered or re-parented node moves.
TEST_F(DispatchOrder, FollowsTreeChangesBetweenEvents) {
    // Neither listener claims, so a tap logs only the two began calls and the log shows the pure
    // order. The same two registrations stay in place throughout; only the nodes change.
    CallLog log;
    engine::Node* a = addNode();
    engine::Node* b = addNode();
    dispatcher()->addEventListenerWithSceneGraphPriority(eventtest::loggingListener(log, "a", false), a);
    dispatcher()->addEventListenerWithSceneGraphPriority(eventtest::loggingListener(log, "b", false), b);
    auto touch = makeTouch(0);
    tap(touch.get());
    EXPECT_EQ(log.joined(), "b a");

    log.clear();
    // Local z 1 beats b's 0, although b arrived later.
    a->setLocalZOrder(1);
    tap(touch.get());
    EXPECT_EQ(log.joined(), "a b");

    // setLocalZOrder keeps arrival: back to equal z, a arrived first again.
    log.clear();
    a->setLocalZOrder(0);
    tap(touch.get());
    EXPECT_EQ(log.joined(), "b a");

    log.clear();
    // Local z is equal again and b arrived later, so b would be in front. Its global z of -1 is
    // compared first and puts it behind a, which is still at 0.
    b->setGlobalZOrder(-1);
    tap(touch.get());
    EXPECT_EQ(log.joined(), "a b");
}

}  // namespace
