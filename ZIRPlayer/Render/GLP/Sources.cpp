/*
 * Holds the GLSL of the renderer's programs and serialises shader texts into the binary file form.
 * writeAllGLP passes the sourceFiles list to writeGLPFiles, which makes each folder, builds the
 * bytes with writeGLP and writes them out. writeGLP appends to one buffer through u32, blob and
 * table, so the order of those calls is the file format. Three vertex texts are strings joined at
 * start-up and sourceFiles keeps pointers into them, so it must not run before this file's globals
 * are initialised.
 */
#include "ZIRPlayer/Render/GLP/Sources.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "ZIRPlayer/Render/GLConventions.h"

namespace ZIR {
namespace GLP {

namespace {

// The precision lines have to precede any float declaration in a fragment text. ZIR_MATRICES sizes
// u_matrix: 20 matrices of four vectors take 80 of the 128 vertex uniform vectors that OpenGL ES
// 2.0 guarantees, which bounds how far it can grow.
const char* const kDefinitions = R"(#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
#define ZIR_MATRICES 20
#define ZIR_DEPTH_STEPS 65535.0
)";

// a_position = (x, y, depth, matrix index) as shorts; the depth is a 16-bit value carried signed.
const char* const kTransform = R"(
attribute vec4 a_position;
uniform mat4 u_matrix[ZIR_MATRICES];
uniform mat4 u_projection;
vec4 zirPosition() {
    float d = a_position.z;
    if (d < 0.0) d += 65536.0;
    int m = int(a_position.w + 0.5);
    vec4 p = u_projection * (u_matrix[m] * vec4(a_position.xy, 0.0, 1.0));
    return vec4(p.xy / p.w, 2.0 * d / ZIR_DEPTH_STEPS - 1.0, 1.0);
}
)";

// Depth 40000 arrives in zirPosition as the short -25536; adding 65536 restores it, and 2 * 40000
// / 65535 - 1 gives about 0.22. x and y are divided by p.w there and w is output as 1, so the
// projection does not affect the depth.
const std::string kMainVertex = std::string(kTransform) + R"(
attribute vec4 a_color;
varying vec4 v_color;
void main() {
    gl_Position = zirPosition();
    v_color = a_color;
}
)";

const char* const kMainFragment = R"(
varying vec4 v_color;
void main() {
    gl_FragColor = v_color;
}
)";

// Texture coordinates come from the untransformed x and y, so the picture moves with the shape's
// matrix. With u_textureMatrix = {0.01, 0, 0, 0.01, 0.5, 0.5} the point (10, 20) maps to (0.6,
// 0.7).
const std::string kTextureVertex = std::string(kTransform) + R"(
attribute vec4 a_color;
uniform float u_textureMatrix[6];
varying vec4 v_color;
varying vec2 v_texCoord;
void main() {
    gl_Position = zirPosition();
    v_color = a_color;
    float x = a_position.x;
    float y = a_position.y;
    v_texCoord = vec2(u_textureMatrix[0] * x + u_textureMatrix[2] * y + u_textureMatrix[4],
                      u_textureMatrix[1] * x + u_textureMatrix[3] * y + u_textureMatrix[5]);
}
)";

const char* const kTextureFragment = R"(
uniform sampler2D u_texture;
varying vec4 v_color;
varying vec2 v_texCoord;
void main() {
    gl_FragColor = texture2D(u_texture, v_texCoord) * v_color;
}
)";

// Uses the same zirPosition as the colour programs, so a shape drawn here lands where they draw
// it.
const std::string kStencilVertex = std::string(kTransform) + R"(
void main() {
    gl_Position = zirPosition();
}
)";

const char* const kWhiteFragment = R"(
void main() {
    gl_FragColor = vec4(1.0);
}
)";

// Positions are already clip coordinates. Components the vertex array leaves out default to z = 0
// and w = 1.
const char* const kFillVertex = R"(
attribute vec4 a_position;
void main() {
    gl_Position = a_position;
}
)";

// The node's display: the engine's sprite attributes; the target is drawn at twice the shown
// size, so four taps half a shown pixel apart (u_blurSize) average it down.
const char* const kDisplayVertex = R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
uniform mat4 u_pMatrix;
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main() {
    gl_Position = u_pMatrix * a_position;
    v_fragmentColor = a_color;
    v_texCoord = a_texCoord;
}
)";

const char* const kDisplayFragment = R"(
uniform sampler2D CC_Texture0;
uniform vec2 u_blurSize;
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main() {
    vec2 h = u_blurSize * 0.5;
    vec4 c = texture2D(CC_Texture0, v_texCoord + vec2(-h.x, -h.y)) + texture2D(CC_Texture0, v_texCoord + vec2(h.x, -h.y)) +
             texture2D(CC_Texture0, v_texCoord + vec2(-h.x, h.y)) + texture2D(CC_Texture0, v_texCoord + vec2(h.x, h.y));
    gl_FragColor = v_fragmentColor * (c * 0.25);
}
)";

const char* const kCopyVertex = R"(
attribute vec4 a_position;
varying vec2 v_texCoord;
void main() {
    gl_Position = a_position;
    v_texCoord = (a_position.xy + 1.0) * 0.5;
}
)";

// With u_blurSize at zero the four taps meet at one point and this becomes a plain copy.
const char* const kCopyFragment = R"(
uniform sampler2D CC_Texture0;
uniform vec2 u_blurSize;
varying vec2 v_texCoord;
void main() {
    vec2 h = u_blurSize * 0.5;
    vec4 c = texture2D(CC_Texture0, v_texCoord + vec2(-h.x, -h.y)) + texture2D(CC_Texture0, v_texCoord + vec2(h.x, -h.y)) +
             texture2D(CC_Texture0, v_texCoord + vec2(-h.x, h.y)) + texture2D(CC_Texture0, v_texCoord + vec2(h.x, h.y));
    gl_FragColor = c * 0.25;
}
)";

// Low byte first whatever the machine's byte order: 0x01020304 is stored as 04 03 02 01.
void u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// The length goes in unscrambled even when the text is not plain; the substitution is byte for
// byte, so it fits both forms. An empty text is just four zero bytes.
void blob(std::vector<uint8_t>& out, const std::string& text, bool plain) {
    u32(out, uint32_t(text.size()));
    for (char c : text) out.push_back(plain ? uint8_t(c) : glpScramble(uint8_t(c)));
}

// Names are stored as they are, whatever the plain option says. An entry with a 10-byte name takes
// 4 + 10 + 1 + 12 = 27 bytes.
void table(std::vector<uint8_t>& out, const std::vector<TableEntry>& entries) {
    u32(out, uint32_t(entries.size()));
    for (const TableEntry& e : entries) {
        u32(out, uint32_t(e.name.size()));
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.push_back(e.kind);
        u32(out, e.wordA);
        u32(out, e.wordB);
        u32(out, e.location);
    }
}

// Calls mkdir for each prefix: "a/b" makes a, then a/b. Starting at 1 skips the empty prefix
// before a leading slash. An existing entry counts as success, and on failure errno is left for
// the caller's message.
bool makeDirs(const std::string& path) {
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            std::string part = path.substr(0, i);
            if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
    }
    return true;
}

}  // namespace

const std::vector<SourceFile>& sourceFiles() {
    static const std::vector<SourceFile> files = {
        {"vqGLP/ZIRTextureGLMAA.glp", kTextureVertex.c_str(), kTextureFragment, kDefinitions},
        {"vqGLP/ZIRMainGLMAA.glp", kMainVertex.c_str(), kMainFragment, kDefinitions},
        {"vqGLP/ZIRStencilGLMAA.glp", kStencilVertex.c_str(), kWhiteFragment, kDefinitions},
        {"vqGLP/ZIRFillGLMAA.glp", kFillVertex, kWhiteFragment, kDefinitions},
        {"vqGLP/GLMAA.glp", kDisplayVertex, kDisplayFragment, kDefinitions},
        {"vqGLP/GLMAACopy.glp", kCopyVertex, kCopyFragment, kDefinitions},
    };
    return files;
}

const SourceFile* findSourceFile(const std::string& path) {
    for (const SourceFile& f : sourceFiles()) {
        if (path == f.path) return &f;
    }
    return nullptr;
}

// With default options and three empty texts the result is 21 bytes: 7 up to the plain flag, 1 +
// 12 for the texts and 1 for the closing zero.
std::vector<uint8_t> writeGLP(const std::string& vertex, const std::string& fragment, const std::string& definitions,
                              const WriteOptions& o) {
    std::vector<uint8_t> out;
    out.push_back(0);
    u32(out, 1);  // header word: format version
    out.push_back(o.state);
    out.push_back(o.plain ? 1 : 0);
    if (o.tables) {
        out.push_back(30);
        out.push_back(31);
        table(out, o.attributes);
        out.push_back(32);
        table(out, o.uniforms);
    }
    out.push_back(10);
    blob(out, vertex, o.plain);
    blob(out, fragment, o.plain);
    blob(out, definitions, o.plain);
    if (o.second) {
        out.push_back(20);
        blob(out, o.secondSource, o.plain);
    } else {
        out.push_back(0);
    }
    return out;
}

// Files written before a failure stay on disk.
bool writeGLPFiles(const std::string& assetRoot, const std::vector<SourceFile>& files, std::string* error) {
    std::string root = assetRoot;
    // An empty root stays empty; adding a slash would turn the relative paths into absolute ones.
    if (!root.empty() && root.back() != '/') root += '/';
    for (const SourceFile& f : files) {
        const std::string path = root + f.path;
        const std::string dir = path.substr(0, path.rfind('/'));
        if (!makeDirs(dir)) {
            if (error) *error = "cannot make folder " + dir + ": " + std::strerror(errno);
            return false;
        }
        // An empty second-platform source keeps the reader quiet about its absence.
        WriteOptions o;
        o.second = true;
        const std::vector<uint8_t> bytes = writeGLP(f.vertex, f.fragment, f.definitions, o);
        std::FILE* out = std::fopen(path.c_str(), "wb");
        bool ok = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        // Buffered bytes may leave the process only in fclose, so a full disk can show up here
        // after fwrite has succeeded.
        if (out && std::fclose(out) != 0) ok = false;
        if (!ok) {
            if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

bool writeAllGLP(const std::string& assetRoot, std::string* error) { return writeGLPFiles(assetRoot, sourceFiles(), error); }

}  // namespace GLP
}  // namespace ZIR
