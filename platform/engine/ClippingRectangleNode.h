#pragma once
// Clipping by the scissor test, in design points.
//
// `ScissorClipper` is the engine's clipper: queued around a node's children, it saves the scissor
// flag and rectangle at its turn in the render queue, intersects its rectangle with an enclosing
// scissor, clips, and restores both after the children. Scroll views, layouts and the clipping
// rectangle node use it. Main thread only.

#include "engine/Node.h"
#include "engine/RenderCommand.h"

namespace engine {

class GLView;

// The overlap of two rectangles; a zero-size rectangle at a's origin when they do not overlap.
Rect intersectRects(const Rect& a, const Rect& b);

class ScissorClipper {
  public:
    // Queues the command that starts clipping to `screenRect` at global order `globalOrder`.
    // `screenRect` is in design points of the screen: a rectangle mapped by the transform `visit`
    // hands down (which already holds the camera).
    void begin(Renderer* renderer, const Rect& screenRect, float globalOrder = 0);
    // Queues the command that restores the scissor state found by `begin`'s command.
    void end(Renderer* renderer, float globalOrder = 0);

    // The rectangle the last `begin` command applied (design points, after intersecting).
    const Rect& getAppliedRect() const { return _applied; }

    // Sets the view's scissor rectangle (design points); the view issues it to GL.
    static void applyScissor(GLView* view, const Rect& designRect);
    // Whether the scissor test is on (GL's flag; the view's record without a GL context).
    static bool isScissorOn(GLView* view);

  private:
    void onBegin();
    void onEnd();

    CustomCommand _beginCommand;
    CustomCommand _endCommand;
    Rect _screenRect;
    Rect _applied;
    Rect _saved;
    bool _wasEnabled = false;
};

// Clips its children (not itself) to a rectangle in its own space.
class ClippingRectangleNode : public Node {
  public:
    // An autoreleased clipper; the region defaults to (0, 0, content size) until set.
    static ClippingRectangleNode* create();
    static ClippingRectangleNode* create(const Rect& clippingRegion);

    // The clipping rectangle in node space.
    void setClippingRegion(const Rect& region);
    const Rect& getClippingRegion() const { return _clippingRegion; }
    // Off: children draw unclipped. Default on.
    void setClippingEnabled(bool enabled) { _clippingEnabled = enabled; }
    bool isClippingEnabled() const { return _clippingEnabled; }

    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;

  protected:
    Rect _clippingRegion;
    bool _regionSet = false;
    bool _clippingEnabled = true;
    ScissorClipper _clipper;
};

}  // namespace engine
