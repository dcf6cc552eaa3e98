/*
 * Turns a pair of GLSL sources into a linked GL program and passes uniform values to it, dropping
 * writes that repeat the last one. A build runs initWithSources, link and updateUniforms in that
 * order: createWithSources does so for a new object, reset for an existing one after context loss,
 * using the kept sources and attribute list. The uniform setters share a byte cache per location,
 * which holds good as long as values reach the program through them. Before compiling, the source
 * text is matched against a few fixed shapes to tell what the program draws.
 */
#include "engine/ShaderProgram.h"

#include <cstring>
#include <regex>

#include "engine/Log.h"
#include "engine/SceneRunner.h"

namespace engine {
namespace {

const char* kTag = "engine";
constexpr size_t kInfoLogMax = 1024;

std::string shaderInfoLog(GLuint shader) {
    GLint len = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &len);
    if (len <= 0) return "";
    std::string log(static_cast<size_t>(len), '\0');
    glGetShaderInfoLog(shader, len, nullptr, &log[0]);
    // The length GL reports counts the terminating zero, so the string is cut at the first zero
    // before the size limit is applied.
    log.resize(std::strlen(log.c_str()));
    if (log.size() > kInfoLogMax) log.resize(kInfoLogMax);
    return log;
}

std::string programInfoLog(GLuint program) {
    GLint len = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &len);
    if (len <= 0) return "";
    std::string log(static_cast<size_t>(len), '\0');
    glGetProgramInfoLog(program, len, nullptr, &log[0]);
    log.resize(std::strlen(log.c_str()));
    if (log.size() > kInfoLogMax) log.resize(kInfoLogMax);
    return log;
}

}  // namespace

ShaderProgram* ShaderProgram::createWithSources(const std::string& vertexSource, const std::string& fragmentSource) {
    auto* p = new ShaderProgram();
    // A failed object was never autoreleased, so it is deleted directly; its destructor frees
    // whatever GL objects had been created by then.
    if (!p->initWithSources(vertexSource, fragmentSource) || !p->link()) {
        delete p;
        return nullptr;
    }
    p->updateUniforms();
    p->autorelease();
    return p;
}

namespace {

// The source without precision qualifiers and blanks, for comparing forms.
std::string compact(const std::string& source) {
    // Whole words only, so a name such as highpass survives. This has to run before the blanks go:
    // "mediump vec4" would become "mediumpvec4", where the word boundary is lost.
    static const std::regex qualifier("\\b(lowp|mediump|highp)\\b");
    const std::string bare = std::regex_replace(source, qualifier, "");
    std::string out;
    out.reserve(bare.size());
    for (char c : bare) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') out += c;
    }
    return out;
}

// Counts occurrences that do not overlap. The part must not be empty, or the search would never
// advance.
size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// The one statement of `main` that writes gl_FragColor, or "" when there is not exactly one.
std::string fragmentStatement(const std::string& frag) {
    // A second mention of gl_FragColor, even in a comment, gives "", and so does main written with
    // a void parameter list.
    if (count(frag, "gl_FragColor") != 1 || count(frag, "voidmain(){") != 1) return "";
    const size_t at = frag.find("gl_FragColor=");
    const size_t end = frag.find(';', at);
    // 11 is the length of "voidmain(){", and the 13 below that of "gl_FragColor=". For
    // "voidmain(){gl_FragColor=v_fragmentColor;}" the result is "v_fragmentColor". A statement
    // before the write, or a function after main, gives "".
    const size_t body = frag.find("voidmain(){") + 11;
    // Nothing else in main: the statement is its body.
    if (at != body || end == std::string::npos || frag.compare(end + 1, std::string::npos, "}") != 0) return "";
    return frag.substr(at + 13, end - at - 13);
}

}  // namespace

// Compares text, not meaning, and falls back to OTHER on a mismatch. The factors in the other
// order, texture2D(...) * v_fragmentColor, draw the same but count as OTHER.
ShaderProgram::Output ShaderProgram::classifyOutput(const std::string& vertexSource, const std::string& fragmentSource) {
    const std::string vert = compact(vertexSource);
    // A single mention means that no later statement can adjust the position after the matrix
    // product.
    if (count(vert, "gl_Position") != 1) return Output::OTHER;
    if (vert.find("gl_Position=u_pMatrix*a_position;") == std::string::npos &&
        vert.find("gl_Position=u_mvpMatrix*a_position;") == std::string::npos)
        return Output::OTHER;
    // The varyings straight from the attributes.
    const bool plainColor = count(vert, "v_fragmentColor=") == 1 && vert.find("v_fragmentColor=a_color;") != std::string::npos;
    const bool plainTexCoord = count(vert, "v_texCoord=") == 1 && vert.find("v_texCoord=a_texCoord;") != std::string::npos;
    const std::string frag = compact(fragmentSource);
    const std::string statement = fragmentStatement(frag);
    // The sampler and the varyings must be the plain ones the statement names.
    if (statement == "texture2D(CC_Texture0,v_texCoord)" && plainTexCoord) return Output::TEXTURE;
    if (statement == "v_fragmentColor" && plainColor) return Output::COLOR;
    if (statement == "v_fragmentColor*texture2D(CC_Texture0,v_texCoord)" && plainColor && plainTexCoord)
        return Output::TEXTURE_TIMES_COLOR;
    return Output::OTHER;
}

ShaderProgram::ShaderProgram() = default;

ShaderProgram::~ShaderProgram() {
    // Names of an earlier context are left alone (they died with it).
    if (_generation != GLStateCache::contextGeneration()) return;
    // Shader names are non-zero here only if the object dies before link, which deletes both and
    // zeroes them.
    if (_vertShader) glDeleteShader(_vertShader);
    if (_fragShader) glDeleteShader(_fragShader);
    if (_program) {
        // GL puts off deleting a program that is still current, so it is unbound first. That also
        // stops the state cache from naming a program that no longer exists.
        if (GLStateCache::getInstance()->currentProgram() == _program) GLStateCache::getInstance()->useProgram(0);
        glDeleteProgram(_program);
    }
}

bool ShaderProgram::compileShader(GLuint* shader, GLenum type, const std::string& source) {
    *shader = glCreateShader(type);
    if (!*shader) {
        logPrint(LOG_ERROR, kTag, "ShaderProgram: glCreateShader failed (no GL context?)");
        return false;
    }
    // The null length array below tells GL to read the source up to its terminating zero.
    const GLchar* src = source.c_str();
    glShaderSource(*shader, 1, &src, nullptr);
    glCompileShader(*shader);
    GLint ok = 0;
    glGetShaderiv(*shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        logPrint(LOG_ERROR, kTag, "ShaderProgram: %s shader failed to compile: %s",
                 type == GL_VERTEX_SHADER ? "vertex" : "fragment", shaderInfoLog(*shader).c_str());
        // The name is zeroed along with the deletion, so neither link nor the destructor deletes
        // it again.
        glDeleteShader(*shader);
        *shader = 0;
        return false;
    }
    return true;
}

bool ShaderProgram::initWithSources(const std::string& vertexSource, const std::string& fragmentSource) {
    // During reset the arguments are these very members; assigning a std::string to itself leaves
    // it unchanged.
    _vertexSource = vertexSource;
    _fragmentSource = fragmentSource;
    if (!_outputDeclared) _output = classifyOutput(vertexSource, fragmentSource);
    _program = glCreateProgram();
    // Recorded with the new name, so that the destructor can tell whether the name still belongs
    // to the current context.
    _generation = GLStateCache::contextGeneration();
    if (!_program) {
        logPrint(LOG_ERROR, kTag, "ShaderProgram: glCreateProgram failed (no GL context?)");
        return false;
    }
    if (!compileShader(&_vertShader, GL_VERTEX_SHADER, vertexSource)) return false;
    if (!compileShader(&_fragShader, GL_FRAGMENT_SHADER, fragmentSource)) return false;
    glAttachShader(_program, _vertShader);
    glAttachShader(_program, _fragShader);
    // On a rebuild the list is already filled, including names added through bindAttribLocation,
    // and is applied as it stands.
    if (_boundAttribs.empty()) {
        _boundAttribs = {{ATTRIBUTE_NAME_POSITION, VERTEX_ATTRIB_POSITION},
                         {ATTRIBUTE_NAME_COLOR, VERTEX_ATTRIB_COLOR},
                         {ATTRIBUTE_NAME_TEX_COORD, VERTEX_ATTRIB_TEX_COORD},
                         {ATTRIBUTE_NAME_TEX_COORD1, VERTEX_ATTRIB_TEX_COORD1}};
    }
    // GL applies attribute bindings at the next link, so this must come before it.
    for (auto& a : _boundAttribs) glBindAttribLocation(_program, a.second, a.first.c_str());
    return true;
}

void ShaderProgram::bindAttribLocation(const std::string& name, GLuint index) {
    if (_program) glBindAttribLocation(_program, index, name.c_str());
    // A known name has its index replaced, not added twice, so a rebuild applies the latest
    // choice.
    for (auto& a : _boundAttribs) {
        if (a.first == name) {
            a.second = index;
            return;
        }
    }
    _boundAttribs.emplace_back(name, index);
}

bool ShaderProgram::link() {
    if (!_program) return false;
    glLinkProgram(_program);
    // Done whether or not linking succeeded. The shaders are still attached, so GL just marks them
    // and frees them together with the program.
    if (_vertShader) glDeleteShader(_vertShader);
    if (_fragShader) glDeleteShader(_fragShader);
    _vertShader = _fragShader = 0;
    GLint ok = 0;
    glGetProgramiv(_program, GL_LINK_STATUS, &ok);
    if (!ok) {
        logPrint(LOG_ERROR, kTag, "ShaderProgram: link failed: %s", programInfoLog(_program).c_str());
        glDeleteProgram(_program);
        // With a zero name, the location lookups return -1 and updateUniforms does nothing.
        _program = 0;
        return false;
    }
    // Linking may move uniforms and sets their values back to zero, so old locations and cached
    // bytes no longer apply. The built-in locations stay stale until updateUniforms runs.
    _uniformLocations.clear();
    _uniformCache.clear();
    return true;
}

void ShaderProgram::updateUniforms() {
    if (!_program) return;
    _uPMatrix = glGetUniformLocation(_program, UNIFORM_NAME_P_MATRIX);
    _uMVMatrix = glGetUniformLocation(_program, UNIFORM_NAME_MV_MATRIX);
    _uMVPMatrix = glGetUniformLocation(_program, UNIFORM_NAME_MVP_MATRIX);
    const char* samplers[4] = {UNIFORM_NAME_SAMPLER0, UNIFORM_NAME_SAMPLER1, UNIFORM_NAME_SAMPLER2,
                               UNIFORM_NAME_SAMPLER3};
    use();
    for (int i = 0; i < 4; ++i) {
        _uSampler[i] = glGetUniformLocation(_program, samplers[i]);
        setUniformLocationWith1i(_uSampler[i], i);
    }
}

void ShaderProgram::use() {
    GLStateCache::getInstance()->useProgram(_program);
}

GLint ShaderProgram::getUniformLocation(const std::string& name) {
    if (!_program) return -1;
    auto it = _uniformLocations.find(name);
    if (it != _uniformLocations.end()) return it->second;
    GLint loc = glGetUniformLocation(_program, name.c_str());
    // A result of -1 is stored too, so asking again for a missing name costs no GL call.
    _uniformLocations[name] = loc;
    return loc;
}

GLint ShaderProgram::getAttribLocation(const std::string& name) const {
    return _program ? glGetAttribLocation(_program, name.c_str()) : -1;
}

// Compares raw bytes and length: 0.0 and -0.0 differ, and so do arrays of one and two vectors. On
// a difference the new bytes are stored at once, so the caller must then make the GL call or the
// cache would be wrong.
bool ShaderProgram::sameAsCached(GLint location, const void* bytes, size_t size) {
    auto& slot = _uniformCache[location];
    if (slot.size() == size && std::memcmp(slot.data(), bytes, size) == 0) return true;
    slot.assign(static_cast<const unsigned char*>(bytes), static_cast<const unsigned char*>(bytes) + size);
    return false;
}

void ShaderProgram::setUniformLocationWith1i(GLint location, GLint i1) {
    // The location is tested first, so -1 never gets a cache slot. A skipped write also skips
    // use(), so a caller cannot count on a setter to make the program current.
    if (location < 0 || sameAsCached(location, &i1, sizeof i1)) return;
    use();
    glUniform1i(location, i1);
}

void ShaderProgram::setUniformLocationWith1f(GLint location, GLfloat f1) {
    if (location < 0 || sameAsCached(location, &f1, sizeof f1)) return;
    use();
    glUniform1f(location, f1);
}

void ShaderProgram::setUniformLocationWith2f(GLint location, GLfloat f1, GLfloat f2) {
    GLfloat v[2] = {f1, f2};
    if (location < 0 || sameAsCached(location, v, sizeof v)) return;
    use();
    glUniform2f(location, f1, f2);
}

void ShaderProgram::setUniformLocationWith3f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3) {
    GLfloat v[3] = {f1, f2, f3};
    if (location < 0 || sameAsCached(location, v, sizeof v)) return;
    use();
    glUniform3f(location, f1, f2, f3);
}

void ShaderProgram::setUniformLocationWith4f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3, GLfloat f4) {
    GLfloat v[4] = {f1, f2, f3, f4};
    if (location < 0 || sameAsCached(location, v, sizeof v)) return;
    use();
    glUniform4f(location, f1, f2, f3, f4);
}

void ShaderProgram::setUniformLocationWith2fv(GLint location, const GLfloat* floats, unsigned n) {
    // The size covers the whole array: three 2-component vectors are 24 bytes. A change in one
    // element sends the array again.
    if (location < 0 || !floats || sameAsCached(location, floats, sizeof(GLfloat) * 2 * n)) return;
    use();
    glUniform2fv(location, static_cast<GLsizei>(n), floats);
}

void ShaderProgram::setUniformLocationWith4fv(GLint location, const GLfloat* floats, unsigned n) {
    if (location < 0 || !floats || sameAsCached(location, floats, sizeof(GLfloat) * 4 * n)) return;
    use();
    glUniform4fv(location, static_cast<GLsizei>(n), floats);
}

void ShaderProgram::setUniformLocationWithMatrix4fv(GLint location, const GLfloat* m, unsigned n) {
    if (location < 0 || !m || sameAsCached(location, m, sizeof(GLfloat) * 16 * n)) return;
    use();
    glUniformMatrix4fv(location, static_cast<GLsizei>(n), GL_FALSE, m);
}

void ShaderProgram::setUniformsForBuiltins() {
    setUniformsForBuiltins(SceneRunner::getInstance()->getMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW));
}

void ShaderProgram::setUniformsForBuiltins(const Mat4& modelView) {
    const Mat4& projection = SceneRunner::getInstance()->getMatrix(MatrixStackType::MATRIX_STACK_PROJECTION);
    if (_uPMatrix >= 0) setUniformLocationWithMatrix4fv(_uPMatrix, projection.m, 1);
    if (_uMVMatrix >= 0) setUniformLocationWithMatrix4fv(_uMVMatrix, modelView.m, 1);
    if (_uMVPMatrix >= 0) {
        // This order applies the model-view matrix to the vertex first, then the projection. The
        // product is computed only for programs that declare the uniform.
        Mat4 mvp = projection * modelView;
        setUniformLocationWithMatrix4fv(_uMVPMatrix, mvp.m, 1);
    }
}

bool ShaderProgram::reset() {
    // The old objects died with the old context.
    _program = _vertShader = _fragShader = 0;
    _uniformLocations.clear();
    _uniformCache.clear();
    // Set to -1 before the rebuild, so that after a failure the built-in setters skip these
    // uniforms and do not write to locations of the old program.
    _uPMatrix = _uMVMatrix = _uMVPMatrix = -1;
    for (GLint& s : _uSampler) s = -1;
    if (!initWithSources(_vertexSource, _fragmentSource) || !link()) return false;
    updateUniforms();
    return true;
}

}  // namespace engine
