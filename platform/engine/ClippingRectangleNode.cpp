/*
 * Limits drawing to a rectangle by queuing one command before a node's children and one after
 * them. The node maps its region by its own transform and hands the result to its clipper. The
 * scissor state is read and changed only when the renderer runs those commands, since only then is
 * the enclosing scissor in force. The begin command saves what it finds and the end command puts
 * it back, so clippers can nest.
 */
#include "engine/ClippingRectangleNode.h"

#include <algorithm>

#include "engine/GLView.h"
#include "engine/Log.h"
#include "engine/Renderer.h"
#include "engine/SceneRunner.h"

namespace engine {

namespace {

const char* kTag = "engine";

GLView* currentView() {
    SceneRunner* runner = SceneRunner::getInstance();
    return runner ? runner->getGLView() : nullptr;
}

}  // namespace

Rect intersectRects(const Rect& a, const Rect& b) {
    float x0 = std::max(a.getMinX(), b.getMinX()), y0 = std::max(a.getMinY(), b.getMinY());
    float x1 = std::min(a.getMaxX(), b.getMaxX()), y1 = std::min(a.getMaxY(), b.getMaxY());
    // Touching edges count as no overlap: x from 0 to 10 against x from 10 to 20 gives x1 = x0 =
    // 10 and so a zero size.
    if (x1 <= x0 || y1 <= y0) return Rect(a.origin.x, a.origin.y, 0, 0);
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

// ---- ScissorClipper -----------------------------------------------------------------------------

void ScissorClipper::applyScissor(GLView* view, const Rect& r) {
    if (view) view->setScissorInPoints(r.origin.x, r.origin.y, r.size.width, r.size.height);
}

bool ScissorClipper::isScissorOn(GLView* view) {
    return view && view->isScissorEnabled();
}

void ScissorClipper::begin(Renderer* renderer, const Rect& screenRect, float globalOrder) {
    if (!renderer) return;
    _screenRect = screenRect;
    _beginCommand.init(globalOrder);
    // The command is a member and captures this, so the clipper must outlive the queued frame. One
    // clipper serves one begin and end pair at a time, as a second begin would overwrite the
    // rectangle.
    _beginCommand.func = [this]() { onBegin(); };
    _beginCommand.declareScissorChange(screenRect);
    renderer->addCommand(&_beginCommand);
}

void ScissorClipper::end(Renderer* renderer, float globalOrder) {
    if (!renderer) return;
    _endCommand.init(globalOrder);
    _endCommand.func = [this]() { onEnd(); };
    _endCommand.declareScissorRestore();
    renderer->addCommand(&_endCommand);
}

void ScissorClipper::onBegin() {
    GLView* view = currentView();
    if (!view) return;
    Rect r = _screenRect;
    _wasEnabled = isScissorOn(view);
    _saved = view->getScissorRect();
    // An inner clipper can only narrow the outer one, never draw beyond it.
    if (_wasEnabled) r = intersectRects(r, _saved);
    _applied = r;
    view->setScissorEnabled(true);
    applyScissor(view, r);
}

void ScissorClipper::onEnd() {
    GLView* view = currentView();
    if (!view) return;
    if (_wasEnabled) {
        // The test was already on and stays on, so only the enclosing rectangle has to come back.
        applyScissor(view, _saved);
    } else {
        view->setScissorEnabled(false);
    }
}

// ---- ClippingRectangleNode ----------------------------------------------------------------------

ClippingRectangleNode* ClippingRectangleNode::create() {
    auto* node = new ClippingRectangleNode();
    if (!node->init()) {
        logPrint(LOG_ERROR, kTag, "ClippingRectangleNode: init failed");
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

ClippingRectangleNode* ClippingRectangleNode::create(const Rect& region) {
    ClippingRectangleNode* node = create();
    if (node) node->setClippingRegion(region);
    return node;
}

void ClippingRectangleNode::setClippingRegion(const Rect& region) {
    _clippingRegion = region;
    _regionSet = true;
}

void ClippingRectangleNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (!_visible) return;
    if (!_clippingEnabled || !renderer) {
        Node::visit(renderer, parentTransform, parentFlags);
        return;
    }
    Rect region = _regionSet ? _clippingRegion : Rect(Vec2::ZERO, _contentSize);
    Mat4 transform = parentTransform * getNodeToParentTransform();
    // The scissor is an upright rectangle, so a rotated region cannot be followed exactly.
    Rect world = transform.toAffine().applyToRect(region);
    _clipper.begin(renderer, world, _globalZOrder);
    Node::visit(renderer, parentTransform, parentFlags);
    _clipper.end(renderer, _globalZOrder);
}

}  // namespace engine
