/*
 * Keeps a ratio and an offset for each accepted child in a list beside the base class's own child
 * list. Adding a child and moving the node both end in place(), which rewrites the child's local
 * position from its entry, while the getters look the same list up through find(). Entries hold
 * raw pointers, so one is added only after the base has taken the child and erased before the base
 * lets it go.
 */
#include "engine/ParallaxNode.h"

#include <algorithm>

namespace engine {

ParallaxNode* ParallaxNode::create() {
    auto* node = new ParallaxNode();
    if (!node->init()) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

void ParallaxNode::addChild(Node* child, int localZOrder, const Vec2& ratio, const Vec2& offset) {
    if (!child || child->getParent()) {
        // The base refuses it with its log line.
        Node::addChild(child, localZOrder, child ? child->getName() : std::string());
        return;
    }
    Node::addChild(child, localZOrder, child->getName());
    // The base can still refuse the child; an entry made then would move a node that belongs
    // elsewhere.
    if (child->getParent() != this) return;
    _entries.push_back({child, ratio, offset});
    place(_entries.back());
}

void ParallaxNode::addChild(Node* child) {
    addChild(child, child ? child->getLocalZOrder() : 0);
}

void ParallaxNode::addChild(Node* child, int localZOrder) {
    // With ratio (1, 1) place() yields exactly the offset, so the child stays where it was.
    addChild(child, localZOrder, Vec2(1, 1), child ? child->getPosition() : Vec2());
}

void ParallaxNode::addChild(Node* child, int localZOrder, int tag) {
    addChild(child, localZOrder);
    if (child && child->getParent() == this) child->setTag(tag);
}

void ParallaxNode::addChild(Node* child, int localZOrder, const std::string& name) {
    addChild(child, localZOrder);
    if (child && child->getParent() == this) child->setName(name);
}

void ParallaxNode::removeChild(Node* child, bool cleanup) {
    _entries.erase(std::remove_if(_entries.begin(), _entries.end(),
                                  [child](const Entry& e) { return e.child == child; }),
                   _entries.end());
    Node::removeChild(child, cleanup);
}

void ParallaxNode::setPosition(const Vec2& position) {
    Node::setPosition(position);
    for (const Entry& e : _entries) place(e);
}

Vec2 ParallaxNode::getRatio(const Node* child) const {
    const Entry* e = find(child);
    return e ? e->ratio : Vec2();
}

Vec2 ParallaxNode::getOffset(const Node* child) const {
    const Entry* e = find(child);
    return e ? e->offset : Vec2();
}

void ParallaxNode::place(const Entry& e) {
    // The node itself moves its children by its position, so the child takes the rest.
    const Vec2 p = getPosition();
    // With the node at x = 100, ratio 0.5 and offset 20, the child gets -30 and so stands at 70 on
    // the parent, which is 100 * 0.5 + 20.
    e.child->setPosition(Vec2(p.x * (e.ratio.x - 1) + e.offset.x, p.y * (e.ratio.y - 1) + e.offset.y));
}

const ParallaxNode::Entry* ParallaxNode::find(const Node* child) const {
    for (const Entry& e : _entries)
        if (e.child == child) return &e;
    return nullptr;
}

}  // namespace engine
