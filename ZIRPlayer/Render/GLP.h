#pragma once
// ".glp" shader-program files: the reader (ZIR::GLP::Dao), the program front end of the animation
// renderer (ZIR::GLP::Shader, with per-location uniform change numbers) and its process-wide cache,
// GLPFactory, which turns a file into an engine shader program, and the small binder over a
// GLPShader (GLPShaderState, GLPUniform, GLPAtrribute). Files are read from the
// packaged assets only (never from downloaded or writable folders). Main (GL) thread only.

#include <GLES2/gl2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class ShaderProgram;
}

namespace ZIR {
namespace GLP {

// One attribute or uniform entry of a file's tables.
struct ProgramDataSource {
    std::string name;
    uint32_t wordB = 0;
    uint32_t wordA = 0;
    uint32_t location = 0;
};

// The bytes of the packaged asset `path` ("assets/" in front is cut, only that exact prefix); false
// when it is missing, absolute or climbs out with "..".
bool readPackagedAsset(const std::string& path, std::vector<uint8_t>& out);

class Dao {
  public:
    enum : uint8_t { STATE_SOURCES = 1, STATE_WITH_SECOND = 2, STATE_NO_SOURCE = 3 };

    // 1 on success. 0 silently when the packaged file is missing; 0 with "GLP error: failed to
    // open file" when it is damaged (every length and count is checked against the bytes left).
    int open(const std::string& path);
    // The same on bytes in memory.
    int openBuffer(const std::vector<uint8_t>& bytes);

    const std::string& getVertexSource() const { return m_vertex; }
    const std::string& getFragmentSource() const { return m_fragment; }
    const std::string& getDefinitionsSource() const { return m_definitions; }
    const std::string& getDxBytecode() const { return m_second; }
    uint8_t getState() const { return m_state; }
    // Derives the state from the texts.
    void setState();
    uint32_t getHeader() const { return m_header; }
    uint8_t getPlain() const { return m_plain; }
    // Null when absent.
    const ProgramDataSource* getUniform(const std::string& name) const;
    const ProgramDataSource* getAttribute(const std::string& name) const;
    const std::map<std::string, ProgramDataSource>& getUniforms() const { return m_uniforms; }
    const std::map<std::string, ProgramDataSource>& getAttributes() const { return m_attributes; }

  private:
    std::string m_vertex, m_fragment, m_definitions, m_second;
    std::map<std::string, ProgramDataSource> m_uniforms, m_attributes;
    uint32_t m_header = 0;
    uint8_t m_plain = 0;
    uint8_t m_state = STATE_NO_SOURCE;
};

// Change numbers of one uniform location: issued (starts 0) and uploaded (starts -1).
struct UniformToken {
    int32_t issued = 0;
    int32_t uploaded = -1;
};

class Shader {
  public:
    // Opens and compiles `path` (not linked yet).
    explicit Shader(const std::string& path);
    ~Shader();
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    // 1 when the file opened (the program then exists, compiled or not).
    int initShader(const std::string& path);
    // 1 when both shaders compiled and are attached.
    int compile();
    void bindAttribLocation(GLuint index, const char* name);
    // 1 when linked; on failure the program is deleted (0).
    int link();
    bool getLinked() const { return m_linked; }
    // 0 without a program; else makes it current through the animation state cache.
    int use();
    GLuint getGLProgram() const { return m_program; }
    // The uniform's location, or -1 when the program lacks it (never cut to 8 bits).
    GLint getUniformLocation(const char* name);
    UniformToken& getToken(GLint location) { return m_tokens[location]; }
    const std::string& getPath() const { return m_path; }
    // Usable: opened, compiled and linked.
    bool isUsable() const { return m_program != 0 && m_linked; }
    bool isCompiled() const { return m_compiled; }
    const Dao& getDao() const { return m_dao; }

  private:
    GLuint build(GLenum type, const std::string& text);

    std::string m_path;
    Dao m_dao;
    GLuint m_program = 0;
    GLuint m_vertexShader = 0;
    GLuint m_fragmentShader = 0;
    bool m_compiled = false;
    bool m_linked = false;
    std::map<GLint, UniformToken> m_tokens;
};

// The renderer's programs by file path.
class ShaderCache {
  public:
    static ShaderCache* getInstance();
    // The cached shader or a new one (opened and compiled, not linked). A shader that failed to
    // load or compile is returned but not kept, so the next request tries again; the failure is
    // logged with the path. Callers share the shader with the cache (check `isCached`).
    std::shared_ptr<Shader> getProgram(const std::string& path);
    // 0 when present (nothing replaced), else inserts: 1.
    int addProgram(const std::string& path, std::shared_ptr<Shader> shader);
    // 0 when absent; else drops the entry: 1.
    int removeProgram(const std::string& path);
    bool isCached(const std::string& path) const { return m_programs.count(path) != 0; }
    // Drops every shader (users holding one keep it alive until they let go).
    void clear();

  private:
    std::map<std::string, std::shared_ptr<Shader>> m_programs;
};

}  // namespace GLP
}  // namespace ZIR

// The second front end of ".glp" files (lighting nodes): the same reader and format.
class GLPDo : public ZIR::GLP::Dao {};

// A program of one file, without the animation state cache (its `use` calls GL directly).
class GLPShader {
  public:
    // The kinds of a GLPUniform, told apart by identity (compare the addresses); each carries the
    // size of one element in bytes.
    struct UniformType {
        const char* name;
        uint32_t elementSize;
    };
    static const UniformType TYPE_INT, TYPE_FLOAT, TYPE_VEC2, TYPE_VEC3, TYPE_VEC4, TYPE_MAT4;

    explicit GLPShader(const std::string& path);
    ~GLPShader();
    GLPShader(const GLPShader&) = delete;
    GLPShader& operator=(const GLPShader&) = delete;
    // 0 at once for an empty path or when a program exists; else 1 when the file opened.
    int initShader(const std::string& path);
    int compile();
    void bindAttribLocation(GLuint index, const char* name);
    int link();
    bool getLinked() const { return m_linked; }
    // 0 without a program.
    int use();
    GLuint getGLProgram() const { return m_program; }
    bool isCompiled() const { return m_compiled; }
    // The file's uniform entry location for `name`, else GL's answer (-1 when absent).
    GLint getUniformLocationForName(const std::string& name) const;

  private:
    std::string m_path;
    GLPDo m_dao;
    GLuint m_program = 0, m_vertexShader = 0, m_fragmentShader = 0;
    bool m_compiled = false, m_linked = false;
};

// Lighting programs by path. A program that failed to load is returned but not kept.
class GLPShaderCache {
  public:
    static GLPShaderCache* getInstance();
    std::shared_ptr<GLPShader> getProgram(const std::string& path);
    void clear() { m_programs.clear(); }

  private:
    std::map<std::string, std::shared_ptr<GLPShader>> m_programs;
};

// One uniform of a GLPShaderState: its kind and an owned copy of its elements.
class GLPUniform {
  public:
    // No kind: `use` uploads nothing until `setType`.
    GLPUniform() = default;
    explicit GLPUniform(const GLPShader::UniformType& type) { setType(type); }
    // Sets the kind (and the element size); the stored elements are dropped when it changes.
    void setType(const GLPShader::UniformType& type);
    // Copies `count` elements from `data` (count x element size bytes); the block grows when
    // `count` exceeds what it held before. Nothing is copied without a kind.
    void set(const void* data, uint32_t count);
    // Uploads the elements to the location `shader` gives for `name` (the file's table first);
    // nothing for -1, without a kind or without elements. The shader must be in use.
    void use(const GLPShader& shader, const std::string& name) const;

    const GLPShader::UniformType* getType() const { return m_type; }
    uint32_t getElementSize() const { return m_elementSize; }
    uint32_t getCount() const { return m_count; }
    const void* getData() const { return m_data.empty() ? nullptr : m_data.data(); }

  private:
    const GLPShader::UniformType* m_type = nullptr;
    uint32_t m_elementSize = 0;
    std::vector<uint8_t> m_data;
    uint32_t m_count = 0;
};

// The arguments of one glVertexAttribPointer call. `pointer` is client memory (or a buffer offset)
// that must stay valid while the attribute is used.
struct GLPAtrribute {
    GLuint index = 0;
    GLint size = 4;
    GLenum type = GL_FLOAT;
    GLboolean normalized = GL_FALSE;
    GLsizei stride = 0;
    const void* pointer = nullptr;
    // Issues the pointer call (the caller enables the array).
    void use() const;
};

// A small binder of attributes and uniforms over one GLPShader.
class GLPShaderState {
  public:
    explicit GLPShaderState(std::shared_ptr<GLPShader> shader) : m_shader(std::move(shader)) {}
    // 0 without a usable program; else uses it, issues every attribute in index order and uploads
    // every uniform in name order: 1.
    int use() const;
    // Stores `attribute` under its index, replacing what was there.
    void setAttribute(const GLPAtrribute& attribute) { m_attributes[attribute.index] = attribute; }
    // The uniform of `name`, added without a kind when new.
    GLPUniform& getUniform(const std::string& name) { return m_uniforms[name]; }
    GLPShader* getShader() const { return m_shader.get(); }
    const std::map<GLuint, GLPAtrribute>& getAttributes() const { return m_attributes; }
    const std::map<std::string, GLPUniform>& getUniforms() const { return m_uniforms; }

  private:
    std::shared_ptr<GLPShader> m_shader;
    std::map<GLuint, GLPAtrribute> m_attributes;
    std::map<std::string, GLPUniform> m_uniforms;
};

class GLPFactory {
  public:
    // A new program of the file (owned by the caller).
    static std::unique_ptr<GLPShader> createGLPProgram(const std::string& path);
    // A new engine program (compiled, not linked; owned by the caller: release it) from the file's
    // definitions + "\n" + vertex and definitions + "\n" + fragment texts; null (logged) when the
    // file cannot be read or does not compile.
    static engine::ShaderProgram* createGLPCCProgram(const std::string& path);
};
