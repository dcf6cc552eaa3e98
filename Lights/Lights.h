#pragma once
// A 2D lighting effect: a full-screen LightNode renders a light map (the darkness colour plus the
// shapes of its registered lights) into its own texture and composites it over the scene in two
// passes, darkening what is unlit and brightening what is lit. Lights are nodes placed anywhere in
// the scene graph (they must be visited each frame so that their transform is current) and
// registered with one light node; a light leaves its node's list when it is destroyed, and a node
// that is destroyed first leaves its lights unregistered. Main (GL) thread only.

#include <GLES2/gl2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Node.h"
#include "engine/RenderCommand.h"
#include "engine/Sprite.h"

namespace ZIR {
namespace GLP {
class Shader;
}
}  // namespace ZIR

namespace vq {
namespace Lights {

enum LightKind : int { SPOT = 1, RADIAL = 2 };

class Light;

class LightNode : public engine::Sprite {
  public:
    // Autoreleased; null when the light-map objects cannot be made (logged).
    static LightNode* create(int zOrder);

    LightNode();
    ~LightNode() override;

    // Sets up the sprite: darkness colour (0, 0, 0, 1), darkness 0, the design size, anchor (0, 0).
    virtual bool init(int zOrder);
    using engine::Sprite::init;

    // The node takes no children: these do nothing.
    void addChild(engine::Node* child) override;
    void addChild(engine::Node* child, int localZOrder) override;
    void addChild(engine::Node* child, int localZOrder, int tag) override;
    void addChild(engine::Node* child, int localZOrder, const std::string& name) override;

    void draw(engine::Renderer* renderer, const engine::Mat4& transform, uint32_t flags) override;
    void visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) override;

    // 0 (no darkening pass) to 255.
    void setDarkness(uint8_t darkness);
    uint8_t getDarkness() const { return m_darkness; }
    // Components 0..1; the alpha is not used.
    void setDarknessColor(const engine::Color4F& color);
    // The rectangle is ignored: the quad always shows the whole light map.
    virtual void setTextureCoords(const engine::Rect& rect);
    // Adds `light` to its kind's list (once; a light registered elsewhere moves here).
    virtual void registerLight(Light* light);
    // Removes `light` from the lists; nothing when absent.
    void unregisterLight(Light* light);
    const std::vector<Light*>& getLights(int kind) const;

    // Makes the light map's texture, framebuffer and vertex buffer (GL errors checked).
    bool generate();
    // Deletes them.
    void clear();

    GLuint getLightMapTexture() const { return m_texture; }
    GLuint getFramebuffer() const { return m_framebuffer; }
    const engine::Size& getLightMapSize() const { return m_size; }
    const engine::V3F_C4B_T2F_Quad& getDarkQuad() const { return m_darkQuad; }

  private:
    void renderLightMap();

    std::map<int, std::vector<Light*>> m_lights;
    float m_darknessColor[4] = {0, 0, 0, 1};
    uint8_t m_darkness = 0;
    GLuint m_texture = 0, m_framebuffer = 0, m_buffer = 0;
    uint32_t m_generation = 0;
    engine::Size m_size;
    engine::V3F_C4B_T2F_Quad m_darkQuad;
    engine::CustomCommand m_mapCommand;
    engine::QuadCommand m_darkCommand, m_lightCommand;
    bool m_redraw = true;
};

class Light : public engine::Node {
  public:
    ~Light() override;

    // Stores the transform (the light's drawing happens in its node's light map).
    void draw(engine::Renderer* renderer, const engine::Mat4& transform, uint32_t flags) override;

    // Uploads "u_matrix" and "u_color" to the current program of the light's kind.
    virtual void applyUniform() = 0;
    // Makes the kind's program current.
    virtual void setShader();
    virtual void setDistance(float distance) { m_distance = distance; }
    virtual void setIntensity(float intensity);
    virtual void setColor(const engine::Color4F& color);
    using engine::Node::setColor;
    // Uploads "u_matrix" from the stored transform and the node's size.
    void applyMatrix();
    // effective colour = intensity x colour.
    void multiplyColor();

    int getKind() const { return m_kind; }
    float getDistance() const { return m_distance; }
    float getIntensity() const { return m_intensity; }
    const engine::Color4F& getEffectiveColor() const { return m_effective; }
    LightNode* getLightNode() const { return m_node; }
    // The 16 values of "u_matrix" for the current transform.
    void matrixValues(float out[16]) const;

  protected:
    Light(LightNode* node, int kind);
    friend class LightNode;

    LightNode* m_node = nullptr;  // not retained; cleared when the node goes first
    int m_kind = 0;
    float m_distance = 200;
    float m_heightFactor = 1;
    float m_intensity = 1;
    engine::Color4F m_color{1, 1, 1, 1};
    engine::Color4F m_effective{1, 1, 1, 1};
    engine::Mat4 m_transform;
};

class SpotLight : public Light {
  public:
    // Autoreleased, registered with `node` (which may be null: then unregistered).
    static SpotLight* create(LightNode* node);
    void applyUniform() override;

  private:
    explicit SpotLight(LightNode* node);
};

class RadialLight : public Light {
  public:
    static RadialLight* create(LightNode* node);
    void applyUniform() override;

  private:
    explicit RadialLight(LightNode* node);
};

// The light programs by kind, from "vqGLP/LightsSpot.glp" and "vqGLP/LightsRadial.glp".
class ShaderCache {
  public:
    static ShaderCache instance;

    // Loads, binds "a_position" to 0 and links both programs (once per GL context).
    void init();
    // Makes the kind's program current (through the engine's cached switch) unless it is already.
    void useShader(int kind);
    GLint getUniformLocation(int kind, const char* name);
    void resetCurrentProgram() { m_current = 0; }
    int getCurrentProgram() const { return m_current; }
    // The GL program of a kind, 0 when it could not be made.
    GLuint getProgram(int kind) const;

  private:
    std::map<int, std::shared_ptr<ZIR::GLP::Shader>> m_shaders;
    std::map<int, GLuint> m_programs;
    int m_current = 0;
    bool m_initialised = false;
    uint32_t m_generation = 0;
};

namespace ShaderBuilder {
struct Shader {
    std::string vertex, fragment;
};
struct Support {
    static std::map<int, Shader> shaders;
    static const Shader& getShaderCode(int kind);
};
}  // namespace ShaderBuilder

namespace LightShaders {
extern const char* const spotLight_v;
extern const char* const spotLight_f;
extern const char* const radialLight_v;
extern const char* const radialLight_f;
}  // namespace LightShaders

// Prints "OpenGL error 0x%04X (%s) in %s %s %d\n" for a pending GL error; true when there was one.
bool checkGL(const char* file, const char* operation, int line);

}  // namespace Lights
}  // namespace vq
