/*
 * Loads ".glp" shader containers from the packaged assets and turns them into GL programs. Dao
 * parses the bytes into source texts and name tables; Shader and GLPShader compile those texts,
 * and the two caches share the results by path. The order for a program is initShader,
 * bindAttribLocation, link, use, since attribute locations take effect at link time.
 * ZIR::GLP::Shader selects programs through GL::get(), while GLPShader calls glUseProgram
 * directly; both rely on the same build and link helpers. GLPShaderState finally applies a program
 * with its attributes and uniforms.
 */
#include "ZIRPlayer/Render/GLP.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "ZIRPlayer/Math.h"
#include "ZIRPlayer/Render/GLConventions.h"
#include "ZIRPlayer/Render/GLState.h"
#include "engine/FileUtils.h"
#include "engine/ShaderProgram.h"

namespace ZIR {
namespace GLP {

// Accepts paths with or without the leading "assets/", so "assets/a/b.glp" and "a/b.glp" read the
// same file. The checks come after the prefix is cut, so "assets//x" is refused as an absolute
// path.
bool readPackagedAsset(const std::string& path, std::vector<uint8_t>& out) {
    std::string rel = path;
    static const std::string prefix = "assets/";
    if (rel.compare(0, prefix.size(), prefix) == 0) rel.erase(0, prefix.size());
    if (rel.empty() || rel[0] == '/' || engine::FileUtils::hasParentReference(rel)) return false;
    // The packaged root only: a file of the same name in a downloaded or writable folder is ignored,
    // since its text would be compiled unchecked.
    std::ifstream in(engine::FileUtils::getInstance()->getAssetRoot() + rel, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

namespace {

// Bounds-checked little-endian reader over a byte buffer.
class Cursor {
  public:
    // Holds a reference, so the buffer must outlive the cursor. Reads that fail leave the position
    // and the output untouched.
    explicit Cursor(const std::vector<uint8_t>& b) : m_b(b) {}
    bool u8(uint8_t& v) {
        if (m_pos >= m_b.size()) return false;
        v = m_b[m_pos++];
        return true;
    }
    bool u32(uint32_t& v) {
        // m_pos never passes the end, so this subtraction cannot wrap; comparing the remainder
        // also avoids an overflow that m_pos + n could have in bytes().
        if (m_b.size() - m_pos < 4) return false;
        // Lowest byte first: 01 02 00 00 reads as 1 + 2 * 256 = 513. The casts come before the
        // shifts so that the top byte is shifted as unsigned.
        v = uint32_t(m_b[m_pos]) | uint32_t(m_b[m_pos + 1]) << 8 | uint32_t(m_b[m_pos + 2]) << 16 |
            uint32_t(m_b[m_pos + 3]) << 24;
        m_pos += 4;
        return true;
    }
    bool bytes(uint32_t n, std::string& out) {
        if (m_b.size() - m_pos < n) return false;
        out.assign(reinterpret_cast<const char*>(m_b.data()) + m_pos, n);
        m_pos += n;
        return true;
    }

  private:
    const std::vector<uint8_t>& m_b;
    size_t m_pos = 0;
};

// Reads a count and then that many entries. An entry of another kind is read in full and dropped,
// which keeps the cursor in step; entries stored before a failure remain in the table.
bool readTable(Cursor& c, uint8_t kind, std::map<std::string, ProgramDataSource>& table) {
    uint32_t count = 0;
    if (!c.u32(count)) return false;
    for (uint32_t i = 0; i < count; ++i) {  // each entry needs 17 bytes, so a huge count runs out
        uint32_t length = 0;
        ProgramDataSource e;
        uint8_t k = 0;
        if (!c.u32(length) || !c.bytes(length, e.name) || !c.u8(k) || !c.u32(e.wordA) || !c.u32(e.wordB) ||
            !c.u32(e.location)) {
            return false;
        }
        if (k == kind) table.emplace(e.name, e);  // the first of a repeated name stays
    }
    return true;
}

// Reads a length-prefixed text and, unless the file is marked plain, undoes the byte scrambling:
// stored 162 becomes (162 - 91) * 23 = 1633, which is 97 modulo 256, the letter a.
bool readBlob(Cursor& c, bool plain, std::string& out) {
    uint32_t length = 0;
    if (!c.u32(length) || !c.bytes(length, out)) return false;
    if (!plain) {
        for (char& ch : out) ch = char(glpUnscramble(uint8_t(ch)));
    }
    return true;
}

}  // namespace

int Dao::open(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!readPackagedAsset(path, bytes)) return 0;
    return openBuffer(bytes);
}

// Parses in strict order: tag 0, header word, state byte, plain byte, then optional tables under
// tag 30, then tag 10 with three texts and an optional fourth under tag 20. A return of 0 can
// leave fields partly filled, so the object should not be used after it.
int Dao::openBuffer(const std::vector<uint8_t>& bytes) {
    m_uniforms.clear();
    m_attributes.clear();
    Cursor c(bytes);
    auto fail = [] {
        std::printf("GLP error: failed to open file\n");
        return 0;
    };
    uint8_t tag = 0;
    if (!c.u8(tag) || tag != 0) return fail();
    if (!c.u32(m_header) || !c.u8(m_state) || !c.u8(m_plain) || !c.u8(tag)) return fail();
    // The attribute table (31) must precede the uniform table (32). Without tag 30 both maps stay
    // empty, and the byte already read has to be tag 10.
    if (tag == 30) {
        if (!c.u8(tag) || tag != 31 || !readTable(c, 0, m_attributes)) return fail();
        if (!c.u8(tag) || tag != 32 || !readTable(c, 1, m_uniforms)) return fail();
        if (!c.u8(tag)) return fail();
    }
    if (tag != 10) return fail();
    const bool plain = m_plain != 0;
    // The order is fixed by the format: vertex, fragment, definitions. The definitions are later
    // placed in front of both other texts.
    if (!readBlob(c, plain, m_vertex) || !readBlob(c, plain, m_fragment) || !readBlob(c, plain, m_definitions)) {
        return fail();
    }
    // Data that ends here is still a valid file, so a missing fourth text gives a warning and not
    // a failure.
    if (c.u8(tag) && tag == 20) {
        if (!readBlob(c, plain, m_second)) return fail();
    } else {
        std::printf("GLP warning: File doesnt have directX source\n");
    }
    return 1;
}

// Derives the state from which texts are present. openBuffer does not call this; it takes the
// state from the file's own byte.
void Dao::setState() {
    if (!m_vertex.empty() && !m_fragment.empty()) m_state = m_second.empty() ? STATE_SOURCES : STATE_WITH_SECOND;
    else m_state = STATE_NO_SOURCE;
}

// Null means the file listed no such name. The pointer leads into the map and is good until the
// next openBuffer call clears it.
const ProgramDataSource* Dao::getUniform(const std::string& name) const {
    auto it = m_uniforms.find(name);
    return it == m_uniforms.end() ? nullptr : &it->second;
}

const ProgramDataSource* Dao::getAttribute(const std::string& name) const {
    auto it = m_attributes.find(name);
    return it == m_attributes.end() ? nullptr : &it->second;
}

Shader::Shader(const std::string& path) { initShader(path); }

// Each name is tested because initShader can stop at any stage. The program is deselected through
// GL::get() first, so that the tracked current program is not a deleted one.
Shader::~Shader() {
    if (m_vertexShader) glDeleteShader(m_vertexShader);
    if (m_fragmentShader) glDeleteShader(m_fragmentShader);
    if (m_program) {
        if (GL::get().currentProgram() == int32_t(m_program)) GL::get().useProgram(0);
        glDeleteProgram(m_program);
    }
}

// Returns 1 once the file is read and the program created, even when compiling failed; callers
// must look at isCompiled() as well.
int Shader::initShader(const std::string& path) {
    m_path = path;
    if (!m_dao.open(path)) return 0;
    m_program = glCreateProgram();
    ZIR_CHECK_GL("initShader");
    m_compiled = compile() == 1;
    return 1;
}

namespace {
// Returns 0 on failure, after printing the start of the compiler log and deleting the shader
// object. The text is passed without a length, so GL reads it up to its terminator.
GLuint buildShader(GLenum type, const std::string& text) {
    GLuint s = glCreateShader(type);
    const char* src = text.c_str();
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // One byte more than the limit passed to GL, and zeroed, so the text is terminated even if
        // GL writes nothing.
        char log[257] = {0};
        glGetShaderInfoLog(s, 256, nullptr, log);
        std::printf("GLP Error: %s\n", log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Links `program`; when it does not link, logs "GLP Error: <log>", deletes it and sets it to 0.
bool linkProgram(GLuint& program) {
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok) return true;
    char log[257] = {0};
    glGetProgramInfoLog(program, 256, nullptr, log);
    std::printf("GLP Error: %s\n", log);
    glDeleteProgram(program);
    // The reference makes the owner's m_program 0 too, so later calls to use() or the destructor
    // skip the deleted name.
    program = 0;
    return false;
}
}  // namespace

GLuint Shader::build(GLenum type, const std::string& text) { return buildShader(type, text); }

// Shaders built before a failure stay in their members for the destructor to delete; attaching
// happens when both have compiled.
int Shader::compile() {
    if (m_dao.getState() == Dao::STATE_NO_SOURCE) {
        std::printf("GLP Error: glp shader has no source!\n");
        return 0;
    }
    // The newline keeps the last line of the definitions, perhaps a preprocessor directive, from
    // running into the first line of the source.
    m_vertexShader = build(GL_VERTEX_SHADER, m_dao.getDefinitionsSource() + "\n" + m_dao.getVertexSource());
    if (!m_vertexShader) return 0;
    ZIR_CHECK_GL("compile");
    m_fragmentShader = build(GL_FRAGMENT_SHADER, m_dao.getDefinitionsSource() + "\n" + m_dao.getFragmentSource());
    if (!m_fragmentShader) return 0;
    ZIR_CHECK_GL("compile");
    glAttachShader(m_program, m_vertexShader);
    glAttachShader(m_program, m_fragmentShader);
    ZIR_CHECK_GL("compile");
    return 1;
}

// Takes effect at the next link, so it must be called before link().
void Shader::bindAttribLocation(GLuint index, const char* name) {
    if (m_program) glBindAttribLocation(m_program, index, name);
}

int Shader::link() {
    if (!m_program || !m_compiled || !linkProgram(m_program)) return 0;
    m_linked = true;
    return 1;
}

// Tests just for a program name, so link() must have succeeded beforehand.
int Shader::use() {
    if (!m_program) return 0;
    GL::get().useProgram(int32_t(m_program));
    return 1;
}

// Meaningful after linking. The result is -1 for an unknown or optimised-away uniform, a location
// the glUniform calls silently ignore.
GLint Shader::getUniformLocation(const char* name) {
    if (!m_program) return -1;
    GLint location = glGetUniformLocation(m_program, name);
    ZIR_CHECK_GL("getUniformLocation");
    return location;
}

// The instance lives until the process exits, so clear() has to be called while the GL context
// still exists if the programs are to be deleted properly.
ShaderCache* ShaderCache::getInstance() {
    static ShaderCache cache;
    return &cache;
}

// The result is never null: a shader that failed is returned as it is, for the caller to test. It
// is not stored, so the next request for that path reads the file again.
std::shared_ptr<Shader> ShaderCache::getProgram(const std::string& path) {
    auto it = m_programs.find(path);
    if (it != m_programs.end()) return it->second;
    auto shader = std::make_shared<Shader>(path);
    if (!shader->getGLProgram() || !shader->isCompiled()) {
        Log(2, "shader program \"%s\" cannot be loaded (missing or damaged packaged file); animations stay blank",
            path.c_str());
        return shader;
    }
    m_programs.emplace(path, shader);
    return shader;
}

// An existing entry is kept and 0 returned; the shader passed in does not replace it.
int ShaderCache::addProgram(const std::string& path, std::shared_ptr<Shader> shader) {
    return m_programs.emplace(path, std::move(shader)).second ? 1 : 0;
}

// Drops the cache's share alone; the GL program lives on while another shared_ptr holds it.
// clear() works the same way.
int ShaderCache::removeProgram(const std::string& path) { return m_programs.erase(path) ? 1 : 0; }

void ShaderCache::clear() { m_programs.clear(); }

}  // namespace GLP
}  // namespace ZIR

// Uses the Dao for its texts and leaves compiling to the engine's program class. Returns null on
// failure; on success the caller takes over the reference created by new.
engine::ShaderProgram* GLPFactory::createGLPCCProgram(const std::string& path) {
    ZIR::GLP::Dao dao;
    if (!dao.open(path)) {
        ZIR::Log(2, "shader program \"%s\" cannot be read from the packaged assets", path.c_str());
        return nullptr;
    }
    auto* program = new engine::ShaderProgram();
    if (!program->initWithSources(dao.getDefinitionsSource() + "\n" + dao.getVertexSource(),
                                  dao.getDefinitionsSource() + "\n" + dao.getFragmentSource())) {
        ZIR::Log(2, "shader program \"%s\" does not compile", path.c_str());
        program->release();
        return nullptr;
    }
    return program;
}

GLPShader::GLPShader(const std::string& path) { initShader(path); }

GLPShader::~GLPShader() {
    if (m_vertexShader) glDeleteShader(m_vertexShader);
    if (m_fragmentShader) glDeleteShader(m_fragmentShader);
    if (m_program) glDeleteProgram(m_program);
}

// Refuses a second load while a program exists, which would otherwise lose the GL names already
// held. As with Shader, 1 does not mean that compiling succeeded.
int GLPShader::initShader(const std::string& path) {
    if (path.empty() || m_program) return 0;
    m_path = path;
    if (!m_dao.open(path)) return 0;
    m_program = glCreateProgram();
    m_compiled = compile() == 1;
    return 1;
}

int GLPShader::compile() {
    if (m_dao.getState() == ZIR::GLP::Dao::STATE_NO_SOURCE) {
        std::printf("GLP Error: glp shader has no source!\n");
        return 0;
    }
    m_vertexShader = ZIR::GLP::buildShader(GL_VERTEX_SHADER, m_dao.getDefinitionsSource() + "\n" + m_dao.getVertexSource());
    if (!m_vertexShader) return 0;
    m_fragmentShader =
        ZIR::GLP::buildShader(GL_FRAGMENT_SHADER, m_dao.getDefinitionsSource() + "\n" + m_dao.getFragmentSource());
    if (!m_fragmentShader) return 0;
    glAttachShader(m_program, m_vertexShader);
    glAttachShader(m_program, m_fragmentShader);
    return 1;
}

void GLPShader::bindAttribLocation(GLuint index, const char* name) {
    if (m_program) glBindAttribLocation(m_program, index, name);
}

int GLPShader::link() {
    if (!m_program || !m_compiled || !ZIR::GLP::linkProgram(m_program)) return 0;
    m_linked = true;
    return 1;
}

int GLPShader::use() {
    if (!m_program) return 0;
    glUseProgram(m_program);
    return 1;
}

// A location listed in the file takes precedence, and GL is asked for names the table lacks.
GLint GLPShader::getUniformLocationForName(const std::string& name) const {
    if (const ZIR::GLP::ProgramDataSource* e = m_dao.getUniform(name)) return GLint(e->location);
    return m_program ? glGetUniformLocation(m_program, name.c_str()) : -1;
}

GLPShaderCache* GLPShaderCache::getInstance() {
    static GLPShaderCache cache;
    return &cache;
}

// Follows the same rule as ShaderCache: failed shaders are returned but not stored.
std::shared_ptr<GLPShader> GLPShaderCache::getProgram(const std::string& path) {
    auto it = m_programs.find(path);
    if (it != m_programs.end()) return it->second;
    std::shared_ptr<GLPShader> shader = GLPFactory::createGLPProgram(path);
    if (!shader->getGLProgram() || !shader->isCompiled()) {
        ZIR::Log(2, "shader program \"%s\" cannot be loaded (missing or damaged packaged file)", path.c_str());
        return shader;
    }
    m_programs.emplace(path, shader);
    return shader;
}

std::unique_ptr<GLPShader> GLPFactory::createGLPProgram(const std::string& path) {
    return std::make_unique<GLPShader>(path);
}

// Element sizes are in bytes at 4 per component, so a mat4 is 16 * 4 = 64. Types are compared by
// address, so callers must pass these objects themselves and not copies.
const GLPShader::UniformType GLPShader::TYPE_INT = {"int", 4};
const GLPShader::UniformType GLPShader::TYPE_FLOAT = {"float", 4};
const GLPShader::UniformType GLPShader::TYPE_VEC2 = {"vec2", 8};
const GLPShader::UniformType GLPShader::TYPE_VEC3 = {"vec3", 12};
const GLPShader::UniformType GLPShader::TYPE_VEC4 = {"vec4", 16};
const GLPShader::UniformType GLPShader::TYPE_MAT4 = {"mat4", 64};

// Setting the same type again keeps the values. A new type discards them, because the stored bytes
// are laid out for the old element size.
void GLPUniform::setType(const GLPShader::UniformType& type) {
    if (m_type == &type) return;
    m_type = &type;
    m_elementSize = type.elementSize;
    m_data.clear();
    m_count = 0;
}

// Copies the values, so the caller's array may go afterwards: two vec3 elements take 2 * 12 = 24
// bytes. Storage grows when needed and is kept when the count falls; a count of 0 makes use()
// upload nothing.
void GLPUniform::set(const void* data, uint32_t count) {
    if (!m_type || (!data && count)) return;
    const size_t bytes = size_t(count) * m_elementSize;
    if (count > m_count) m_data.resize(bytes);
    if (bytes) std::memcpy(m_data.data(), data, bytes);
    m_count = count;
}

// glUniform calls write to the current program, so `shader` must already be in use. Unset values
// and unknown names are skipped without an error.
void GLPUniform::use(const GLPShader& shader, const std::string& name) const {
    if (!m_type || m_count == 0) return;
    const GLint location = shader.getUniformLocationForName(name);
    if (location == -1) return;
    const GLsizei n = GLsizei(m_count);
    const auto* f = reinterpret_cast<const GLfloat*>(m_data.data());
    if (m_type == &GLPShader::TYPE_INT) {
        glUniform1iv(location, n, reinterpret_cast<const GLint*>(m_data.data()));
    } else if (m_type == &GLPShader::TYPE_FLOAT) {
        glUniform1fv(location, n, f);
    } else if (m_type == &GLPShader::TYPE_VEC2) {
        glUniform2fv(location, n, f);
    } else if (m_type == &GLPShader::TYPE_VEC3) {
        glUniform3fv(location, n, f);
    } else if (m_type == &GLPShader::TYPE_VEC4) {
        glUniform4fv(location, n, f);
    } else if (m_type == &GLPShader::TYPE_MAT4) {
        // The matrix is sent untransposed, so its 16 floats must be in column order.
        glUniformMatrix4fv(location, n, GL_FALSE, f);
    }
}

// GL ties the pointer to the array buffer bound at this moment and treats it as an offset into
// that buffer. Enabling the attribute array is left to the caller.
void GLPAtrribute::use() const { glVertexAttribPointer(index, size, type, normalized, stride, pointer); }

// The program is selected first because the uniform uploads below act on the current one. Returns
// 0, with no attribute or uniform applied, when there is no shader or it has no program.
int GLPShaderState::use() const {
    if (!m_shader || !m_shader->use()) return 0;
    for (const auto& entry : m_attributes) entry.second.use();
    for (const auto& entry : m_uniforms) entry.second.use(*m_shader, entry.first);
    return 1;
}
