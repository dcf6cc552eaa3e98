/*
 * Clips by bracketing the children's draw commands with two callbacks in the render queue.
 * Visiting only queues them; the scissor state is read and changed later, when the renderer runs
 * the callbacks, so a nested node finds the enclosing clip already in force. The saved state lives
 * in the node itself, so the two callbacks have to run as a pair, enable first and disable second.
 */
#include "ui/ScissorNode.h"

#include <algorithm>

#include "engine/GLView.h"
#include "engine/Renderer.h"
#include "engine/SceneRunner.h"

namespace vq {

namespace {
engine::GLView* currentView() {
    engine::SceneRunner* runner = engine::SceneRunner::getInstance();
    return runner ? runner->getGLView() : nullptr;
}

// Rectangles that do not meet give an empty result, not a negative size: x ranges 0 to 100 and 150
// to 200 give x0 = 150, x1 = 100 and a width of max(0, -50) = 0.
engine::Rect intersect(const engine::Rect& a, const engine::Rect& b) {
    float x0 = std::max(a.getMinX(), b.getMinX()), y0 = std::max(a.getMinY(), b.getMinY());
    float x1 = std::min(a.getMaxX(), b.getMaxX()), y1 = std::min(a.getMaxY(), b.getMaxY());
    return engine::Rect(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
}
}  // namespace

ScissorNode* ScissorNode::create() {
    auto* node = new ScissorNode();
    if (!node->init()) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

bool ScissorNode::init() {
    if (!engine::Node::init()) return false;
    _scissorStart = engine::Vec2::ZERO;
    _beforeCommand.init([this](CallbackRenderCommand*) { enableScissorTest(); });
    _afterCommand.init([this](CallbackRenderCommand*) { disableScissorTest(); });
    return true;
}

engine::Rect ScissorNode::getWorldScissorRect() const {
    engine::Rect local(_scissorStart, _contentSize);
    return getNodeToWorldAffineTransform().applyToRect(local);
}

void ScissorNode::visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) {
    // Leaving before either command is queued keeps the pair together: no enable without its
    // restore.
    if (!_visible) return;
    // The two commands only set and restore the scissor: the renderer may keep the pixels of
    // tiles whose drawing did not change between frames.
    _beforeCommand.declareScissorChange(getWorldScissorRect());
    _afterCommand.declareScissorRestore();
    if (renderer) renderer->addCommand(&_beforeCommand);
    engine::Node::visit(renderer, parentTransform, parentFlags);
    if (renderer) renderer->addCommand(&_afterCommand);
}

void ScissorNode::enableScissorTest() {
    engine::GLView* view = currentView();
    if (!view) return;
    _savedEnabled = view->isScissorEnabled();
    _savedRect = view->getScissorRect();
    _saved = true;
    engine::Rect rect = getWorldScissorRect();
    if (_savedEnabled) rect = intersect(rect, _savedRect);
    view->setScissorEnabled(true);
    view->setScissorInPoints(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
}

void ScissorNode::disableScissorTest() {
    engine::GLView* view = currentView();
    if (!view) return;
    // In a nested node the test stays on and just the outer rectangle comes back. In the other
    // cases, including a first callback that found no view and saved nothing, the test is switched
    // off.
    if (_saved && _savedEnabled) {
        view->setScissorInPoints(_savedRect.origin.x, _savedRect.origin.y, _savedRect.size.width,
                                 _savedRect.size.height);
    } else {
        view->setScissorEnabled(false);
    }
    _saved = false;
}

}  // namespace vq
