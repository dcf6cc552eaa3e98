#pragma once
// A node that draws geometry it collects: dots, segments with round ends, rectangles, convex
// polygons, lines and points, in node-space points.
//
// Every vertex carries a texture coordinate that is 0 on a segment's centre line (or a dot's
// centre) and of length 1 at its edge; the program pos_color_len_tex fades the edge from it.
// Colours are premultiplied (with the node's displayed opacity) when drawn; blend
// ALPHA_PREMULTIPLIED by default. Geometry accumulates until `clear()`. Main thread only.

#include <cstdint>
#include <vector>

#include "engine/Node.h"
#include "engine/RenderCommand.h"
#include "engine/RendererTypes.h"

namespace engine {

class EventListenerCustom;
class ProgramState;

class DrawNode : public Node {
  public:
    // Initial capacities (in primitives); the buffers grow on demand.
    static constexpr int DEFAULT_TRIANGLE_CAPACITY = 512;
    static constexpr int DEFAULT_POINT_CAPACITY = 64;
    static constexpr int DEFAULT_LINE_CAPACITY = 256;

    // An autoreleased draw node; `lineWidth` (points) is used by `drawLine` and `drawRect`.
    static DrawNode* create(float lineWidth = 2);

    explicit DrawNode(float lineWidth = 2);
    ~DrawNode() override;
    bool init() override;

    // A filled disc of `radius` points around `pos`.
    void drawDot(const Vec2& pos, float radius, const Color4F& color);
    // A band of thickness 2 x radius from `from` to `to` with round ends.
    void drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color);
    // A line of the node's line width (square ends).
    void drawLine(const Vec2& origin, const Vec2& destination, const Color4F& color);
    // The outline of the axis-aligned rectangle with corners `origin` and `destination`.
    void drawRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    // The filled axis-aligned rectangle with corners `origin` and `destination`.
    void drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    // A convex polygon of `count` points (either winding): filled with `fillColor`, and with a
    // border of 2 x borderWidth centred on its outline when borderWidth > 0. Fewer than 3 points
    // (or null) are refused with a log line.
    void drawPolygon(const Vec2* points, int count, const Color4F& fillColor, float borderWidth,
                     const Color4F& borderColor);
    // A square point of `pointSize` points (default: the line width) centred on `position`.
    void drawPoint(const Vec2& position, float pointSize, const Color4F& color);
    void drawPoint(const Vec2& position, const Color4F& color) { drawPoint(position, _lineWidth, color); }
    // Drops everything drawn so far.
    void clear();

    void setLineWidth(float width) { _lineWidth = width; }
    float getLineWidth() const { return _lineWidth; }
    void setBlendFunc(const BlendFunc& blend) { _blendFunc = blend; }
    const BlendFunc& getBlendFunc() const { return _blendFunc; }

    // Vertices collected so far (triangles, points expanded to triangles, line end points).
    size_t getTriangleVertexCount() const { return _triangles.size(); }
    size_t getPointVertexCount() const { return _points.size(); }
    size_t getLineVertexCount() const { return _lines.size(); }

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    // Issues the GL draws for `transform`; runs inside the node's custom command at its turn.
    virtual void onDraw(const Mat4& transform, uint32_t flags);

    void onEnter() override;
    void onExit() override;

  protected:
    // Triangle geometry in node space.
    void addTriangle(const V2F_C4B_T2F& a, const V2F_C4B_T2F& b, const V2F_C4B_T2F& c);
    // GL buffers are made again (after the context was re-created).
    virtual void rebuildBuffers();

    float _lineWidth;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    // Straight (not premultiplied) colours; premultiplied into the upload copies.
    std::vector<V2F_C4B_T2F> _triangles;
    std::vector<V2F_C4B_T2F> _points;
    std::vector<V2F_C4B_T2F> _lines;
    CustomCommand _customCommand;
    ProgramState* _programState = nullptr;
    EventListenerCustom* _recreatedListener = nullptr;

  private:
    void drawArrays(const std::vector<V2F_C4B_T2F>& verts, unsigned mode);

    std::vector<V2F_C4B_T2F> _upload;
    unsigned _vbo = 0;
    // Vertex array object holding the attribute set-up, when the device has them (0 otherwise).
    unsigned _vao = 0;
    // The renderer of the last `draw`, for its statistics.
    Renderer* _renderer = nullptr;
};

}  // namespace engine
