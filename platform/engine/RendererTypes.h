#pragma once
// Vertex layouts shared by the renderer and the nodes that submit geometry.

#include <cstdint>

#include "engine/Color.h"
#include "engine/Geometry.h"

namespace engine {

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
};

struct Tex2F {
    float u = 0, v = 0;
    constexpr Tex2F() = default;
    constexpr Tex2F(float u_, float v_) : u(u_), v(v_) {}
};

// Position, colour bytes, texture coordinate: 24 bytes, the layout of quads and triangles.
struct V3F_C4B_T2F {
    Vec3 vertices;
    Color4B colors;
    Tex2F texCoords;
};
static_assert(sizeof(V3F_C4B_T2F) == 24, "vertex layout");

// The four corners of a quad, drawn as the triangles (tl, bl, tr) and (br, tr, bl).
struct V3F_C4B_T2F_Quad {
    V3F_C4B_T2F tl;
    V3F_C4B_T2F bl;
    V3F_C4B_T2F tr;
    V3F_C4B_T2F br;
};

// 2D position, colour bytes, texture coordinate (draw nodes).
struct V2F_C4B_T2F {
    Vec2 vertices;
    Color4B colors;
    Tex2F texCoords;
};
struct V2F_C4B_T2F_Triangle {
    V2F_C4B_T2F a, b, c;
};

// 2D position, float colour, texture coordinate.
struct V2F_C4F_T2F {
    Vec2 vertices;
    Color4F colors;
    Tex2F texCoords;
};

}  // namespace engine
