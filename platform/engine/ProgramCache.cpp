/*
 * Keeps one shared, reference-counted shader program per string key and supplies the GLSL source
 * pairs for the engine's own keys. A lookup goes to the map first; on a miss the source table is
 * searched, the pair is compiled and linked, and the result is stored only when both steps
 * succeed. Programs added from outside share the same map, so they are found, rebuilt and released
 * exactly like the built-in ones. Rebuilding resets the existing objects in place, so pointers
 * handed out earlier keep their identity. Building, rebuilding and tearing down all work on GL
 * objects of the current context.
 */
#include "engine/ProgramCache.h"

#include "engine/Log.h"
#include "engine/ProgramState.h"

namespace engine {

// A const at namespace scope has internal linkage by default; the extern declarations in the
// included header are what make these keys and the sources below visible to other files.
const char* const SHADER_POSITION_TEXTURE_COLOR = "pos_tex_color";
const char* const SHADER_POSITION_TEXTURE_COLOR_NO_MVP = "pos_tex_color_nomvp";
const char* const SHADER_POSITION_TEXTURE = "pos_tex";
const char* const SHADER_POSITION_COLOR = "pos_color";
const char* const SHADER_POSITION_COLOR_LENGTH_TEXTURE = "pos_color_len_tex";
const char* const SHADER_POSITION_U_COLOR = "pos_ucolor";
const char* const SHADER_LABEL_A8 = "label_a8";
const char* const SHADER_LABEL_OUTLINE = "label_outline";

namespace shaders {

// The only matrix applied is u_pMatrix, so any transform not contained in it must already be in
// the vertex positions.
const char* const posTexColorVert = R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
uniform mat4 u_pMatrix;
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
void main() {
    gl_Position = u_pMatrix * a_position;
    v_fragmentColor = a_color;
    v_texCoord = a_texCoord;
}
)";

// Paired with two vertex shaders, so both must write these varyings under the same names and
// types. Vertex colour scales the texel per channel: colour 0.5 with texel 0.8 gives 0.4.
const char* const posTexColorFrag = R"(
precision mediump float;
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
uniform sampler2D CC_Texture0;
void main() {
    gl_FragColor = v_fragmentColor * texture2D(CC_Texture0, v_texCoord);
}
)";

// Uses no matrix uniform: the position goes straight to the rasteriser, so after division by w
// only x and y from -1 to 1 are visible.
const char* const posTexColorNoMvpVert = R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
void main() {
    gl_Position = a_position;
    v_fragmentColor = a_color;
    v_texCoord = a_texCoord;
}
)";

// Has no colour attribute, so a per-vertex tint has no effect with this program.
const char* const posTexVert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
uniform mat4 u_mvpMatrix;
varying mediump vec2 v_texCoord;
void main() {
    gl_Position = u_mvpMatrix * a_position;
    v_texCoord = a_texCoord;
}
)";

const char* const posTexFrag = R"(
precision mediump float;
varying mediump vec2 v_texCoord;
uniform sampler2D CC_Texture0;
void main() {
    gl_FragColor = texture2D(CC_Texture0, v_texCoord);
}
)";

const char* const posColorVert = R"(
attribute vec4 a_position;
attribute vec4 a_color;
uniform mat4 u_pMatrix;
varying lowp vec4 v_fragmentColor;
void main() {
    gl_Position = u_pMatrix * a_position;
    v_fragmentColor = a_color;
}
)";

const char* const posColorFrag = R"(
precision mediump float;
varying lowp vec4 v_fragmentColor;
void main() {
    gl_FragColor = v_fragmentColor;
}
)";

// The edge coordinate is passed on as a vector and its length taken per fragment, because length
// does not interpolate linearly. Between (-1, 0) and (1, 0) the midpoint becomes (0, 0) with
// length 0, whereas interpolated lengths would stay 1 all the way across.
const char* const posColorLenTexVert = R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
uniform mat4 u_mvpMatrix;
varying lowp vec4 v_color;
varying mediump vec2 v_texCoord;
void main() {
    gl_Position = u_mvpMatrix * a_position;
    v_color = a_color;
    v_texCoord = a_texCoord;
}
)";

// The edge coordinate is 0 on a segment's centre line and of length 1 at its edge; the last pixel
// towards the edge is smoothed.
const char* const posColorLenTexFrag = R"(
#ifdef GL_OES_standard_derivatives
#extension GL_OES_standard_derivatives : enable
#endif
precision mediump float;
varying lowp vec4 v_color;
varying mediump vec2 v_texCoord;
void main() {
    float d = 1.0 - length(v_texCoord);
#ifdef GL_OES_standard_derivatives
    float w = length(fwidth(v_texCoord));
    float a = w > 0.0 ? smoothstep(0.0, w, d) : step(0.0, d);
#else
    float a = step(0.0, d);
#endif
    gl_FragColor = v_color * a;
}
)";

const char* const posUColorVert = R"(
attribute vec4 a_position;
uniform mat4 u_mvpMatrix;
void main() {
    gl_Position = u_mvpMatrix * a_position;
}
)";

// The colour is one value for the whole draw. GL sets uniforms to zero at link, so until u_color
// is set the output is transparent black.
const char* const posUColorFrag = R"(
precision mediump float;
uniform vec4 u_color;
void main() {
    gl_FragColor = u_color;
}
)";

// Copies the pointer, not the text, so it has to be defined after posTexColorVert in this file.
const char* const labelA8Vert = posTexColorVert;

// Coverage in the texture's alpha; straight (not premultiplied) output.
const char* const labelA8Frag = R"(
precision mediump float;
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
uniform sampler2D CC_Texture0;
void main() {
    gl_FragColor = vec4(v_fragmentColor.rgb, v_fragmentColor.a * texture2D(CC_Texture0, v_texCoord).a);
}
)";

// Two-channel atlas: alpha = fill coverage, luminance (r) = outline coverage. The fill lies over the
// outline in u_effectColor; straight output.
const char* const labelOutlineFrag = R"(
precision mediump float;
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
uniform sampler2D CC_Texture0;
uniform vec4 u_effectColor;
void main() {
    vec4 s = texture2D(CC_Texture0, v_texCoord);
    float fill = s.a * v_fragmentColor.a;
    float outline = s.r * u_effectColor.a * v_fragmentColor.a;
    float a = fill + outline * (1.0 - fill);
    vec3 rgb = a > 0.0 ? (v_fragmentColor.rgb * fill + u_effectColor.rgb * outline * (1.0 - fill)) / a : vec3(0.0);
    gl_FragColor = vec4(rgb, a);
}
)";

}  // namespace shaders

namespace {

struct BuiltIn {
    const char* key;
    const char* vert;
    const char* frag;
};

// Each row ties a key to a source pair, and rows may share a shader, as the two label programs
// share their vertex stage. A new row is picked up by lookup and by preloading without further
// changes.
const BuiltIn kBuiltIns[] = {
    {SHADER_POSITION_TEXTURE_COLOR, shaders::posTexColorVert, shaders::posTexColorFrag},
    {SHADER_POSITION_TEXTURE_COLOR_NO_MVP, shaders::posTexColorNoMvpVert, shaders::posTexColorFrag},
    {SHADER_POSITION_TEXTURE, shaders::posTexVert, shaders::posTexFrag},
    {SHADER_POSITION_COLOR, shaders::posColorVert, shaders::posColorFrag},
    {SHADER_POSITION_COLOR_LENGTH_TEXTURE, shaders::posColorLenTexVert, shaders::posColorLenTexFrag},
    {SHADER_POSITION_U_COLOR, shaders::posUColorVert, shaders::posUColorFrag},
    {SHADER_LABEL_A8, shaders::labelA8Vert, shaders::labelA8Frag},
    {SHADER_LABEL_OUTLINE, shaders::labelA8Vert, shaders::labelOutlineFrag},
};

ProgramCache* g_cache = nullptr;

}  // namespace

// Creates the cache on first use, without locking. A call after destroyInstance starts a new,
// empty cache, so pointers to the old one must not be kept.
ProgramCache* ProgramCache::getInstance() {
    if (!g_cache) g_cache = new ProgramCache();
    return g_cache;
}

void ProgramCache::destroyInstance() {
    delete g_cache;
    g_cache = nullptr;
}

ProgramCache::~ProgramCache() {
    // The shared default states each retain their program. They are dropped first, so that the
    // releases below can bring programs nobody else holds down to zero here.
    ProgramState::purgeDefaults();
    for (auto& e : _programs) e.second->release();
}

bool ProgramCache::getBuiltInSources(const std::string& key, std::string* vertex, std::string* fragment) {
    for (const BuiltIn& b : kBuiltIns) {
        // Compares characters, not pointers, so a key typed out by the caller matches too.
        if (key == b.key) {
            if (vertex) *vertex = b.vert;
            if (fragment) *fragment = b.frag;
            return true;
        }
    }
    return false;
}

// The map is consulted before the built-in table, so a program added under a built-in key is
// returned instead of the built-in one. The returned pointer is borrowed: the cache keeps its own
// reference.
ShaderProgram* ProgramCache::getProgram(const std::string& key) {
    auto it = _programs.find(key);
    if (it != _programs.end()) return it->second;
    std::string v, f;
    if (!getBuiltInSources(key, &v, &f)) {
        logPrint(LOG_ERROR, "engine", "ProgramCache: no program for key \"%s\"", key.c_str());
        return nullptr;
    }
    auto* p = new ShaderProgram();
    if (!p->initWithSources(v, f) || !p->link()) {
        logPrint(LOG_ERROR, "engine", "ProgramCache: built-in program \"%s\" failed", key.c_str());
        // Nothing was stored, so the next request for this key compiles and logs again.
        delete p;
        return nullptr;
    }
    p->updateUniforms();
    _programs[key] = p;
    return p;
}

// The sources count only when the key is not cached yet: a second call with the same key and
// different text returns the first program. The key space is shared with the built-in programs, so
// a custom program needs a key of its own.
ShaderProgram* ProgramCache::getOrCreateProgram(const std::string& key, const std::string& vertexSource,
                                                const std::string& fragmentSource) {
    auto it = _programs.find(key);
    if (it != _programs.end()) return it->second;
    auto* p = new ShaderProgram();
    if (!p->initWithSources(vertexSource, fragmentSource) || !p->link()) {
        logPrint(LOG_ERROR, "engine", "ProgramCache: program \"%s\" failed", key.c_str());
        delete p;
        return nullptr;
    }
    // Uniform locations exist only after a link, hence this step follows it and precedes handing
    // the program out.
    p->updateUniforms();
    _programs[key] = p;
    return p;
}

void ProgramCache::addProgram(ShaderProgram* program, const std::string& key) {
    if (!program) return;
    // Retaining before releasing the old entry keeps the program alive when the same one is added
    // again under its key: a count of 1 goes to 2 and back to 1.
    program->retain();
    auto it = _programs.find(key);
    if (it != _programs.end()) {
        it->second->release();
        it->second = program;
    } else {
        _programs[key] = program;
    }
}

bool ProgramCache::loadDefaultPrograms() {
    bool ok = true;
    // getProgram stands left of the && so it runs for every row even after a failure. If the third
    // of the eight fails, the other five are still built and the result is false.
    for (const BuiltIn& b : kBuiltIns) ok = getProgram(b.key) != nullptr && ok;
    return ok;
}

void ProgramCache::reloadStalePrograms() {
    for (auto& e : _programs) {
        // Programs already built in the current context are skipped, which makes repeated calls
        // cheap.
        if (e.second->getGeneration() != GLStateCache::contextGeneration()) e.second->reset();
    }
}

// Covers the whole map, including programs the game added, whatever context they came from. A
// failure is logged and the loop goes on; the failed program stays in the map under its key.
bool ProgramCache::reloadDefaultPrograms() {
    bool ok = true;
    for (auto& e : _programs) {
        if (!e.second->reset()) {
            logPrint(LOG_ERROR, "engine", "ProgramCache: program \"%s\" failed to rebuild", e.first.c_str());
            ok = false;
        }
    }
    return ok;
}

}  // namespace engine
