#pragma once

// A node that clips the drawing of its children to its own rectangle with the GL scissor test.
// Nested scissor nodes clip to the intersection of their rectangles, and each restores the
// enclosing clip when its children are done.

#include "core/CustomRenderCommand.h"
#include "engine/Node.h"

namespace vq {

class ScissorNode : public engine::Node {
  public:
    // Autoreleased; start point (0, 0), content size zero (which hides every child until set).
    static ScissorNode* create();
    bool init() override;

    // Lower-left corner of the clipping rectangle, in the node's own space; the rectangle is
    // (start point, content size).
    void setScissorStartPoint(const engine::Vec2& point) { _scissorStart = point; }
    const engine::Vec2& getScissorStartPoint() const { return _scissorStart; }

    // The clipping rectangle in world points: the axis-aligned box of the node's rectangle under
    // its current node-to-world transform.
    engine::Rect getWorldScissorRect() const;

    // Queues the before-children command, draws the node and its children, queues the
    // after-children command.
    void visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) override;

    // Run by the render commands: switch on the scissor test for this node's rectangle (inside
    // the enclosing one when scissoring is already on), and restore what was there before.
    void enableScissorTest();
    void disableScissorTest();

  protected:
    engine::Vec2 _scissorStart;
    CallbackRenderCommand _beforeCommand;
    CallbackRenderCommand _afterCommand;
    // The scissor state found by `enableScissorTest`, restored by `disableScissorTest`.
    bool _savedEnabled = false;
    engine::Rect _savedRect;
    bool _saved = false;
};

}  // namespace vq
