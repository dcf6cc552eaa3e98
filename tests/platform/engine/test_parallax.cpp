// Parallax node: each child stands at the node's position times its ratio plus its offset (in the
// node's parent), whenever the node moves.
#include <gtest/gtest.h>

#include "engine/ParallaxNode.h"
#include "testing/TestDriver.h"

using namespace engine;

namespace {

// Where the child stands in the parallax node's parent.
Vec2 onParent(const ParallaxNode* p, const Node* child) {
    return p->getPosition() + child->getPosition();
}

TEST(ParallaxNode, ChildrenMoveByTheirRatiosOfTheNodesMovement) {
    engine::testing::TestDriver driver;
    RefPtr<ParallaxNode> p(ParallaxNode::create());
    struct Case {
        Vec2 ratio, offset;
    };
    const Case cases[] = {
        {{1, 1}, {0, 0}}, {{0.5f, 1}, {40, 10}}, {{0, 0}, {300, 200}}, {{0.25f, 0.5f}, {-20, 0}}};
    std::vector<Node*> children;
    for (const Case& c : cases) {
        Node* child = Node::create();
        p->addChild(child, -1, c.ratio, c.offset);
        children.push_back(child);
    }
    for (const Vec2 at : {Vec2(0, 0), Vec2(-400, 0), Vec2(-1000, 60)}) {
        p->setPosition(at);
        for (size_t i = 0; i < children.size(); ++i) {
            const Vec2 want = Vec2(at.x * cases[i].ratio.x, at.y * cases[i].ratio.y) + cases[i].offset;
            EXPECT_NEAR(onParent(p.get(), children[i]).x, want.x, 1e-3f) << i << " at " << at.x;
            EXPECT_NEAR(onParent(p.get(), children[i]).y, want.y, 1e-3f) << i << " at " << at.x;
        }
    }
    EXPECT_EQ(p->getRatio(children[1]), Vec2(0.5f, 1));
    EXPECT_EQ(p->getOffset(children[1]), Vec2(40, 10));
}

TEST(ParallaxNode, PlainAddMovesWithTheNodeAndRemovedChildrenAreForgotten) {
    engine::testing::TestDriver driver;
    RefPtr<ParallaxNode> p(ParallaxNode::create());
    Node* plain = Node::create();
    plain->setPosition(70, 5);
    p->addChild(plain, 3, "plain");
    EXPECT_EQ(plain->getName(), "plain");
    EXPECT_EQ(plain->getLocalZOrder(), 3);
    p->setPosition(-50, 0);
    EXPECT_EQ(onParent(p.get(), plain), Vec2(20, 5));

    Node* slow = Node::create();
    p->addChild(slow, 0, Vec2(0, 0), Vec2(10, 10));
    RefPtr<Node> kept(slow);
    p->removeChild(slow);
    EXPECT_EQ(p->getRatio(slow), Vec2());
    // Moving the node no longer places the removed child.
    slow->setPosition(1, 2);
    p->setPosition(-500, 0);
    EXPECT_EQ(slow->getPosition(), Vec2(1, 2));
    // A child of another node is refused and not recorded.
    RefPtr<Node> other(Node::create());
    Node* foreign = Node::create();
    other->addChild(foreign);
    p->addChild(foreign, 0, Vec2(2, 2), Vec2());
    EXPECT_EQ(foreign->getParent(), other.get());
    EXPECT_EQ(p->getRatio(foreign), Vec2());
}

}  // namespace
