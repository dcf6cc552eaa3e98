/*
 * Collects simple shapes as vertices in three lists (triangles, points, lines) and draws them from
 * one GL buffer. The drawing calls only fill the lists, which stay until they are cleared, so a
 * shape is added once and shown every frame. Each frame the node queues a command with its bounds
 * and a signature of its content, and the GL work happens later, when the renderer runs that
 * command. GL objects are made at the first such run and forgotten when the context is recreated,
 * while the lists survive and are uploaded again.
 */
#include "engine/DrawNode.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <EGL/egl.h>

#include "engine/EventCustom.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerCustom.h"
#include "engine/GLStateCache.h"
#include "engine/Log.h"
#include "engine/ProgramCache.h"
#include "engine/ProgramState.h"
#include "engine/Renderer.h"
#include "engine/ShaderProgram.h"
#include "engine/Signature.h"

namespace engine {

namespace {

const char* kTag = "engine";

uint8_t toByte(float v) {
    // Clamping comes first because a float outside the byte range has no defined conversion. After
    // it, 0.5 becomes 127.5 and rounds to 128.
    v = std::min(1.0f, std::max(0.0f, v));
    return static_cast<uint8_t>(std::lround(v * 255.0f));
}

// Alpha is kept apart from the colour here. The multiplication waits until upload, when the node's
// opacity is known.
Color4B straight(const Color4F& c) { return Color4B(toByte(c.r), toByte(c.g), toByte(c.b), toByte(c.a)); }

PFNGLGENVERTEXARRAYSOESPROC genVertexArrays() {
    // Looked up once, at the first call. Callers test the result for null before using it.
    static auto fn = reinterpret_cast<PFNGLGENVERTEXARRAYSOESPROC>(eglGetProcAddress("glGenVertexArraysOES"));
    return fn;
}

PFNGLDELETEVERTEXARRAYSOESPROC deleteVertexArrays() {
    static auto fn = reinterpret_cast<PFNGLDELETEVERTEXARRAYSOESPROC>(eglGetProcAddress("glDeleteVertexArraysOES"));
    return fn;
}

// The offsets refer to the buffer bound to GL_ARRAY_BUFFER at the time of the call, so the node's
// buffer must be bound first. Colour bytes are normalised, so 255 reaches the shader as 1.0.
void setAttribPointers() {
    const GLsizei stride = sizeof(V2F_C4B_T2F);
    glVertexAttribPointer(ShaderProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(V2F_C4B_T2F, vertices)));
    glVertexAttribPointer(ShaderProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const void*>(offsetof(V2F_C4B_T2F, colors)));
    glVertexAttribPointer(ShaderProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(V2F_C4B_T2F, texCoords)));
}

V2F_C4B_T2F vertex(const Vec2& p, const Color4B& c, float u, float v) {
    V2F_C4B_T2F out;
    out.vertices = p;
    out.colors = c;
    out.texCoords = Tex2F(u, v);
    return out;
}

}  // namespace

DrawNode* DrawNode::create(float lineWidth) {
    auto* node = new DrawNode(lineWidth);
    if (!node->init()) {
        logPrint(LOG_ERROR, kTag, "DrawNode: init failed");
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

DrawNode::DrawNode(float lineWidth) : _lineWidth(lineWidth) {
    // Capacities count shapes and the lists count vertices: three for a triangle, six for a point
    // (two triangles) and two for a line.
    _triangles.reserve(DEFAULT_TRIANGLE_CAPACITY * 3);
    _points.reserve(DEFAULT_POINT_CAPACITY * 6);
    _lines.reserve(DEFAULT_LINE_CAPACITY * 2);
}

DrawNode::~DrawNode() {
    // GL names die with their context; only a live one is asked to delete them.
    if (eglGetCurrentContext() != EGL_NO_CONTEXT) {
        GLStateCache* cache = GLStateCache::getInstance();
        if (_vao && deleteVertexArrays()) {
            // A deleted object must not stay recorded as bound, because GL may give its name to a
            // new one.
            if (cache->vertexArray() == _vao) cache->bindVAO(0);
            deleteVertexArrays()(1, &_vao);
        }
        if (_vbo) {
            cache->deleteBuffer(_vbo);
            glDeleteBuffers(1, &_vbo);
        }
    }
    // Balances the retain made in onDraw.
    if (_programState) _programState->release();
}

bool DrawNode::init() {
    return Node::init();
}

void DrawNode::onEnter() {
    Node::onEnter();
    if (!_recreatedListener && _eventDispatcher) {
        // The context came back: the old buffer name is gone with it.
        _recreatedListener = EventListenerCustom::create(EVENT_RENDERER_RECREATED, [this](EventCustom*) {
            rebuildBuffers();
        });
        if (_recreatedListener) _eventDispatcher->addEventListenerWithSceneGraphPriority(_recreatedListener, this);
    }
}

void DrawNode::onExit() {
    if (_recreatedListener && _eventDispatcher) _eventDispatcher->removeEventListener(_recreatedListener);
    // Cleared so that the next onEnter registers a fresh listener.
    _recreatedListener = nullptr;
    Node::onExit();
}

void DrawNode::rebuildBuffers() {
    // The old names died with their context; new ones are made at the next draw.
    _vbo = 0;
    _vao = 0;
    // The program state belongs to the old context's program, so it is dropped too and fetched
    // again at the next draw.
    if (_programState) {
        _programState->release();
        _programState = nullptr;
    }
}

void DrawNode::addTriangle(const V2F_C4B_T2F& a, const V2F_C4B_T2F& b, const V2F_C4B_T2F& c) {
    _triangles.push_back(a);
    _triangles.push_back(b);
    _triangles.push_back(c);
}

// Adds a square of two triangles whose texture coordinates run from -1 to 1. The corners have
// length 1.41 and fall outside the disc of length 1. With radius 5 at (10, 10) the square spans
// (5, 5) to (15, 15).
void DrawNode::drawDot(const Vec2& pos, float radius, const Color4F& color) {
    Color4B c = straight(color);
    V2F_C4B_T2F a = vertex(pos + Vec2(-radius, -radius), c, -1, -1);
    V2F_C4B_T2F b = vertex(pos + Vec2(-radius, radius), c, -1, 1);
    V2F_C4B_T2F t = vertex(pos + Vec2(radius, radius), c, 1, 1);
    V2F_C4B_T2F d = vertex(pos + Vec2(radius, -radius), c, 1, -1);
    addTriangle(a, b, t);
    addTriangle(a, t, d);
}

void DrawNode::drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color) {
    Color4B c = straight(color);
    Vec2 dir = (to - from).getNormalized();
    // When both ends coincide there is no direction. Any unit vector will do, since the two caps
    // then meet as a full disc.
    if (dir.isZero()) dir = Vec2(1, 0);
    Vec2 n = dir.getPerp() * radius;  // across the band
    Vec2 t = dir * radius;            // along it, for the caps
    // Caps: texture coordinates (+-1 along, +-1 across) make the corners fall outside length 1,
    // so each cap shows as a half disc. The body has 0 along: full ink across its width.
    V2F_C4B_T2F a0 = vertex(from - n - t, c, -1, -1), a1 = vertex(from + n - t, c, -1, 1);
    V2F_C4B_T2F a2 = vertex(from - n, c, 0, -1), a3 = vertex(from + n, c, 0, 1);
    V2F_C4B_T2F b2 = vertex(to - n, c, 0, -1), b3 = vertex(to + n, c, 0, 1);
    V2F_C4B_T2F b0 = vertex(to - n + t, c, 1, -1), b1 = vertex(to + n + t, c, 1, 1);
    // Two triangles each for the first cap, the body and the second cap. From (0, 0) to (10, 0)
    // with radius 2 they cover x from -2 to 12 and y from -2 to 2.
    addTriangle(a0, a1, a2);
    addTriangle(a1, a3, a2);
    addTriangle(a2, a3, b2);
    addTriangle(a3, b3, b2);
    addTriangle(b2, b3, b0);
    addTriangle(b3, b1, b0);
}

void DrawNode::drawLine(const Vec2& origin, const Vec2& destination, const Color4F& color) {
    Color4B c = straight(color);
    // Texture coordinates of zero length lie inside the disc, so the line gets full colour.
    _lines.push_back(vertex(origin, c, 0, 0));
    _lines.push_back(vertex(destination, c, 0, 0));
}

void DrawNode::drawRect(const Vec2& origin, const Vec2& destination, const Color4F& color) {
    Vec2 p1(destination.x, origin.y), p3(origin.x, destination.y);
    drawLine(origin, p1, color);
    drawLine(p1, destination, color);
    drawLine(destination, p3, color);
    drawLine(p3, origin, color);
}

void DrawNode::drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color) {
    // The corners must go round the rectangle in order, because the fill fans out from the first
    // one. Border width 0 stops drawPolygon after the fill.
    Vec2 pts[4] = {origin, Vec2(destination.x, origin.y), destination, Vec2(origin.x, destination.y)};
    drawPolygon(pts, 4, color, 0, Color4F());
}

void DrawNode::drawPolygon(const Vec2* points, int count, const Color4F& fillColor, float borderWidth,
                           const Color4F& borderColor) {
    if (!points || count < 3) {
        logPrint(LOG_WARN, kTag, "DrawNode: a polygon needs at least 3 points (got %d)", points ? count : 0);
        return;
    }
    Color4B fill = straight(fillColor);
    // A fill with zero alpha adds no triangles, which leaves an outline only.
    if (fill.a > 0) {
        V2F_C4B_T2F v0 = vertex(points[0], fill, 0, 0);
        // The fan from the first point gives count - 2 triangles: five points make (0,1,2),
        // (0,2,3) and (0,3,4). It suits convex outlines, as a concave one can be filled beyond its
        // edge.
        for (int i = 1; i + 1 < count; ++i)
            addTriangle(v0, vertex(points[i], fill, 0, 0), vertex(points[i + 1], fill, 0, 0));
    }
    if (borderWidth <= 0) return;

    // Outward normals need the winding: positive area is counter-clockwise.
    float area = 0;
    // The sum is twice the signed area, but only its sign matters. The square (0,0), (2,0), (2,2),
    // (0,2) gives 0 + 4 + 4 + 0 = 8, so it is counter-clockwise.
    for (int i = 0; i < count; ++i) area += points[i].cross(points[(i + 1) % count]);
    float outward = area >= 0 ? 1.0f : -1.0f;
    std::vector<Vec2> normals(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        Vec2 edge = (points[(i + 1) % count] - points[i]).getNormalized();
        // For a counter-clockwise outline the bottom edge runs along (1, 0) and its normal is (0,
        // -1), pointing out. A clockwise outline needs the sign turned.
        normals[static_cast<size_t>(i)] = Vec2(edge.y, -edge.x) * outward;
    }
    // Mitred offset of each vertex (the sum of the adjacent normals scaled to keep the width).
    std::vector<Vec2> offsets(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // The edges that meet at vertex i are i - 1 and i. Adding count keeps the index from going
        // negative at i = 0.
        Vec2 n0 = normals[static_cast<size_t>((i + count - 1) % count)], n1 = normals[static_cast<size_t>(i)];
        Vec2 m = (n0 + n1).getNormalized();
        float cosHalf = m.dot(n1);
        // At a very sharp corner the mitre would be more than ten times the border width, and
        // where edges double back the normals cancel. The normal of the outgoing edge at plain
        // width is used instead.
        if (m.isZero() || cosHalf < 0.1f) m = n1, cosHalf = 1;
        // Dividing by the cosine keeps the edges at full distance. At a right angle with normals
        // (0, -1) and (1, 0) and width 2, cosHalf is 0.707, the length 2.83 and the offset (2,
        // -2).
        offsets[static_cast<size_t>(i)] = m * (borderWidth / cosHalf);
    }
    Color4B border = straight(borderColor);
    for (int i = 0; i < count; ++i) {
        int j = (i + 1) % count;
        const Vec2& p0 = points[i];
        const Vec2& p1 = points[j];
        Vec2 o0 = offsets[static_cast<size_t>(i)], o1 = offsets[static_cast<size_t>(j)];
        // The border reaches borderWidth to each side of the outline, so the band is twice that
        // wide and its inner half covers the fill.
        V2F_C4B_T2F in0 = vertex(p0 - o0, border, 0, -1), out0 = vertex(p0 + o0, border, 0, 1);
        V2F_C4B_T2F in1 = vertex(p1 - o1, border, 0, -1), out1 = vertex(p1 + o1, border, 0, 1);
        addTriangle(in0, out0, in1);
        addTriangle(out0, out1, in1);
    }
}

void DrawNode::drawPoint(const Vec2& position, float pointSize, const Color4F& color) {
    Color4B c = straight(color);
    // The size is the full side of the square, so half of it goes each way. Being geometry in node
    // space, a point scales with the node.
    float h = pointSize / 2;
    V2F_C4B_T2F a = vertex(position + Vec2(-h, -h), c, 0, 0), b = vertex(position + Vec2(-h, h), c, 0, 0);
    V2F_C4B_T2F t = vertex(position + Vec2(h, h), c, 0, 0), d = vertex(position + Vec2(h, -h), c, 0, 0);
    _points.push_back(a);
    _points.push_back(b);
    _points.push_back(t);
    _points.push_back(a);
    _points.push_back(t);
    _points.push_back(d);
}

void DrawNode::clear() {
    // Clearing a vector keeps its capacity, so refilling with as many shapes needs no new
    // allocation.
    _triangles.clear();
    _points.clear();
    _lines.clear();
}

void DrawNode::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (!renderer || (_triangles.empty() && _points.empty() && _lines.empty())) return;
    _renderer = renderer;
    // Nothing is drawn yet. The command is a member and its function captures this, so the node
    // must live until the queue has run, and the lists are uploaded as they are at that moment.
    _customCommand.init(_globalZOrder, transform, flags);
    _customCommand.func = [this]() { onDraw(_customCommand.getModelView(), _customCommand.getFlags()); };
    // What it draws and where, so that the renderer may keep its pixels between frames.
    Signature sig;
    // Everything that changes the pixels has to go into the signature. A new property left out
    // here could leave an old picture on screen, because the renderer may reuse it while the value
    // stays the same.
    sig.add(transform.m, sizeof transform.m).add(_blendFunc.src).add(_blendFunc.dst).addFloat(_lineWidth);
    sig.add(_displayedColor.r).add(_displayedColor.g).add(_displayedColor.b).add(_displayedOpacity);
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool first = true;
    for (const std::vector<V2F_C4B_T2F>* verts : {&_triangles, &_points, &_lines}) {
        // The size goes in before the data, so the same vertices divided differently among the
        // lists give a different signature.
        sig.add(verts->size()).add(verts->data(), verts->size() * sizeof(V2F_C4B_T2F));
        for (const V2F_C4B_T2F& v : *verts) {
            // The first vertex starts the box. Starting from zero would stretch it to the origin
            // for shapes that lie elsewhere.
            if (first) minX = maxX = v.vertices.x, minY = maxY = v.vertices.y;
            first = false;
            minX = std::min(minX, v.vertices.x), maxX = std::max(maxX, v.vertices.x);
            minY = std::min(minY, v.vertices.y), maxY = std::max(maxY, v.vertices.y);
        }
    }
    // Lines are as wide as the line width in pixels.
    const float margin = 1 + (_lines.empty() ? 0 : _lineWidth);
    _customCommand.declareDrawsWithin(transform, Rect(minX, minY, maxX - minX, maxY - minY), margin, sig.value());
    renderer->addCommand(&_customCommand);
}

void DrawNode::drawArrays(const std::vector<V2F_C4B_T2F>& verts, unsigned mode) {
    if (verts.empty()) return;
    // Premultiplied copy with the displayed colour and opacity.
    float opacity = _displayedOpacity / 255.0f;
    float tr = _displayedColor.r / 255.0f, tg = _displayedColor.g / 255.0f, tb = _displayedColor.b / 255.0f;
    // The result goes to a separate list, so the shapes keep their own colours and a later change
    // of tint or opacity needs no redrawing by the caller.
    _upload.resize(verts.size());
    for (size_t i = 0; i < verts.size(); ++i) {
        const Color4B& s = verts[i].colors;
        float a = s.a / 255.0f * opacity;
        _upload[i] = verts[i];
        // Colour byte 200 with alpha 128, full opacity and a white tint gives 200 / 255 * 0.502 =
        // 0.394, stored as 100, with alpha 128.
        _upload[i].colors = Color4B(toByte(s.r / 255.0f * tr * a), toByte(s.g / 255.0f * tg * a),
                                    toByte(s.b / 255.0f * tb * a), toByte(a));
    }
    GLStateCache* cache = GLStateCache::getInstance();
    cache->bindArrayBuffer(_vbo);
    // The whole store is replaced on each call, so the three lists can share one buffer one after
    // another. Data starts at offset 0 each time, which keeps the pointers held by a vertex array
    // object valid.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_upload.size() * sizeof(V2F_C4B_T2F)), _upload.data(),
                 GL_STREAM_DRAW);
    // Without a vertex array object the pointers are set for every draw.
    if (!_vao) setAttribPointers();
    glDrawArrays(mode, 0, static_cast<GLsizei>(_upload.size()));
}

void DrawNode::onDraw(const Mat4& transform, uint32_t /*flags*/) {
    if (!_programState) {
        ShaderProgram* program = ProgramCache::getInstance()->getProgram(SHADER_POSITION_COLOR_LENGTH_TEXTURE);
        // Without a program nothing is drawn this time, and the next run asks again.
        if (!program) return;
        _programState = ProgramState::getOrCreateWithProgram(program);
        if (!_programState) return;
        // The state is kept across frames, so the node holds its own reference until the
        // destructor or rebuildBuffers releases it.
        _programState->retain();
    }
    GLStateCache* cache = GLStateCache::getInstance();
    _programState->apply(transform);
    cache->blendFunc(_blendFunc.src, _blendFunc.dst);
    // Made here rather than in the constructor because a buffer name needs a current context.
    if (!_vbo) glGenBuffers(1, &_vbo);
    if (!_vao && cache->hasVAO() && genVertexArrays()) {
        // The object keeps the attribute set-up of our buffer, made once.
        genVertexArrays()(1, &_vao);
        // The object must be bound before the calls below, since it records the enabled attributes
        // and pointers set while it is bound.
        cache->bindVAO(_vao);
        cache->bindArrayBuffer(_vbo);
        glEnableVertexAttribArray(ShaderProgram::VERTEX_ATTRIB_POSITION);
        glEnableVertexAttribArray(ShaderProgram::VERTEX_ATTRIB_COLOR);
        glEnableVertexAttribArray(ShaderProgram::VERTEX_ATTRIB_TEX_COORD);
        setAttribPointers();
    }
    if (_vao) {
        cache->bindVAO(_vao);
    } else {
        // With object 0 bound, the attribute changes below cannot alter a vertex array object left
        // bound by other drawing.
        if (cache->hasVAO()) cache->bindVAO(0);
        cache->enableVertexAttribs((1u << ShaderProgram::VERTEX_ATTRIB_POSITION) |
                                   (1u << ShaderProgram::VERTEX_ATTRIB_COLOR) |
                                   (1u << ShaderProgram::VERTEX_ATTRIB_TEX_COORD));
    }
    size_t draws = 0, vertices = 0;
    // Shapes come out by kind and not in the order they were added: triangles first, then points
    // over them, then lines on top.
    if (!_triangles.empty()) {
        drawArrays(_triangles, GL_TRIANGLES);
        ++draws;
        vertices += _triangles.size();
    }
    if (!_points.empty()) {
        drawArrays(_points, GL_TRIANGLES);
        ++draws;
        vertices += _points.size();
    }
    if (!_lines.empty()) {
        GLfloat range[2] = {1, 1};
        glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, range);
        // The width is held to what the driver offers: with a range of 1 to 8, a width of 10
        // becomes 8 and 0.5 becomes 1.
        glLineWidth(std::min(range[1], std::max(range[0], _lineWidth)));
        drawArrays(_lines, GL_LINES);
        // Line width is state of the whole context, so it returns to GL's default for whoever
        // draws next.
        glLineWidth(1);
        ++draws;
        vertices += _lines.size();
    }
    // Back to the resting bindings (the renderer also invalidates its cache after us).
    if (_vao) cache->bindVAO(0);
    cache->bindArrayBuffer(0);
    // The totals reflect what was really issued, at most three draws for a node, with empty lists
    // left out.
    if (_renderer) {
        _renderer->addDrawnBatches(draws);
        _renderer->addDrawnVertices(vertices);
    }
}

}  // namespace engine
