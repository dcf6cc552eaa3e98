#pragma once
// A node whose children move at their own fractions of its movement: each child has a ratio and
// an offset, and stands where the node's position times the ratio plus the offset puts it on the
// node's parent. A ratio of (1, 1) moves a child with the node; (0.5, 1) moves it half as far
// horizontally; (0, 0) keeps it still. Main thread only.

#include <vector>

#include "engine/Node.h"

namespace engine {

class ParallaxNode : public Node {
  public:
    // An autoreleased node with no children.
    static ParallaxNode* create();

    // Adds `child` at `z` with its ratio and offset; its position is set from them at once and
    // whenever this node moves. Refused (logged) like `Node::addChild`.
    void addChild(Node* child, int localZOrder, const Vec2& ratio, const Vec2& offset);
    // The plain forms add with ratio (1, 1) and the child's current position as its offset.
    void addChild(Node* child) override;
    void addChild(Node* child, int localZOrder) override;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    // Forgets the child's ratio and offset.
    void removeChild(Node* child, bool cleanup = true) override;

    // Moves the node and puts every child where its ratio and offset say.
    void setPosition(const Vec2& position) override;
    using Node::setPosition;

    // The child's ratio and offset; (0, 0) for a node that is not a child.
    Vec2 getRatio(const Node* child) const;
    Vec2 getOffset(const Node* child) const;

  private:
    struct Entry {
        Node* child;  // not retained: the children list holds it
        Vec2 ratio;
        Vec2 offset;
    };
    void place(const Entry& entry);
    const Entry* find(const Node* child) const;

    std::vector<Entry> _entries;
};

}  // namespace engine
