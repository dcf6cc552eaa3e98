#pragma once
// A program with named uniform values. A node holds one reference to its state; the renderer
// batches only commands with the same state object, so a node with its own state breaks batches.
//
// `setUniformTexture` gives textures units 1 upward in order of first use (unit 0 is the node's own
// texture). A uniform the program lacks is stored and ignored.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/Mat4.h"
#include "engine/Ref.h"
#include "engine/RendererTypes.h"
#include "engine/ShaderProgram.h"

namespace engine {

class Texture2D;

class ProgramState : public Ref {
  public:
    // A fresh state of `program` (retained). Autoreleased; null for a null program.
    static ProgramState* create(ShaderProgram* program);
    // The shared default state of `program` (one per program, kept until the program dies or
    // `ProgramState::purgeDefaults`); not autoreleased by the caller. Null for null.
    static ProgramState* getOrCreateWithProgram(ShaderProgram* program);
    // Drops the shared defaults (their holders keep their references).
    static void purgeDefaults();

    explicit ProgramState(ShaderProgram* program);
    ~ProgramState() override;

    ShaderProgram* getProgram() const { return _program; }

    void setUniformInt(const std::string& name, int value);
    void setUniformFloat(const std::string& name, float value);
    void setUniformVec2(const std::string& name, const Vec2& value);
    void setUniformVec3(const std::string& name, const Vec3& value);
    void setUniformVec4(const std::string& name, const Color4F& value);
    void setUniformVec4(const std::string& name, float x, float y, float z, float w);
    void setUniformMat4(const std::string& name, const Mat4& value);
    // Retains `texture`; the sampler gets the unit the name was first given (from 1 up).
    void setUniformTexture(const std::string& name, Texture2D* texture);
    // Called at `apply` with the program and the uniform's location (skipped when absent).
    void setUniformCallback(const std::string& name, const std::function<void(ShaderProgram*, GLint)>& fn);

    // Uses the program, sets the built-ins for `modelView`, the changed uniforms and binds the
    // uniform textures.
    void apply(const Mat4& modelView);

    // A digest of the program and every stored uniform value (textures by name and version); false
    // when a uniform's value cannot be known before `apply` (a callback, a texture of unknown
    // version).
    bool signature(uint64_t* out) const;

  private:
    enum class Kind { INT, FLOAT, VEC2, VEC3, VEC4, MAT4, TEXTURE, CALLBACK };
    struct Uniform {
        Kind kind = Kind::FLOAT;
        float f[16] = {};
        int i = 0;
        GLuint unit = 0;
        Texture2D* texture = nullptr;
        std::function<void(ShaderProgram*, GLint)> callback;
    };
    Uniform& slot(const std::string& name, Kind kind);

    ShaderProgram* _program = nullptr;
    // Keeps the order of first use (units follow it).
    std::vector<std::pair<std::string, Uniform>> _uniforms;
    GLuint _nextUnit = 1;
};

}  // namespace engine
