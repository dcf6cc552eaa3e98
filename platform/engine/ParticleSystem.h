#pragma once
// A CPU particle system drawn as one batch of quads (program pos_tex_color), configured in code or
// from a property list.
//
// Emission: while active, particles are born at rate = total / life per second (fractions carry
// over between frames) until `total` are alive; the system runs for `duration` seconds (-1 =
// endless), then stops emitting; with auto-remove on it leaves its parent once the last particle
// died. Position types: FREE particles stay where they were born in the world; RELATIVE ones follow
// the emitter's parent but not the emitter's own moves; GROUPED ones move with the emitter.
// Randomness comes from the system's own generator (`setRandomSeed` for repeatable runs). Main
// thread only.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/Node.h"
#include "engine/RenderCommand.h"
#include "engine/RendererTypes.h"
#include "engine/Value.h"

namespace engine {

class ProgramState;
class Texture2D;

class ParticleSystem : public Node {
  public:
    enum class Mode { GRAVITY = 0, RADIUS = 1 };
    enum class PositionType { FREE = 0, RELATIVE = 1, GROUPED = 2 };
    // Duration of an endless system; an end size equal to the start size.
    static constexpr float DURATION_INFINITY = -1;
    static constexpr float START_SIZE_EQUAL_TO_END_SIZE = -1;
    static constexpr float START_RADIUS_EQUAL_TO_END_RADIUS = -1;
    // Largest pool a system accepts (a bigger total is refused with a log line).
    static constexpr int MAX_TOTAL_PARTICLES = 100000;

    struct Particle {
        Vec2 pos;       // offset from the birth point (FREE, RELATIVE) or node-space position (GROUPED)
        Vec2 startPos;  // birth point: world (FREE) or parent space (RELATIVE)
        Color4F color, deltaColor;
        float size = 0, deltaSize = 0;
        float rotation = 0, deltaRotation = 0;
        float timeToLive = 0;
        // Gravity mode.
        Vec2 dir;
        float radialAccel = 0, tangentialAccel = 0;
        // Radius mode.
        float angle = 0, degreesPerSecond = 0, radius = 0, deltaRadius = 0;
    };

    // From a property list (keys as the engine's particle files use them). Null (logged) when
    // the file is missing, unreadable or has no "maxParticles".
    static ParticleSystem* create(const std::string& plistFile);
    // An empty configuration for `numberOfParticles` particles (gravity mode, endless); null
    // (logged) outside 0 .. MAX_TOTAL_PARTICLES.
    static ParticleSystem* createWithTotalParticles(int numberOfParticles);

    ParticleSystem();
    ~ParticleSystem() override;
    bool init() override;
    virtual bool initWithFile(const std::string& plistFile);
    // `dictionary` as read from a file; `dirname` is the folder for the texture ("" = none).
    virtual bool initWithDictionary(const ValueMap& dictionary, const std::string& dirname);
    virtual bool initWithTotalParticles(int numberOfParticles);

    // ---- running --------------------------------------------------------------------------------
    // Stops emitting; live particles finish their lives.
    void stopSystem();
    // Kills every particle and starts emitting again from time 0.
    void resetSystem();
    bool isActive() const { return _isActive; }
    // Every slot of the pool holds a live particle.
    bool isFull() const { return _particleCount >= _totalParticles; }
    int getParticleCount() const { return _particleCount; }
    const std::vector<Particle>& getParticles() const { return _particles; }
    // Seconds since the system started emitting.
    float getElapsed() const { return _elapsed; }
    void setAutoRemoveOnFinish(bool value) { _autoRemoveOnFinish = value; }
    bool isAutoRemoveOnFinish() const { return _autoRemoveOnFinish; }
    // Seeds the system's own generator.
    void setRandomSeed(uint32_t seed) { _rng.seed(seed); }

    // ---- configuration --------------------------------------------------------------------------
    int getTotalParticles() const { return _totalParticles; }
    // Resizes the pool (live particles past the new total die); clamped to
    // 0 .. MAX_TOTAL_PARTICLES (logged).
    void setTotalParticles(int total);
    float getDuration() const { return _duration; }
    void setDuration(float seconds) { _duration = seconds; }
    Mode getEmitterMode() const { return _emitterMode; }
    void setEmitterMode(Mode mode) { _emitterMode = mode; }
    PositionType getPositionType() const { return _positionType; }
    void setPositionType(PositionType type) { _positionType = type; }
    // Particles per second; default total / life.
    float getEmissionRate() const { return _emissionRate; }
    void setEmissionRate(float rate) { _emissionRate = rate; }

    float getLife() const { return _life; }
    void setLife(float v) { _life = v; }
    float getLifeVar() const { return _lifeVar; }
    void setLifeVar(float v) { _lifeVar = v; }
    float getAngle() const { return _angle; }
    void setAngle(float v) { _angle = v; }
    float getAngleVar() const { return _angleVar; }
    void setAngleVar(float v) { _angleVar = v; }

    // Gravity mode.
    const Vec2& getGravity() const { return _gravity; }
    void setGravity(const Vec2& g) { _gravity = g; }
    float getSpeed() const { return _speed; }
    void setSpeed(float v) { _speed = v; }
    float getSpeedVar() const { return _speedVar; }
    void setSpeedVar(float v) { _speedVar = v; }
    float getRadialAccel() const { return _radialAccel; }
    void setRadialAccel(float v) { _radialAccel = v; }
    float getRadialAccelVar() const { return _radialAccelVar; }
    void setRadialAccelVar(float v) { _radialAccelVar = v; }
    float getTangentialAccel() const { return _tangentialAccel; }
    void setTangentialAccel(float v) { _tangentialAccel = v; }
    float getTangentialAccelVar() const { return _tangentialAccelVar; }
    void setTangentialAccelVar(float v) { _tangentialAccelVar = v; }
    bool getRotationIsDir() const { return _rotationIsDir; }
    void setRotationIsDir(bool v) { _rotationIsDir = v; }

    // Radius mode.
    float getStartRadius() const { return _startRadius; }
    void setStartRadius(float v) { _startRadius = v; }
    float getStartRadiusVar() const { return _startRadiusVar; }
    void setStartRadiusVar(float v) { _startRadiusVar = v; }
    float getEndRadius() const { return _endRadius; }
    void setEndRadius(float v) { _endRadius = v; }
    float getEndRadiusVar() const { return _endRadiusVar; }
    void setEndRadiusVar(float v) { _endRadiusVar = v; }
    float getRotatePerSecond() const { return _rotatePerSecond; }
    void setRotatePerSecond(float v) { _rotatePerSecond = v; }
    float getRotatePerSecondVar() const { return _rotatePerSecondVar; }
    void setRotatePerSecondVar(float v) { _rotatePerSecondVar = v; }

    // Size (points), colour, spin (degrees).
    float getStartSize() const { return _startSize; }
    void setStartSize(float v) { _startSize = v; }
    float getStartSizeVar() const { return _startSizeVar; }
    void setStartSizeVar(float v) { _startSizeVar = v; }
    float getEndSize() const { return _endSize; }
    void setEndSize(float v) { _endSize = v; }
    float getEndSizeVar() const { return _endSizeVar; }
    void setEndSizeVar(float v) { _endSizeVar = v; }
    const Color4F& getStartColor() const { return _startColor; }
    void setStartColor(const Color4F& c) { _startColor = c; }
    const Color4F& getStartColorVar() const { return _startColorVar; }
    void setStartColorVar(const Color4F& c) { _startColorVar = c; }
    const Color4F& getEndColor() const { return _endColor; }
    void setEndColor(const Color4F& c) { _endColor = c; }
    const Color4F& getEndColorVar() const { return _endColorVar; }
    void setEndColorVar(const Color4F& c) { _endColorVar = c; }
    float getStartSpin() const { return _startSpin; }
    void setStartSpin(float v) { _startSpin = v; }
    float getStartSpinVar() const { return _startSpinVar; }
    void setStartSpinVar(float v) { _startSpinVar = v; }
    float getEndSpin() const { return _endSpin; }
    void setEndSpin(float v) { _endSpin = v; }
    float getEndSpinVar() const { return _endSpinVar; }
    void setEndSpinVar(float v) { _endSpinVar = v; }

    // Emitter offset from the node's origin and the spread of birth points around it.
    const Vec2& getSourcePosition() const { return _sourcePosition; }
    void setSourcePosition(const Vec2& p) { _sourcePosition = p; }
    const Vec2& getPosVar() const { return _posVar; }
    void setPosVar(const Vec2& v) { _posVar = v; }

    // ---- drawing --------------------------------------------------------------------------------
    // Retained; null goes back to the built-in soft white dot.
    void setTexture(Texture2D* texture);
    // The picture in use (the built-in dot when none was given and a GL context exists).
    Texture2D* getTexture();
    // The file the texture was asked from ("" for none).
    const std::string& getTextureFile() const { return _textureFile; }
    // True when the built-in dot stands in for a missing picture.
    bool isUsingBuiltInTexture() const { return _usingBuiltInTexture; }
    void setBlendFunc(const BlendFunc& blend) { _blendFunc = blend; _blendSet = true; }
    const BlendFunc& getBlendFunc() const { return _blendFunc; }

    void onEnter() override;
    void update(float dt) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    // The built-in soft white dot (made once per context; null without GL).
    static Texture2D* getBuiltInDotTexture();

  protected:
    // Births one particle; false when the pool is full.
    bool addParticle();
    void initParticle(Particle& p);
    // Rebuilds the quads from the particles.
    void updateQuads();
    float random11();

    std::vector<Particle> _particles;
    int _particleCount = 0;
    int _totalParticles = 0;
    bool _isActive = true;
    float _elapsed = 0;
    float _emitCounter = 0;
    bool _autoRemoveOnFinish = false;

    float _duration = DURATION_INFINITY;
    Mode _emitterMode = Mode::GRAVITY;
    PositionType _positionType = PositionType::FREE;
    float _emissionRate = 0;
    float _life = 0, _lifeVar = 0;
    float _angle = 0, _angleVar = 0;
    Vec2 _gravity;
    float _speed = 0, _speedVar = 0;
    float _radialAccel = 0, _radialAccelVar = 0;
    float _tangentialAccel = 0, _tangentialAccelVar = 0;
    bool _rotationIsDir = false;
    float _startRadius = 0, _startRadiusVar = 0, _endRadius = 0, _endRadiusVar = 0;
    float _rotatePerSecond = 0, _rotatePerSecondVar = 0;
    float _startSize = 0, _startSizeVar = 0, _endSize = 0, _endSizeVar = 0;
    Color4F _startColor, _startColorVar, _endColor, _endColorVar;
    float _startSpin = 0, _startSpinVar = 0, _endSpin = 0, _endSpinVar = 0;
    Vec2 _sourcePosition, _posVar;

    Texture2D* _texture = nullptr;
    std::string _textureFile;
    bool _usingBuiltInTexture = false;
    // The file was asked for (once) or a texture was set.
    bool _textureTried = false;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    bool _blendSet = false;
    std::vector<V3F_C4B_T2F_Quad> _quads;
    QuadCommand _quadCommand;
    ProgramState* _programState = nullptr;
    std::mt19937 _rng{5489u};
};

}  // namespace engine
