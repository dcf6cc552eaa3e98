/*
 * Supplies the GLSL texts of the vector shape, mask and light programs and packs them into asset
 * files. Each effectSourceFiles entry pairs a vertex with a fragment text, whose shared varyings
 * must agree in name and type or the program will not link. writeEffectGLP hands the list to the
 * common writer. Where a shader has u_useTex, numbers choose between texture and flat colour: the
 * pair (1, 0) samples the texture, (0, 1) puts 1.0 in its place.
 */
#include "ZIRPlayer/Render/GLP/EffectSources.h"

namespace ZIR {
namespace GLP {

namespace {

// A GLSL ES fragment shader has no default float precision, so this text has to stand before the
// first float declaration of the fragment text it is joined to.
const char* const kEffectDefinitions = R"(#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
)";

// Vector shapes: file y grows downwards, so it is negated; a_style = (u, v, gradient, edge).
const char* const kTriVertex = R"(
attribute vec4 a_position;
attribute vec4 a_style;
uniform mat4 u_mvpMatrix;
varying vec4 v_style;
void main() {
    gl_Position = u_mvpMatrix * vec4(a_position.x, -a_position.y, 0.0, 1.0);
    v_style = a_style;
}
)";

// Straight colours (alpha already times the opacity), straight texels; premultiplied out.
const char* const kTriFullFragment = R"(
uniform vec4 u_gradiColor1;
uniform vec4 u_gradiColor2;
uniform sampler2D u_texture1;
uniform sampler2D u_texture2;
uniform vec4 u_useTex;
varying vec4 v_style;
void main() {
    vec2 uv = v_style.xy;
    vec4 c1 = u_gradiColor1 * (texture2D(u_texture1, uv) * u_useTex.x + vec4(u_useTex.y));
    vec4 c2 = u_gradiColor2 * (texture2D(u_texture2, uv) * u_useTex.z + vec4(u_useTex.w));
    vec4 c = mix(c1, c2, clamp(v_style.z, 0.0, 1.0));
    float edge = 1.0 - clamp(v_style.w, 0.0, 1.0);
    gl_FragColor = vec4(c.rgb * c.a, c.a) * edge;
}
)";

// u_gradiColor premultiplied (times the opacity); straight texels premultiplied here.
const char* const kTriSimplyFragment = R"(
uniform vec4 u_gradiColor;
uniform sampler2D u_texture;
uniform vec2 u_useTex;
varying vec4 v_style;
void main() {
    vec4 t = texture2D(u_texture, v_style.xy);
    vec4 c = u_gradiColor * (vec4(t.rgb * t.a, t.a) * u_useTex.x + vec4(u_useTex.y));
    gl_FragColor = c * (1.0 - clamp(v_style.w, 0.0, 1.0));
}
)";

// Masking node: the content target (premultiplied) times the mask target's alpha.
const char* const kMaskVertex = R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
uniform mat4 u_pMatrix;
varying vec4 v_color;
varying vec2 v_texCoord;
void main() {
    gl_Position = u_pMatrix * a_position;
    v_color = a_color;
    v_texCoord = a_texCoord;
}
)";

// With mask alpha 0.5 all four channels of the premultiplied colour halve together, which keeps it
// premultiplied.
const char* const kMaskFragment = R"(
uniform sampler2D CC_Texture0;
uniform sampler2D u_maskTexture;
varying vec4 v_color;
varying vec2 v_texCoord;
void main() {
    vec4 c = texture2D(CC_Texture0, v_texCoord);
    float m = texture2D(u_maskTexture, v_texCoord).a;
    gl_FragColor = c * v_color * m;
}
)";

// Lights: a quad corner p in [-1, 1]^2, placed by u_matrix (row vector times matrix).
const char* const kRadialVertex = R"(
attribute vec2 a_position;
uniform mat4 u_matrix;
varying vec2 v_p;
void main() {
    v_p = a_position;
    gl_Position = vec4(a_position, 0.0, 1.0) * u_matrix;
}
)";

// Brightness falls linearly: 0.75 at distance 0.25, zero at distance 1. The quad's corners lie at
// about 1.41, where max keeps the factor from going negative.
const char* const kRadialFragment = R"(
uniform vec4 u_color;
varying vec2 v_p;
void main() {
    gl_FragColor = u_color * max(1.0 - length(v_p), 0.0);
}
)";

// Narrows the square towards positive x: corner (1, 1) becomes (0.25, 0.4), while (-1, 1) becomes
// (-1, 0.8).
const char* const kSpotVertex = R"(
attribute vec2 a_position;
uniform mat4 u_matrix;
varying vec2 v_q;
void main() {
    vec2 p = a_position;
    float c = max(0.0, sign(p.x));
    vec4 q = vec4(min(0.25, p.x), 0.8 * p.y - 0.4 * sign(p.y) * c, 0.0, 1.0);
    v_q = q.xy;
    gl_Position = q * u_matrix;
}
)";

// Lights the inside of a parabola with its focus at the origin and its directrix at x = 0.25. At
// (-0.5, 0) len is 0.5 and d is 0.75, so the edge term clamps to 1 and half the colour remains;
// outside, the edge term reaches zero once len exceeds d by 1/30.
const char* const kSpotFragment = R"(
uniform vec4 u_color;
varying vec2 v_q;
void main() {
    float len = length(v_q);
    float d = abs(0.25 - v_q.x);
    gl_FragColor = u_color * clamp(1.0 - (len - d) * 30.0, 0.0, 1.0) * max(1.0 - len, 0.0);
}
)";

}  // namespace

// Built on the first call and kept for the life of the process, so references to it stay valid.
const std::vector<SourceFile>& effectSourceFiles() {
    static const std::vector<SourceFile> files = {
        {"vqGLP/TriFull.glp", kTriVertex, kTriFullFragment, kEffectDefinitions},
        {"vqGLP/TriSimply.glp", kTriVertex, kTriSimplyFragment, kEffectDefinitions},
        {"vqGLP/MaskingNode.glp", kMaskVertex, kMaskFragment, kEffectDefinitions},
        {"vqGLP/LightsRadial.glp", kRadialVertex, kRadialFragment, kEffectDefinitions},
        {"vqGLP/LightsSpot.glp", kSpotVertex, kSpotFragment, kEffectDefinitions},
    };
    return files;
}

bool writeEffectGLP(const std::string& assetRoot, std::string* error) {
    return writeGLPFiles(assetRoot, effectSourceFiles(), error);
}

}  // namespace GLP
}  // namespace ZIR
