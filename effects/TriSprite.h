#pragma once
// Vector shapes from ".tri" files: a triangle list with a two-colour gradient, up to two textures
// and a soft band along the outline, drawn by TriSprite; point-in-shape and segment-crossing
// queries; the geometry helpers they use. Main (GL) thread only.
//
// Coordinates: the file's y grows downwards, so a file point (x, y) is drawn at node point
// (x, -y). The queries take and give points in the node's parent space: a file point (x, y) is
// there at the node's position + (x * scale, -y * scale).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <GLES2/gl2.h>

#include "core/CustomRenderCommand.h"
#include "engine/Node.h"

namespace engine {
class ProgramState;
class ShaderProgram;
class Texture2D;
}  // namespace engine

class TriSprite;

namespace MathOperations {

struct XY {
    float x = 0, y = 0;
};

// An outline edge crossed by a segment: the crossing point (parent space), the indices of the
// edge's points and the shape.
struct Collision {
    float x = 0, y = 0;
    int index1 = 0, index2 = 0;
    TriSprite* sprite = nullptr;
};

// Raw inverse square root estimate (no refinement).
float t_fast_invSqrt(float x);
// `v` times the raw estimate of 1 / |v| (only approximately of unit length).
XY t_normalizeVector(XY v);
// Inverse square root with one Newton step.
float invertSqrt(float x);
// True when `p` lies in the box spanned by `a` and `b`, widened by `tolerance` on every side.
bool isInRect(XY p, XY a, XY b, float tolerance);
// The crossing of segments p1-p2 and p3-p4 (each box widened by 1); both coordinates are
// NO_INTERSECTION when the lines are parallel or the crossing is outside either segment.
XY getLineIntersection(XY p1, XY p2, XY p3, XY p4);
constexpr float NO_INTERSECTION = 1.1754944e-38f;

struct Vector {
    // Scales `v` to unit length (one Newton step of accuracy); a zero vector stays zero.
    static void normalize(XY& v);
    // The same, returning the length before.
    static float normalizeAndGetLen(XY& v);
    static XY multiply(XY v, float factor);
};

}  // namespace MathOperations

// Orientation of the triple (p, q, r): 0 collinear (|cross| < 1 counts), 1 clockwise, 2 counter.
int orientation(MathOperations::XY p, MathOperations::XY q, MathOperations::XY r);
// True when q lies within the box of p and r.
bool onSegment(MathOperations::XY p, MathOperations::XY q, MathOperations::XY r);
// True when segments p1-q1 and p2-q2 meet.
bool doIntersect(MathOperations::XY p1, MathOperations::XY q1, MathOperations::XY p2, MathOperations::XY q2);
// Crossing-number test; a point on an edge counts as inside; fewer than 3 points: false.
bool isInsidePolygon(const MathOperations::XY* points, int count, MathOperations::XY point);

// The decoded contents of a ".tri" file, the outline band already appended.
struct TriData {
    struct Texture {
        int32_t width = 0, height = 0, channels = 0;  // channels 4 (RGBA) or 3 (RGB)
        std::vector<uint8_t> pixels;                  // top row first; empty: no texture
    };
    std::vector<MathOperations::XY> outline;  // n >= 1 points, file space
    std::vector<float> positions;             // 2 floats per vertex
    std::vector<float> styles;                // 4 floats per vertex: u, v, gradient, edge factor
    int vertexCount = 0;                      // m + 6 * (n - 1)
    float angle = 0, offset = 0, length = 0, left = 0, top = 0, width = 0, height = 0;
    float color1[4] = {0, 0, 0, 0}, color2[4] = {0, 0, 0, 0};
    Texture texture1, texture2;
    MathOperations::XY boxMin, boxMax;  // bounding box of the outline, file space
};

// Largest texture side a ".tri" file may give.
constexpr int32_t TRI_MAX_TEXTURE_SIDE = 8192;

// Decodes a ".tri" file at `scale` (> 0; the band is 2 units wide after scaling). Every count is
// checked against the bytes left and against the others (styles against positions, texture bytes
// against width x height x channels); false with `error` set for a damaged file.
bool parseTriData(const uint8_t* data, size_t size, float scale, TriData& out, std::string* error);

// True when `point` lies inside the shape `data` drawn at `scale` with its node at `position`
// (points in the node's parent space).
bool isInsideShape(const TriData& data, float scale, MathOperations::XY position, MathOperations::XY point);
// Appends a crossing (parent space) for every outline edge, the closing one included, that segment
// a-b crosses, for the shape `data` at `scale` with its node at `position`.
void collectCollisions(const TriData& data, float scale, MathOperations::XY position, MathOperations::XY a,
                       MathOperations::XY b, TriSprite* sprite, std::vector<MathOperations::Collision>& collisions);

class TriSprite : public vq::CustomDrawInterface, public engine::Node {
  public:
    // The node for the ".tri" file `path` (through the search paths) drawn at `scale`;
    // autoreleased, or null when the file is missing or damaged (logged) or the programs cannot be
    // made.
    static TriSprite* create(const std::string& path, float scale);

    TriSprite();
    ~TriSprite() override;

    // Sets the node's scale, makes the shared programs on first use, parses the file, makes the
    // vertex buffer. False on failure (logged).
    bool init(const std::string& path, float scale);
    using engine::Node::init;

    void draw(engine::Renderer* renderer, const engine::Mat4& transform, uint32_t flags) override;
    void customDraw(const engine::Mat4& transform) override;
    // Also refreshes the uniforms: opacity scales both programs' colours.
    void setOpacity(uint8_t opacity) override;

    // True when `point` (parent space) lies inside the outline.
    bool isInside(MathOperations::XY point) const;
    // Appends a crossing for every outline edge (the closing one included) that segment a-b
    // (parent space) crosses.
    void updateCollisionPoints(std::vector<MathOperations::Collision>& collisions, MathOperations::XY a,
                               MathOperations::XY b);
    // Outline point i modulo n in parent space.
    MathOperations::XY getPointWithIndexGlobal(int i) const;

    int getVertexCount() const { return m_data.vertexCount; }
    int getOutlineCount() const { return int(m_data.outline.size()); }
    const TriData& getData() const { return m_data; }
    bool usesFullProgram() const { return m_full; }
    engine::ProgramState* getProgramState() const { return m_programState; }
    engine::Texture2D* getTexture1() const { return m_texture1; }
    engine::Texture2D* getTexture2() const { return m_texture2; }

    // The programs shared by all shapes (made on the first `init`; null until then or on failure).
    static engine::ShaderProgram* m_customProgram;
    static engine::ShaderProgram* m_customProgram_simplyfied;
    // Releases the shared programs (before the GL context goes, and in tests); the next `init`
    // makes them again.
    static void releasePrograms();

  private:
    bool parseFile(const std::string& path);
    void updateShader();
    static bool makePrograms();

    TriData m_data;
    float m_scale = 1;
    bool m_full = false;
    GLuint m_buffer = 0;
    uint32_t m_bufferGeneration = 0;
    engine::ProgramState* m_programState = nullptr;
    engine::Texture2D* m_texture1 = nullptr;
    engine::Texture2D* m_texture2 = nullptr;
};
