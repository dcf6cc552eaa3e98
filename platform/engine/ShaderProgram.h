#pragma once
// A GLSL ES 1.00 program with the engine's standard attribute and uniform names.
//
// Standard attributes: a_position 0, a_color 1, a_texCoord 2, a_texCoord1 3. Standard uniforms:
// u_pMatrix (projection, with the camera), u_mvMatrix (model-view), u_mvpMatrix (their product),
// samplers CC_Texture0 .. CC_Texture3 bound to units 0..3. Only the uniforms a program declares are
// set. No text is prepended to the sources: they declare what they use, precision included.

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/GLStateCache.h"
#include "engine/Mat4.h"
#include "engine/Ref.h"

namespace engine {

class ShaderProgram : public Ref {
  public:
    enum : GLuint {
        VERTEX_ATTRIB_POSITION = 0,
        VERTEX_ATTRIB_COLOR = 1,
        VERTEX_ATTRIB_TEX_COORD = 2,
        VERTEX_ATTRIB_TEX_COORD1 = 3,
    };
    static constexpr const char* ATTRIBUTE_NAME_POSITION = "a_position";
    static constexpr const char* ATTRIBUTE_NAME_COLOR = "a_color";
    static constexpr const char* ATTRIBUTE_NAME_TEX_COORD = "a_texCoord";
    static constexpr const char* ATTRIBUTE_NAME_TEX_COORD1 = "a_texCoord1";
    static constexpr const char* UNIFORM_NAME_P_MATRIX = "u_pMatrix";
    static constexpr const char* UNIFORM_NAME_MV_MATRIX = "u_mvMatrix";
    static constexpr const char* UNIFORM_NAME_MVP_MATRIX = "u_mvpMatrix";
    static constexpr const char* UNIFORM_NAME_SAMPLER0 = "CC_Texture0";
    static constexpr const char* UNIFORM_NAME_SAMPLER1 = "CC_Texture1";
    static constexpr const char* UNIFORM_NAME_SAMPLER2 = "CC_Texture2";
    static constexpr const char* UNIFORM_NAME_SAMPLER3 = "CC_Texture3";

    // Compiles, binds the standard attributes, links and finds the built-in uniforms.
    // Autoreleased; null when compiling or linking fails (the info log, up to 1024 characters, is
    // logged).
    static ShaderProgram* createWithSources(const std::string& vertexSource, const std::string& fragmentSource);

    ShaderProgram();
    ~ShaderProgram() override;

    // Compiles both shaders into a new program object (standard attributes bound). False (logged)
    // on a compile failure. `link` still has to follow.
    bool initWithSources(const std::string& vertexSource, const std::string& fragmentSource);
    // Before `link`.
    void bindAttribLocation(const std::string& name, GLuint index);
    // False (info log logged) when linking fails.
    bool link();
    // Finds the built-in uniforms and sets the samplers CC_Texture0..3 to units 0..3 once.
    void updateUniforms();
    // Makes the program current (through the state cache).
    void use();

    // -1 when the program has no such active uniform.
    GLint getUniformLocation(const std::string& name);
    GLint getAttribLocation(const std::string& name) const;

    // Each skips the GL call when the location is -1 or the value equals the last one set.
    void setUniformLocationWith1i(GLint location, GLint i1);
    void setUniformLocationWith1f(GLint location, GLfloat f1);
    void setUniformLocationWith2f(GLint location, GLfloat f1, GLfloat f2);
    void setUniformLocationWith3f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3);
    void setUniformLocationWith4f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3, GLfloat f4);
    void setUniformLocationWith2fv(GLint location, const GLfloat* floats, unsigned numberOfArrays);
    void setUniformLocationWith4fv(GLint location, const GLfloat* floats, unsigned numberOfArrays);
    void setUniformLocationWithMatrix4fv(GLint location, const GLfloat* matrices, unsigned numberOfMatrices);

    // Sets the built-in matrices the program declares: u_pMatrix from the scene runner's projection
    // stack, u_mvMatrix = modelView, u_mvpMatrix = projection x modelView.
    void setUniformsForBuiltins(const Mat4& modelView);
    void setUniformsForBuiltins();

    // After context loss: forgets the GL objects (without deleting them) and rebuilds from the
    // kept sources, binding the same attributes. False when rebuilding fails.
    bool reset();

    GLuint getProgram() const { return _program; }
    // The GL context generation the program belongs to.
    uint32_t getGeneration() const { return _generation; }
    const std::string& getVertexSource() const { return _vertexSource; }
    const std::string& getFragmentSource() const { return _fragmentSource; }
    // What the program draws, where it is one of the plain forms the renderer can reason about:
    // the position taken through the projection (u_pMatrix or u_mvpMatrix times a_position) and the
    // fragment the texture, the colour, or the colour times the texture. OTHER for anything else.
    enum class Output { OTHER, TEXTURE, COLOR, TEXTURE_TIMES_COLOR };
    Output getOutput() const { return _output; }
    // For a program none of whose sources is a plain form: its author declares what it draws.
    // TEXTURE_TIMES_COLOR here means "zero where every texel within its reach is transparent, and
    // never claimed opaque": the textures it samples must give `Texture2D::getTexelCoverage` maps
    // widened by that reach, or none. Kept when the program is rebuilt.
    void declareOutput(Output output) {
        _output = output;
        _outputDeclared = true;
    }
    // Which built-ins the program declares.
    bool usesProjection() const { return _uPMatrix >= 0; }
    bool usesModelView() const { return _uMVMatrix >= 0 || _uMVPMatrix >= 0; }

  private:
    static Output classifyOutput(const std::string& vertexSource, const std::string& fragmentSource);
    bool compileShader(GLuint* shader, GLenum type, const std::string& source);
    // The cached value of `location`; true when `bytes` equal it (else it is stored).
    bool sameAsCached(GLint location, const void* bytes, size_t size);

    GLuint _program = 0;
    uint32_t _generation = 0;
    GLuint _vertShader = 0;
    GLuint _fragShader = 0;
    Output _output = Output::OTHER;
    bool _outputDeclared = false;
    std::string _vertexSource;
    std::string _fragmentSource;
    std::vector<std::pair<std::string, GLuint>> _boundAttribs;
    GLint _uPMatrix = -1, _uMVMatrix = -1, _uMVPMatrix = -1;
    GLint _uSampler[4] = {-1, -1, -1, -1};
    std::unordered_map<std::string, GLint> _uniformLocations;
    std::unordered_map<GLint, std::vector<unsigned char>> _uniformCache;
};

}  // namespace engine
