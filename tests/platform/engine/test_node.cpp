/*
 * Checks how engine nodes store properties, turn points between spaces, order and own their
 * children, pass lifecycle hooks down the tree and tie schedules to being entered or exited. The
 * fixture starts a test driver for each test and afterwards compares the number of live
 * reference-counted objects with the number before it, so a leaked node fails the test that made
 * it. Probe nodes write their hooks into a vector owned by the test, which is then compared with
 * the exact expected sequence. Some tests call the hooks by hand, while others run a scene and
 * advance it frame by frame. Nodes from create() belong to the autorelease pool, which frames
 * drain, so a node used across frames needs a parent or a reference of its own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "engine/Scheduler.h"
#include "testing/TestDriver.h"

using namespace engine;

namespace {

// Records its hooks into a shared log as "<name>:<hook>", and can run extra code in a hook.
class Probe : public Node {
  public:
    // The probe is handed to the autorelease pool, so the caller owns no reference and must not
    // release it. A parent or a RefPtr has to hold it if it is to outlive the next drain.
    static Probe* make(const std::string& name, std::vector<std::string>* log) {
        auto* p = new Probe();
        p->setName(name);
        p->log = log;
        p->autorelease();
        return p;
    }
    // Recording comes before the base call because the base call walks the children. That order is
    // what puts a parent ahead of its children in the log, and afterEnter then runs once the whole
    // subtree has entered.
    void onEnter() override {
        record("enter");
        Node::onEnter();
        if (afterEnter) afterEnter(this);
    }
    void onEnterTransitionDidFinish() override {
        record("enterDone");
        Node::onEnterTransitionDidFinish();
    }
    void onExitTransitionDidStart() override {
        record("exitStart");
        Node::onExitTransitionDidStart();
    }
    void onExit() override {
        record("exit");
        Node::onExit();
        // Runs after the base class has finished the exit, so a callback that changes the tree
        // does so while the caller higher up may still be walking its children.
        if (afterExit) afterExit(this);
    }
    void cleanup() override {
        record("cleanup");
        Node::cleanup();
    }
    void pause() override {
        record("pause");
        Node::pause();
    }
    void record(const char* hook) {
        if (log) log->push_back(getName() + ":" + hook);
    }

    // Borrowed from the test, so the vector has to exist for as long as hooks can run. With null
    // the probe records nothing.
    std::vector<std::string>* log = nullptr;
    std::function<void(Probe*)> afterEnter, afterExit;
};

// Lists the children in the order the parent keeps them, which lets a test compare sorting and
// membership in one step.
std::vector<std::string> names(const Node* parent) {
    std::vector<std::string> out;
    for (Node* c : parent->getChildren()) out.push_back(c->getName());
    return out;
}

class NodeTest : public ::testing::Test {
  protected:
    // The driver goes first so that the references it holds are dropped before the count. Counting
    // earlier would report them as leaks.
    void TearDown() override {
        delete driver;
        driver = nullptr;
        EXPECT_EQ(engine::testing::liveRefs(), liveBefore) << "objects leaked";
    }
    // Members are initialised in order of declaration, so this count is taken before the driver
    // below exists. Swapping the two would put the driver's own objects into the baseline.
    long liveBefore = engine::testing::liveRefs();
    engine::testing::TestDriver* driver = new engine::testing::TestDriver();
};

constexpr float kEps = 1e-3f;

// Evaluates the point once and prints its source text on failure. The do/while wrapper makes the
// macro a single statement, and a braced point such as {1, 0} can be passed because its comma lies
// inside the parentheses of the inner call.
#define EXPECT_VEC(v, ex, ey)                \
    do {                                     \
        Vec2 v_ = (v);                       \
        EXPECT_NEAR(v_.x, (ex), kEps) << #v; \
        EXPECT_NEAR(v_.y, (ey), kEps) << #v; \
    } while (0)

// ---- defaults and properties ---------------------------------------------------------------

TEST_F(NodeTest, Defaults) {
    Node* n = Node::create();
    EXPECT_EQ(n->getPosition(), Vec2(0, 0));
    EXPECT_EQ(n->getAnchorPoint(), Vec2(0, 0));
    EXPECT_FALSE(n->isIgnoreAnchorForPosition());
    EXPECT_EQ(n->getContentSize(), Size(0, 0));
    EXPECT_EQ(n->getScaleX(), 1);
    EXPECT_EQ(n->getScaleY(), 1);
    EXPECT_EQ(n->getRotation(), 0);
    EXPECT_TRUE(n->isVisible());
    EXPECT_EQ(n->getLocalZOrder(), 0);
    EXPECT_EQ(n->getGlobalZOrder(), 0);
    EXPECT_EQ(n->getTag(), Node::INVALID_TAG);
    EXPECT_EQ(n->getName(), "");
    EXPECT_EQ(n->getUserObject(), nullptr);
    EXPECT_EQ(n->getUserData(), nullptr);
    EXPECT_EQ(n->getColor(), Color3B::WHITE);
    EXPECT_EQ(n->getOpacity(), 255);
    EXPECT_FALSE(n->isCascadeColorEnabled());
    EXPECT_FALSE(n->isCascadeOpacityEnabled());
    EXPECT_FALSE(n->isRunning());
    // A node that was never added to a scene still gets its services from the runner of the
    // current driver.
    EXPECT_EQ(n->getScheduler(), driver->runner()->getScheduler());
    EXPECT_EQ(n->getActionManager(), driver->runner()->getActionManager());
    EXPECT_EQ(n->getEventDispatcher(), driver->runner()->getEventDispatcher());
}

TEST_F(NodeTest, SceneDefaults) {
    Scene* s = Scene::create();
    EXPECT_EQ(s->getContentSize(), Size(1366, 768));
    EXPECT_EQ(s->getAnchorPoint(), Vec2(0.5f, 0.5f));
    // With the anchor ignored, the scene's lower-left corner stands at its position. That is why
    // the transform is the identity although the anchor is the centre.
    EXPECT_TRUE(s->isIgnoreAnchorForPosition());
    EXPECT_EQ(s->getPosition(), Vec2(0, 0));
    EXPECT_TRUE(s->getNodeToParentTransform().isIdentity());
    ASSERT_NE(s->getDefaultCamera(), nullptr);
    // The default camera exists but is not counted as a child.
    EXPECT_EQ(s->getChildrenCount(), 0u);
}

TEST_F(NodeTest, ScaleSetterForms) {
    // Counts the calls that reach the per-axis setters, to show that setScale goes through the
    // virtual functions and a subclass overriding them sees the change.
    struct Spy : Node {
        int xCalls = 0, yCalls = 0;
        void setScaleX(float s) override {
            ++xCalls;
            Node::setScaleX(s);
        }
        void setScaleY(float s) override {
            ++yCalls;
            Node::setScaleY(s);
        }
    };
    auto* n = new Spy();
    n->setScale(2, -3);
    EXPECT_EQ(n->xCalls, 1);
    EXPECT_EQ(n->yCalls, 1);
    // With different scales on the two axes, getScale answers with the x value, here 2 and not -3.
    EXPECT_EQ(n->getScale(), 2);
    EXPECT_EQ(n->getScaleY(), -3);
    n->setRotation(30);
    // A plain rotation is stored as the same angle on both axes, so both skew getters return 30.
    EXPECT_EQ(n->getRotationSkewX(), 30);
    EXPECT_EQ(n->getRotationSkewY(), 30);
    n->release();
}

TEST_F(NodeTest, UserObjectIsRetainedAndReleased) {
    Node* n = Node::create();
    auto* obj = new Node();
    n->setUserObject(obj);
    // One reference from new and one from the node. Clearing the user object gives the node's
    // back, which leaves 1.
    EXPECT_EQ(obj->getReferenceCount(), 2u);
    n->setUserObject(nullptr);
    EXPECT_EQ(obj->getReferenceCount(), 1u);
    n->setUserObject(obj);
    // Drops the test's own reference, so the node's is the last one and the object goes when the
    // node does.
    obj->release();
    EXPECT_EQ(n->getUserObject(), obj);  // kept alive by the node
}

// ---- transforms ----------------------------------------------------------------------------

struct TransformCase {
    const char* what;
    Vec2 position, anchor;
    Size size;
    // When true, the position places the lower-left corner instead of the anchor, but scale and
    // rotation still turn about the anchor.
    bool ignoreAnchor;
    float scaleX, scaleY, rotation, skewX, skewY;
    Vec2 local;     // a node-space point
    Vec2 expected;  // where it lands in the parent
};

TEST_F(NodeTest, NodeToParentTable) {
    // The anchor is a fraction of the size. For "scale about anchor" it is (5, 10), so the point
    // (10, 20) lies (5, 10) away from it, becomes (10, 30) after scaling by 2 and 3, and lands at
    // (110, 80). With the anchor ignored it stands at (105, 60), so (0, 0) scaled by 2 lands at
    // (95, 40).
    const TransformCase cases[] = {
        {"identity", {0, 0}, {0, 0}, {10, 10}, false, 1, 1, 0, 0, 0, {3, 4}, {3, 4}},
        {"translate", {100, 50}, {0, 0}, {10, 10}, false, 1, 1, 0, 0, 0, {3, 4}, {103, 54}},
        {"anchor centred", {100, 50}, {0.5f, 0.5f}, {10, 20}, false, 1, 1, 0, 0, 0, {0, 0}, {95, 40}},
        {"ignore anchor puts lower-left at position",
         {100, 50},
         {0.5f, 0.5f},
         {10, 20},
         true,
         1,
         1,
         0,
         0,
         0,
         {0, 0},
         {100, 50}},
        {"scale about anchor", {100, 50}, {0.5f, 0.5f}, {10, 20}, false, 2, 3, 0, 0, 0, {10, 20}, {110, 80}},
        {"ignore anchor scales about the anchor",
         {100, 50},
         {0.5f, 0.5f},
         {10, 20},
         true,
         2,
         2,
         0,
         0,
         0,
         {0, 0},
         {95, 40}},
        // Clockwise: the x axis turns towards -y.
        {"rotate 90 clockwise", {0, 0}, {0, 0}, {10, 10}, false, 1, 1, 90, 0, 0, {1, 0}, {0, -1}},
        {"rotate 90: y axis to +x", {0, 0}, {0, 0}, {10, 10}, false, 1, 1, 90, 0, 0, {0, 1}, {1, 0}},
        {"rotate 180 about centre",
         {50, 50},
         {0.5f, 0.5f},
         {10, 10},
         false,
         1,
         1,
         180,
         0,
         0,
         {0, 0},
         {55, 55}},
        {"skew x 45 shears x by y", {0, 0}, {0, 0}, {10, 10}, false, 1, 1, 0, 45, 0, {0, 2}, {2, 2}},
        {"skew y 45 shears y by x", {0, 0}, {0, 0}, {10, 10}, false, 1, 1, 0, 0, 45, {2, 0}, {2, 2}},
        {"scale then rotate", {0, 0}, {0, 0}, {10, 10}, false, 2, 1, 90, 0, 0, {1, 0}, {0, -2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Node* n = Node::create();
        n->setContentSize(c.size);
        n->setAnchorPoint(c.anchor);
        n->setIgnoreAnchorForPosition(c.ignoreAnchor);
        n->setPosition(c.position);
        n->setScaleX(c.scaleX);
        n->setScaleY(c.scaleY);
        n->setRotation(c.rotation);
        n->setSkewX(c.skewX);
        n->setSkewY(c.skewY);
        // The matrix and the affine form are checked against the same point because they must
        // describe the same transform.
        EXPECT_VEC(n->getNodeToParentTransform().transformPoint(c.local), c.expected.x, c.expected.y);
        EXPECT_VEC(n->getNodeToParentAffineTransform().applyToPoint(c.local), c.expected.x, c.expected.y);
        // The round trip through the parent-to-node transform.
        EXPECT_VEC(n->getParentToNodeTransform().transformPoint(c.expected), c.local.x, c.local.y);
    }
}

TEST_F(NodeTest, RotationSkewsTurnEachAxis) {
    Node* n = Node::create();
    n->setRotationSkewX(90);
    // Only the x axis turns; the y axis stays.
    EXPECT_VEC(n->getNodeToParentTransform().transformPoint({1, 0}), 0, -1);
    EXPECT_VEC(n->getNodeToParentTransform().transformPoint({0, 1}), 0, 1);
    n->setRotationSkewX(0);
    // Now the y axis turns onto +x while the x axis stays, so both unit points land on (1, 0).
    n->setRotationSkewY(90);
    EXPECT_VEC(n->getNodeToParentTransform().transformPoint({1, 0}), 1, 0);
    EXPECT_VEC(n->getNodeToParentTransform().transformPoint({0, 1}), 1, 0);
}

TEST_F(NodeTest, WorldConversionsThroughAncestors) {
    Node* root = Node::create();
    root->setPosition(100, 100);
    root->setScale(2);
    Node* child = Node::create();
    child->setPosition(10, 0);
    child->setContentSize(Size(20, 10));
    child->setAnchorPoint(Vec2(0.5f, 0.5f));
    child->setRotation(90);
    root->addChild(child);

    // child's anchor (10, 5) sits at its position (10, 0) in root space, i.e. (120, 100) in world.
    EXPECT_VEC(child->convertToWorldSpace({10, 5}), 120, 100);
    EXPECT_VEC(child->convertToWorldSpaceAR({0, 0}), 120, 100);
    // One unit along the child's x axis: turned clockwise, scaled by the root.
    EXPECT_VEC(child->convertToWorldSpaceAR({1, 0}), 120, 98);
    // The plain form measures from the lower-left corner and the AR form from the anchor. The two
    // answers therefore differ by the anchor's (10, 5): (11, 5) here and (1, 0) below.
    EXPECT_VEC(child->convertToNodeSpace({120, 98}), 11, 5);
    EXPECT_VEC(child->convertToNodeSpaceAR({120, 98}), 1, 0);

    // A start value that no correct result would give, so a call that returns true without writing
    // the point is noticed.
    Vec2 out(-7, -7);
    EXPECT_TRUE(child->tryConvertToNodeSpace({120, 100}, &out));
    EXPECT_VEC(out, 10, 5);
    Mat4 w = child->getNodeToWorldTransform();
    EXPECT_VEC(w.transformPoint({10, 5}), 120, 100);
    EXPECT_VEC(child->getNodeToWorldAffineTransform().applyToPoint({10, 5}), 120, 100);
    EXPECT_VEC(child->getWorldToNodeTransform().transformPoint({120, 100}), 10, 5);
}

TEST_F(NodeTest, TryConvertRefusesSingularTransforms) {
    struct Case {
        float sx, sy;
        bool parentZero;
    };
    // A zero scale on either axis flattens the node, so a world point has no single counterpart in
    // it. In the last case the node's own scale is fine and the parent's zero makes the chain
    // singular, which means the check must cover the ancestors too.
    for (const Case c : {Case{0, 1, false}, Case{1, 0, false}, Case{0, 0, false}, Case{1, 1, true}}) {
        SCOPED_TRACE(::testing::Message() << c.sx << " " << c.sy << " " << c.parentZero);
        Node* parent = Node::create();
        Node* n = Node::create();
        parent->addChild(n);
        n->setScaleX(c.sx);
        n->setScaleY(c.sy);
        if (c.parentZero) parent->setScale(0);
        // The caller's point must survive a refusal, so it starts with a recognisable value and is
        // compared exactly.
        Vec2 out(42, 42);
        EXPECT_FALSE(n->tryConvertToNodeSpace({5, 5}, &out));
        EXPECT_EQ(out, Vec2(42, 42));  // untouched
        // The plain form never produces NaN.
        Vec2 p = n->convertToNodeSpace({5, 5});
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
}

TEST_F(NodeTest, BoundingBoxInParentSpace) {
    struct Case {
        const char* what;
        Vec2 pos, anchor;
        float scale, rotation;
        bool ignore;
        Rect expected;
    };
    // The box is the upright rectangle around the transformed content. Scaling 40 x 20 by 2 about
    // its centre gives 80 x 40 starting at (10 - 40, 20 - 20) = (-30, 0). At 45 degrees both sides
    // become (40 + 20) * 0.7071 = 42.43, centred on the position, so the origin is -21.21 on both
    // axes.
    const Case cases[] = {
        {"plain", {10, 20}, {0, 0}, 1, 0, false, {10, 20, 40, 20}},
        {"anchor centre", {10, 20}, {0.5f, 0.5f}, 1, 0, false, {-10, 10, 40, 20}},
        {"scaled about anchor", {10, 20}, {0.5f, 0.5f}, 2, 0, false, {-30, 0, 80, 40}},
        {"rotated 90 about centre", {0, 0}, {0.5f, 0.5f}, 1, 90, false, {-10, -20, 20, 40}},
        {"ignores anchor", {10, 20}, {0.5f, 0.5f}, 1, 0, true, {10, 20, 40, 20}},
        {"rotated 45 grows",
         {0, 0},
         {0.5f, 0.5f},
         1,
         45,
         false,
         {-30 * 0.70710678f - 0.0f, -30 * 0.70710678f, 60 * 0.70710678f, 60 * 0.70710678f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Node* n = Node::create();
        n->setContentSize(Size(40, 20));
        n->setAnchorPoint(c.anchor);
        n->setIgnoreAnchorForPosition(c.ignore);
        n->setPosition(c.pos);
        n->setScale(c.scale);
        n->setRotation(c.rotation);
        Rect b = n->getBoundingBox();
        EXPECT_NEAR(b.origin.x, c.expected.origin.x, kEps);
        EXPECT_NEAR(b.origin.y, c.expected.origin.y, kEps);
        EXPECT_NEAR(b.size.width, c.expected.size.width, kEps);
        EXPECT_NEAR(b.size.height, c.expected.size.height, kEps);
    }
}

// ---- children ------------------------------------------------------------------------------

TEST_F(NodeTest, ChildOrderByZThenArrival) {
    Node* p = Node::create();
    // Adds a named child at a given z. The arrival order is simply the order of these calls.
    auto add = [&](const char* name, int z) {
        Node* c = Node::create();
        c->setName(name);
        p->addChild(c, z);
        return c;
    };
    add("a", 0);
    Node* b = add("b", -1);
    add("c", 0);
    add("d", 2);
    add("e", -1);
    // Sorted by z first: b and e at -1, a and c at 0, d at 2. Equal z keeps the order of arrival,
    // so b stays before e.
    EXPECT_EQ(names(p), (std::vector<std::string>{"b", "e", "a", "c", "d"}));

    // Re-ordering keeps the order of arrival: b arrived before c, so it sorts before c at z 0.
    b->setLocalZOrder(0);
    EXPECT_EQ(names(p), (std::vector<std::string>{"e", "a", "b", "c", "d"}));
    p->reorderChild(b, 5);
    EXPECT_EQ(names(p), (std::vector<std::string>{"e", "a", "c", "d", "b"}));
    EXPECT_EQ(b->getLocalZOrder(), 5);
    // Read after reorderChild, so the comparison below is about setLocalZOrder alone, which must
    // leave the arrival number as it is.
    uint64_t arrival = b->getOrderOfArrival();
    b->setLocalZOrder(-3);
    EXPECT_EQ(b->getOrderOfArrival(), arrival);
    EXPECT_EQ(names(p).front(), "b");
}

TEST_F(NodeTest, TagsAndNamesFindFirstInChildOrder) {
    Node* p = Node::create();
    Node* late = Node::create();
    Node* early = Node::create();
    p->addChild(late, 5, 7);
    p->addChild(early, -5, 7);
    // Both children carry tag 7. The search follows the sorted order, so the one at z -5 is found
    // although it was added second.
    EXPECT_EQ(p->getChildByTag(7), early);
    EXPECT_EQ(late->getTag(), 7);
    Node* named1 = Node::create();
    Node* named2 = Node::create();
    p->addChild(named1, 3, std::string("x"));
    p->addChild(named2, 1, std::string("x"));
    EXPECT_EQ(p->getChildByName("x"), named2);
    EXPECT_EQ(p->getChildByName("none"), nullptr);
    EXPECT_EQ(p->getChildByTag(99), nullptr);
    // Removes just the first match, after which the same tag finds the other child. Removal by
    // name below works alike.
    p->removeChildByTag(7);
    EXPECT_EQ(p->getChildByTag(7), late);
    p->removeChildByName("x");
    EXPECT_EQ(p->getChildByName("x"), named1);
}

TEST_F(NodeTest, AddChildRefusals) {
    // Has to exist before the refused calls, since the test counts the messages they log.
    LogCapture capture;
    Node* p = Node::create();
    Node* q = Node::create();
    Node* c = Node::create();
    p->addChild(c);
    q->addChild(c);
    EXPECT_EQ(c->getParent(), p);
    EXPECT_EQ(q->getChildrenCount(), 0u);
    p->addChild(nullptr);
    p->addChild(p);
    c->addChild(p);  // would make a cycle
    EXPECT_EQ(p->getParent(), nullptr);
    // Four calls are refused: c while it already has a parent, null, p into itself, and p into its
    // own child. Each must leave a message, so the count is at least 4.
    EXPECT_GE(capture.count("addChild"), 4u);
}

// addChild must set the parent without going through an overridden setParent. The counter stays at
// 0 while getParent already returns the new parent.
TEST_F(NodeTest, AddChildNeverCallsVirtualSetParent) {
    struct Redirect : Node {
        int calls = 0;
        void setParent(Node* p) override {
            ++calls;
            Node::setParent(p);
        }
    };
    Node* p = Node::create();
    auto* r = new Redirect();
    p->addChild(r);
    EXPECT_EQ(r->calls, 0);
    EXPECT_EQ(r->getParent(), p);
    // Gives up the reference from new. The parent's reference keeps the node alive until the
    // parent is freed.
    r->release();
}

TEST_F(NodeTest, ChildrenAreRetainedAndReleasedOnRemoval) {
    Node* p = Node::create();
    auto* c = new Node();
    p->addChild(c);
    // The count runs 1 from new, 2 with the parent, 3 after retain and 2 again after the removal.
    // The two releases then free the child, so it must not be used after them.
    EXPECT_EQ(c->getReferenceCount(), 2u);
    c->retain();
    p->removeChild(c);
    EXPECT_EQ(c->getReferenceCount(), 2u);
    EXPECT_EQ(c->getParent(), nullptr);
    c->release();
    c->release();
    // A non-child is ignored.
    Node* other = Node::create();
    p->removeChild(other);
    p->removeChild(nullptr);
}

TEST_F(NodeTest, CascadeColorAndOpacity) {
    Node* p = Node::create();
    Node* c = Node::create();
    Node* g = Node::create();
    p->addChild(c);
    c->addChild(g);
    p->setColor(Color3B(255, 128, 0));
    p->setOpacity(128);
    // Cascading is off by default, so the parent's colour and opacity do not reach the child yet.
    EXPECT_EQ(c->getDisplayedColor(), Color3B::WHITE);
    EXPECT_EQ(c->getDisplayedOpacity(), 255);

    p->setCascadeColorEnabled(true);
    p->setCascadeOpacityEnabled(true);
    // Switching the cascade on updates existing children at once, without setting the colour or
    // opacity again.
    EXPECT_EQ(c->getDisplayedColor(), Color3B(255, 128, 0));
    EXPECT_EQ(c->getDisplayedOpacity(), 128);
    // c does not cascade, so its child keeps its own values.
    EXPECT_EQ(g->getDisplayedOpacity(), 255);
    c->setCascadeOpacityEnabled(true);
    c->setOpacity(128);
    // Displayed opacity is the node's own value times the parent's displayed one over 255: 128 *
    // 128 / 255 gives 64. The grandchild has 255 of its own and so shows 64 as well, while
    // getOpacity still returns the 128 that was set.
    EXPECT_EQ(c->getDisplayedOpacity(), 64);
    EXPECT_EQ(g->getDisplayedOpacity(), 64);
    EXPECT_EQ(c->getOpacity(), 128);

    // A child added later picks the cascade up; a removed child drops it.
    Node* late = Node::create();
    p->addChild(late);
    EXPECT_EQ(late->getDisplayedOpacity(), 128);
    p->removeChild(late);
    EXPECT_EQ(late->getDisplayedOpacity(), 255);
}

// ---- hooks ---------------------------------------------------------------------------------

TEST_F(NodeTest, EnterAndExitWalkChildrenInOrder) {
    std::vector<std::string> log;
    Probe* root = Probe::make("root", &log);
    Probe* a = Probe::make("a", &log);
    Probe* b = Probe::make("b", &log);
    Probe* a1 = Probe::make("a1", &log);
    // b is added first but with the higher z, so the expected log shows that hooks follow the
    // sorted order and not the order of adding.
    root->addChild(b, 1);
    root->addChild(a, -1);
    a->addChild(a1);
    // Adding children to a node that is not running calls no hooks.
    EXPECT_TRUE(log.empty());

    root->onEnter();
    root->onEnterTransitionDidFinish();
    EXPECT_TRUE(a1->isRunning());
    EXPECT_TRUE(a1->isTransitionFinished());
    root->onExitTransitionDidStart();
    root->onExit();
    root->cleanup();
    // Each hook goes down depth first, the parent before its children, and a's whole subtree comes
    // before b. Exit and cleanup use the same order as enter, not the reverse.
    EXPECT_EQ(log,
              (std::vector<std::string>{"root:enter",     "a:enter",     "a1:enter",     "b:enter",      //
                                        "root:enterDone", "a:enterDone", "a1:enterDone", "b:enterDone",  //
                                        "root:exitStart", "a:exitStart", "a1:exitStart", "b:exitStart",  //
                                        "root:exit",      "a:exit",      "a1:exit",      "b:exit",       //
                                        "root:cleanup",   "a:cleanup",   "a1:cleanup",   "b:cleanup"}));
    EXPECT_FALSE(a1->isRunning());
}

TEST_F(NodeTest, ChildAddedToRunningNodeEntersAtOnce) {
    std::vector<std::string> log;
    Probe* root = Probe::make("root", &log);
    root->onEnter();
    Probe* early = Probe::make("early", &log);
    root->addChild(early);  // transition not finished yet: enter only
    root->onEnterTransitionDidFinish();
    Probe* late = Probe::make("late", &log);
    root->addChild(late);  // now both hooks
    EXPECT_EQ(log, (std::vector<std::string>{"root:enter", "early:enter", "root:enterDone", "early:enterDone",
                                             "late:enter", "late:enterDone"}));
    log.clear();
    // The true asks for cleanup after the exit hooks. The removal of early below passes false and
    // so ends at exit, which leaves the node ready to be added again.
    root->removeChild(late, true);
    EXPECT_EQ(log, (std::vector<std::string>{"late:exitStart", "late:exit", "late:cleanup"}));
    log.clear();
    root->removeChild(early, false);
    EXPECT_EQ(log, (std::vector<std::string>{"early:exitStart", "early:exit"}));
    root->onExit();
}

TEST_F(NodeTest, HooksThatRemoveSiblingsOrThemselvesAreSafe) {
    std::vector<std::string> log;
    Probe* root = Probe::make("root", &log);
    Probe* a = Probe::make("a", &log);
    // The raw pointers stay usable after a removal because the probes sit in the autorelease pool
    // and this test runs no frame that would drain it.
    Probe* b = Probe::make("b", &log);
    Probe* c = Probe::make("c", &log);
    root->addChild(a);
    root->addChild(b);
    root->addChild(c);
    // a removes its later sibling b while entering; c removes itself.
    a->afterEnter = [b](Probe*) { b->removeFromParent(); };
    c->afterEnter = [](Probe* self) { self->removeFromParent(); };
    root->onEnter();
    // b never entered: its removal only cleans it up.
    EXPECT_EQ(log, (std::vector<std::string>{"root:enter", "a:enter", "b:cleanup", "c:enter", "c:exitStart",
                                             "c:exit", "c:cleanup"}));
    EXPECT_EQ(names(root), (std::vector<std::string>{"a"}));
    EXPECT_FALSE(b->isRunning());
    EXPECT_FALSE(c->isRunning());

    // On exit a takes itself out of the tree and removes the whole rest.
    log.clear();
    Probe* d = Probe::make("d", &log);
    root->addChild(d);
    // Root is still walking its children when this callback empties the list, so the walk must
    // cope with losing the current child and the ones after it.
    a->afterExit = [root](Probe*) { root->removeAllChildren(); };
    root->onExit();
    EXPECT_EQ(root->getChildrenCount(), 0u);
    EXPECT_FALSE(d->isRunning());
    // Root is running when d is added, so d enters at once and its entry is the first one since
    // the log was cleared.
    EXPECT_EQ(log.front(), "d:enter");
}

TEST_F(NodeTest, ChildAskingForItsOwnRemovalInsideRemovalHooks) {
    std::vector<std::string> log;
    Probe* root = Probe::make("root", &log);
    Probe* c = Probe::make("c", &log);
    root->addChild(c);
    root->onEnter();
    log.clear();
    // The request arrives while root is already removing c. It must not start a second removal, so
    // each hook appears once in the log.
    c->afterExit = [](Probe* self) { self->removeFromParent(); };
    root->removeChild(c);
    EXPECT_EQ(log, (std::vector<std::string>{"c:exitStart", "c:exit", "c:cleanup"}));
    EXPECT_EQ(root->getChildrenCount(), 0u);
    EXPECT_EQ(c->getParent(), nullptr);
    root->onExit();
}

TEST_F(NodeTest, EnterExitBypassVirtualPause) {
    std::vector<std::string> log;
    Probe* root = Probe::make("root", &log);
    root->onEnter();
    root->onExit();
    // Entering and exiting change the paused state without calling the overridable pause, so an
    // override sees explicit calls alone. The direct call below shows that the probe would have
    // recorded it.
    for (const auto& line : log) EXPECT_EQ(line.find("pause"), std::string::npos) << line;
    root->pause();
    EXPECT_EQ(log.back(), "root:pause");
}

TEST_F(NodeTest, SchedulesOfANodeFollowEnterAndExit) {
    Scene* scene = Scene::create();
    driver->runScene(scene);
    driver->step();
    int updates = 0;
    struct Ticker : Node {
        int* count = nullptr;
        void update(float) override { ++*count; }
    };
    // The test keeps the reference from new because the node leaves the scene several times, and
    // frames run while it has no parent.
    auto* t = new Ticker();
    t->count = &updates;
    t->scheduleUpdate();  // not running: registered paused
    driver->step(2);
    EXPECT_EQ(updates, 0);
    scene->addChild(t);
    driver->step(2);
    EXPECT_EQ(updates, 2);
    t->pause();
    driver->step();
    EXPECT_EQ(updates, 2);
    t->resume();
    driver->step();
    EXPECT_EQ(updates, 3);
    // Passing false keeps the update registered, so adding the node again lets it go on from 3 to
    // 4. The removal with cleanup further down drops the registration, and the count then stays at
    // 4.
    t->removeFromParentAndCleanup(false);  // exit pauses it
    driver->step();
    EXPECT_EQ(updates, 3);
    scene->addChild(t);  // enter resumes it
    driver->step();
    EXPECT_EQ(updates, 4);
    t->removeFromParent();  // cleanup unschedules
    scene->addChild(t);
    driver->step();
    EXPECT_EQ(updates, 4);
    t->release();
}

TEST_F(NodeTest, NodeMadeOutsideTheSceneCanBeRunByHand) {
    int calls = 0;
    RefPtr<Node> n(Node::create());  // frames drain the autorelease pool
    // The schedule is made before the node has entered, so it is known by its key but does not
    // tick until onEnter.
    n->schedule([&](float) { ++calls; }, "tick");
    EXPECT_TRUE(n->isScheduled("tick"));
    n->onEnter();
    driver->step(3);
    EXPECT_EQ(calls, 3);
    n->onExit();
    driver->step();
    EXPECT_EQ(calls, 3);
    // Exit merely paused the callback. The key stays registered until it is taken off here.
    n->unschedule("tick");
    EXPECT_FALSE(n->isScheduled("tick"));
}

TEST_F(NodeTest, ScheduleOnceFiresOnceAndNeverInsideTheSchedulingPass) {
    Scene* scene = Scene::create();
    driver->runScene(scene);
    driver->step();
    Node* n = Node::create();
    scene->addChild(n);
    std::vector<std::string> log;
    n->schedule(
        [&](float) {
            log.push_back("tick");
            // The size is 1 on the first tick alone, so the one-shot is scheduled a single time,
            // from inside a running pass.
            if (log.size() == 1) n->scheduleOnce([&](float) { log.push_back("once"); }, 0, "once");
        },
        "tick");
    driver->step();
    EXPECT_EQ(log, (std::vector<std::string>{"tick"}));
    driver->step(3);
    // A delay of 0 still waits for the next frame: the first frame logs one tick, the second a
    // tick and then the one-shot, and the last two a tick each.
    EXPECT_EQ(log, (std::vector<std::string>{"tick", "tick", "once", "tick", "tick"}));
    int late = 0;
    n->scheduleOnce([&](float) { ++late; }, 0.5f, "late");
    // Half a second is 30 frames at 60 a second. After 29 it must not have fired, and two more
    // leave a frame of room for rounding.
    driver->step(29);
    EXPECT_EQ(late, 0);
    driver->step(2);
    EXPECT_EQ(late, 1);
    driver->step(60);
    EXPECT_EQ(late, 1);
    EXPECT_FALSE(n->isScheduled("late"));
}

TEST_F(NodeTest, DestructorUnschedulesAndFreesChildren) {
    int calls = 0;
    long before = engine::testing::liveRefs();
    {
        auto* n = new Node();
        // The child is held by both its parent and the autorelease pool. Releasing the parent is
        // not enough to free it, which is why the pool is drained before the count is compared.
        n->addChild(Node::create());
        n->schedule([&](float) { ++calls; }, "tick");
        n->onEnter();
        n->onExit();
        n->release();
        AutoreleasePool::framePool()->drain();
    }
    // No cleanup was called, so the destructor alone has to take the callback off. If the entry
    // survived, these frames could reach a freed node.
    driver->step(2);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(engine::testing::liveRefs(), before);
}

}  // namespace
