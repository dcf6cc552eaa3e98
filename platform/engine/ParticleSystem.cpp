/*
 * Simulates a fixed-size pool of particles and draws the live ones as textured quads.
 * Initialisation fills the emitter settings and sizes the pool; after that each update ages and
 * moves the live particles, drops the dead and emits new ones, and draw() turns the survivors into
 * quads for the renderer. The live particles are the first _particleCount slots of _particles, a
 * rule that emission, death, resizing and drawing all rely on. Textures need a graphics context,
 * so loading can wait until the first draw that has something to show.
 */
#include "engine/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/FileUtils.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/ProgramCache.h"
#include "engine/ProgramState.h"
#include "engine/Renderer.h"
#include "engine/SceneRunner.h"
#include "engine/GLView.h"
#include "engine/Texture2D.h"
#include "engine/TextureCache.h"

namespace engine {

namespace {

const char* kTag = "engine";
constexpr float kPi = 3.14159265358979f;
const char* kDotKey = "/engine/builtin/particle_dot";
constexpr int kDotSize = 32;

float rad(float degrees) {
    return degrees * kPi / 180.0f;
}

float clamp01(float v) {
    return std::min(1.0f, std::max(0.0f, v));
}

// Clamps before rounding to the nearest step, so 0.5 becomes 128 and 1.2 becomes 255 instead of
// wrapping.
uint8_t toByte(float v) {
    return static_cast<uint8_t>(std::lround(clamp01(v) * 255.0f));
}

float num(const ValueMap& d, const char* key) {
    return valueFor(d, key).asFloat();
}

// Each link is tested because a system can be set up before the runner or its view exists.
bool glReady() {
    SceneRunner* runner = SceneRunner::getInstance();
    return runner && runner->getGLView() && runner->getGLView()->isOpenGLReady();
}

}  // namespace

// ---- creation -----------------------------------------------------------------------------------

ParticleSystem* ParticleSystem::create(const std::string& plistFile) {
    auto* ps = new ParticleSystem();
    if (!ps->initWithFile(plistFile)) {
        // Not yet autoreleased at this point, so a failed system is deleted directly.
        delete ps;
        return nullptr;
    }
    ps->autorelease();
    return ps;
}

ParticleSystem* ParticleSystem::createWithTotalParticles(int numberOfParticles) {
    auto* ps = new ParticleSystem();
    if (!ps->initWithTotalParticles(numberOfParticles)) {
        delete ps;
        return nullptr;
    }
    ps->autorelease();
    return ps;
}

ParticleSystem::ParticleSystem() = default;

// Gives back the references taken in setTexture() and draw().
ParticleSystem::~ParticleSystem() {
    if (_texture) _texture->release();
    if (_programState) _programState->release();
}

bool ParticleSystem::init() {
    return initWithTotalParticles(150);
}

bool ParticleSystem::initWithTotalParticles(int numberOfParticles) {
    if (!Node::init()) return false;
    // An out-of-range count fails creation here, before the pool is sized; setTotalParticles()
    // called on its own clamps it instead.
    if (numberOfParticles < 0 || numberOfParticles > MAX_TOTAL_PARTICLES) {
        logPrint(LOG_ERROR, kTag, "ParticleSystem: particle count %d outside 0 .. %d", numberOfParticles,
                 MAX_TOTAL_PARTICLES);
        return false;
    }
    setTotalParticles(numberOfParticles);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _isActive = true;
    return true;
}

bool ParticleSystem::initWithFile(const std::string& plistFile) {
    FileUtils* fu = FileUtils::getInstance();
    std::string full = fu->fullPathForFilename(plistFile);
    if (full.empty()) {
        logPrint(LOG_ERROR, kTag, "ParticleSystem: file \"%s\" not found", plistFile.c_str());
        return false;
    }
    ValueMap dict = fu->getValueMapFromFile(full);
    // An empty dictionary counts as a failed read, as there would be nothing to configure from.
    if (dict.empty()) {
        logPrint(LOG_ERROR, kTag, "ParticleSystem: \"%s\" is not a readable property list", plistFile.c_str());
        return false;
    }
    // Keeps the trailing slash, so "fx/fire.plist" gives "fx/" and a texture name can be appended
    // directly; a path without a slash gives an empty prefix.
    size_t slash = full.rfind('/');
    std::string dirname = slash == std::string::npos ? std::string() : full.substr(0, slash + 1);
    return initWithDictionary(dict, dirname);
}

bool ParticleSystem::initWithDictionary(const ValueMap& d, const std::string& dirname) {
    if (!d.contains("maxParticles")) {
        logPrint(LOG_ERROR, kTag, "ParticleSystem: no \"maxParticles\" in the configuration");
        return false;
    }
    int total = valueFor(d, "maxParticles").asInt();
    // Must come before the settings below, because the emission rate is worked out from the
    // _totalParticles set here.
    if (!initWithTotalParticles(total)) return false;

    // A missing duration means endless emission, not zero seconds.
    _duration = d.contains("duration") ? num(d, "duration") : DURATION_INFINITY;
    _angle = num(d, "angle");
    _angleVar = num(d, "angleVariance");
    if (d.contains("blendFuncSource") && d.contains("blendFuncDestination"))
        setBlendFunc({static_cast<uint32_t>(valueFor(d, "blendFuncSource").asInt()),
                      static_cast<uint32_t>(valueFor(d, "blendFuncDestination").asInt())});

    _startColor = Color4F(num(d, "startColorRed"), num(d, "startColorGreen"), num(d, "startColorBlue"),
                          num(d, "startColorAlpha"));
    _startColorVar = Color4F(num(d, "startColorVarianceRed"), num(d, "startColorVarianceGreen"),
                             num(d, "startColorVarianceBlue"), num(d, "startColorVarianceAlpha"));
    _endColor = Color4F(num(d, "finishColorRed"), num(d, "finishColorGreen"), num(d, "finishColorBlue"),
                        num(d, "finishColorAlpha"));
    _endColorVar = Color4F(num(d, "finishColorVarianceRed"), num(d, "finishColorVarianceGreen"),
                           num(d, "finishColorVarianceBlue"), num(d, "finishColorVarianceAlpha"));

    _startSize = num(d, "startParticleSize");
    _startSizeVar = num(d, "startParticleSizeVariance");
    // Without a finish size the sentinel is stored, and initParticle() then keeps each particle at
    // its starting size.
    _endSize = d.contains("finishParticleSize") ? num(d, "finishParticleSize") : START_SIZE_EQUAL_TO_END_SIZE;
    _endSizeVar = num(d, "finishParticleSizeVariance");

    _sourcePosition = Vec2(num(d, "sourcePositionx"), num(d, "sourcePositiony"));
    _posVar = Vec2(num(d, "sourcePositionVariancex"), num(d, "sourcePositionVariancey"));

    _startSpin = num(d, "rotationStart");
    _startSpinVar = num(d, "rotationStartVariance");
    _endSpin = num(d, "rotationEnd");
    _endSpinVar = num(d, "rotationEndVariance");

    int emitter = valueFor(d, "emitterType").asInt();
    // Checked before the cast, so that _emitterMode only ever receives one of the two known modes
    // from a file.
    if (emitter != 0 && emitter != 1) {
        logPrint(LOG_WARN, kTag, "ParticleSystem: unknown emitterType %d, using gravity", emitter);
        emitter = 0;
    }
    _emitterMode = static_cast<Mode>(emitter);
    int positionType = valueFor(d, "positionType").asInt();
    // A value outside 0 .. 2 falls back to FREE without a log line.
    _positionType = positionType >= 0 && positionType <= 2 ? static_cast<PositionType>(positionType)
                                                           : PositionType::FREE;

    _gravity = Vec2(num(d, "gravityx"), num(d, "gravityy"));
    _speed = num(d, "speed");
    _speedVar = num(d, "speedVariance");
    _radialAccel = num(d, "radialAcceleration");
    _radialAccelVar = num(d, "radialAccelVariance");
    _tangentialAccel = num(d, "tangentialAcceleration");
    _tangentialAccelVar = num(d, "tangentialAccelVariance");
    _rotationIsDir = valueFor(d, "rotationIsDir").asBool();

    // Particles start at maxRadius and travel to minRadius, so the usual setting with the larger
    // maximum draws them inwards. A missing minRadius keeps the radius constant.
    _startRadius = num(d, "maxRadius");
    _startRadiusVar = num(d, "maxRadiusVariance");
    _endRadius = d.contains("minRadius") ? num(d, "minRadius") : START_RADIUS_EQUAL_TO_END_RADIUS;
    _endRadiusVar = num(d, "minRadiusVariance");
    _rotatePerSecond = num(d, "rotatePerSecond");
    _rotatePerSecondVar = num(d, "rotatePerSecondVariance");

    _life = num(d, "particleLifespan");
    _lifeVar = num(d, "particleLifespanVariance");
    // This rate fills the pool in one average lifetime: 100 particles living 2 seconds give 50
    // births per second. A lifespan of zero or less gives rate 0, with which update() emits
    // nothing.
    _emissionRate = _life > 0 ? static_cast<float>(_totalParticles) / _life : 0;

    std::string textureName = valueFor(d, "textureFileName").asString();
    if (!textureName.empty()) {
        // A refused name leaves _textureFile unset, so getTexture() goes on to the built-in dot
        // and the system still initialises.
        if (FileUtils::hasParentReference(textureName)) {
            logPrint(LOG_WARN, kTag, "ParticleSystem: texture name \"%s\" refused", textureName.c_str());
        } else {
            // A relative name is looked up beside the property list it came from.
            _textureFile = FileUtils::isAbsolutePath(textureName) ? textureName : dirname + textureName;
            // Without a context yet, the picture loads at the first draw.
            if (glReady()) getTexture();
        }
    }
    return true;
}

// ---- running ------------------------------------------------------------------------------------

void ParticleSystem::setTotalParticles(int total) {
    if (total < 0 || total > MAX_TOTAL_PARTICLES) {
        logPrint(LOG_WARN, kTag, "ParticleSystem: total %d clamped to 0 .. %d", total, MAX_TOTAL_PARTICLES);
        total = std::min(MAX_TOTAL_PARTICLES, std::max(0, total));
    }
    _totalParticles = total;
    _particles.resize(static_cast<size_t>(total));
    // Shrinking the pool cuts off the live particles beyond the new end, so the count has to
    // follow or later loops would index past the vector.
    _particleCount = std::min(_particleCount, total);
}

// Ends births only; particles already alive keep moving in update() until their time runs out.
void ParticleSystem::stopSystem() {
    _isActive = false;
    _elapsed = _duration;
    _emitCounter = 0;
}

// Discards the live particles simply by zeroing the count; their slots are overwritten when new
// ones are born.
void ParticleSystem::resetSystem() {
    _isActive = true;
    _elapsed = 0;
    _emitCounter = 0;
    _particleCount = 0;
}

// Scales a variance to either side of its base value: a base of 10 with variance 2 gives values
// from 8 to about 12.
float ParticleSystem::random11() {
    return std::uniform_real_distribution<float>(-1.0f, 1.0f)(_rng);
}

// Takes the slot just past the live ones, and returns false without changing anything when the
// pool is full.
bool ParticleSystem::addParticle() {
    if (_particleCount >= _totalParticles) return false;
    initParticle(_particles[static_cast<size_t>(_particleCount)]);
    ++_particleCount;
    return true;
}

// Draws each property as base plus or minus variance, then stores the change per second that
// carries it from its start value to its end value over this particle's own lifetime. update()
// then only has to add rate times dt.
void ParticleSystem::initParticle(Particle& p) {
    // The slot may still hold a dead particle's values, and not every field is written in every
    // mode.
    p = Particle();
    // A large variance can push the lifetime below zero; it is held at zero, and such a particle
    // dies in the next update.
    p.timeToLive = std::max(0.0f, _life + _lifeVar * random11());
    p.pos = Vec2(_sourcePosition.x + _posVar.x * random11(), _sourcePosition.y + _posVar.y * random11());

    Color4F start(clamp01(_startColor.r + _startColorVar.r * random11()),
                  clamp01(_startColor.g + _startColorVar.g * random11()),
                  clamp01(_startColor.b + _startColorVar.b * random11()),
                  clamp01(_startColor.a + _startColorVar.a * random11()));
    Color4F end(clamp01(_endColor.r + _endColorVar.r * random11()), clamp01(_endColor.g + _endColorVar.g * random11()),
                clamp01(_endColor.b + _endColorVar.b * random11()), clamp01(_endColor.a + _endColorVar.a * random11()));
    p.color = start;
    // Stands in as a divisor for a zero lifetime, so none of the rates below divides by zero.
    float life = p.timeToLive > 0 ? p.timeToLive : 1;
    // Alpha going from 1 to 0 over 2 seconds gives -0.5 per second.
    p.deltaColor = Color4F((end.r - start.r) / life, (end.g - start.g) / life, (end.b - start.b) / life,
                           (end.a - start.a) / life);

    float startSize = std::max(0.0f, _startSize + _startSizeVar * random11());
    p.size = startSize;
    // Compared exactly, as the sentinel is a marker assigned as is and not a computed size.
    if (_endSize == START_SIZE_EQUAL_TO_END_SIZE) {
        p.deltaSize = 0;
    } else {
        float endSize = std::max(0.0f, _endSize + _endSizeVar * random11());
        p.deltaSize = (endSize - startSize) / life;
    }

    float startSpin = _startSpin + _startSpinVar * random11();
    float endSpin = _endSpin + _endSpinVar * random11();
    p.rotation = startSpin;
    p.deltaRotation = (endSpin - startSpin) / life;

    // Remembers where the node was at birth, in world space for FREE and in the parent's space for
    // RELATIVE. updateQuads() uses this to undo later movement of the node; the remaining type
    // stores nothing and its particles travel with the node.
    if (_positionType == PositionType::FREE)
        p.startPos = convertToWorldSpace(Vec2::ZERO);
    else if (_positionType == PositionType::RELATIVE)
        p.startPos = _position;

    float a = rad(_angle + _angleVar * random11());
    if (_emitterMode == Mode::GRAVITY) {
        float s = _speed + _speedVar * random11();
        p.dir = Vec2(std::cos(a), std::sin(a)) * s;
        p.radialAccel = _radialAccel + _radialAccelVar * random11();
        p.tangentialAccel = _tangentialAccel + _tangentialAccelVar * random11();
        // Turns the picture's right-hand side along the direction of flight. The sign is flipped
        // because updateQuads() negates rotation again: flying straight up gives -90 here and a 90
        // degree counterclockwise turn on screen. It is set once at birth and does not follow
        // later changes of direction.
        if (_rotationIsDir) p.rotation = -std::atan2(p.dir.y, p.dir.x) * 180.0f / kPi;
    } else {
        float startRadius = _startRadius + _startRadiusVar * random11();
        p.radius = startRadius;
        if (_endRadius == START_RADIUS_EQUAL_TO_END_RADIUS) {
            p.deltaRadius = 0;
        } else {
            float endRadius = _endRadius + _endRadiusVar * random11();
            p.deltaRadius = (endRadius - startRadius) / life;
        }
        p.angle = a;
        // Holds radians per second despite the field's name, since update() adds it straight to
        // p.angle, which is in radians.
        p.degreesPerSecond = rad(_rotatePerSecond + _rotatePerSecondVar * random11());
        // Replaces the position drawn earlier, so the position variance has no effect in this
        // mode. The minus signs put angle 0 to the left of the source, and update() must use the
        // same formula or particles would jump after birth.
        p.pos = _sourcePosition + Vec2(-std::cos(a) * p.radius, -std::sin(a) * p.radius);
    }
}

void ParticleSystem::onEnter() {
    Node::onEnter();
    scheduleUpdate();
}

// Advances one step in a fixed order: deaths and movement, then births, then the check for
// removal. A particle born in this step is first moved in the next one.
void ParticleSystem::update(float dt) {
    for (int i = 0; i < _particleCount;) {
        Particle& p = _particles[static_cast<size_t>(i)];
        p.timeToLive -= dt;
        if (p.timeToLive <= 0) {
            // The last live particle takes the dead one's slot.
            if (i != _particleCount - 1) _particles[static_cast<size_t>(i)] = _particles[static_cast<size_t>(_particleCount - 1)];
            // The index stays where it is, because the particle just moved into this slot has not
            // been stepped yet.
            --_particleCount;
            continue;
        }
        if (_emitterMode == Mode::GRAVITY) {
            // Acceleration is split along the line from the source to the particle and along that
            // line turned 90 degrees counterclockwise: a particle to the right of the source has
            // radial (1, 0) and tangential (0, 1).
            Vec2 offset = p.pos - _sourcePosition;
            Vec2 radial = offset.getNormalized();
            Vec2 tangential(-radial.y, radial.x);
            Vec2 accel = radial * p.radialAccel + tangential * p.tangentialAccel + _gravity;
            // Velocity changes before position, so this step's acceleration already affects this
            // step's movement.
            p.dir += accel * dt;
            p.pos += p.dir * dt;
        } else {
            p.angle += p.degreesPerSecond * dt;
            p.radius += p.deltaRadius * dt;
            p.pos = _sourcePosition + Vec2(-std::cos(p.angle) * p.radius, -std::sin(p.angle) * p.radius);
        }
        // A frame that is long compared with the lifetime can overshoot the end colour, so each
        // channel is held in range.
        p.color.r = clamp01(p.color.r + p.deltaColor.r * dt);
        p.color.g = clamp01(p.color.g + p.deltaColor.g * dt);
        p.color.b = clamp01(p.color.b + p.deltaColor.b * dt);
        p.color.a = clamp01(p.color.a + p.deltaColor.a * dt);
        p.size = std::max(0.0f, p.size + p.deltaSize * dt);
        p.rotation += p.deltaRotation * dt;
        ++i;
    }

    // Births after the deaths of this step, so a freed slot is taken at once.
    if (_isActive && _emissionRate > 0) {
        float interval = 1.0f / _emissionRate;
        // Time not used up by a birth carries over. At 50 births per second the interval is 0.02,
        // so a step of 0.05 emits two particles and leaves 0.01 for the next.
        _emitCounter += dt;
        // A small tolerance keeps exact multiples of the interval from slipping a frame.
        while (_particleCount < _totalParticles && _emitCounter >= interval - 1e-5f) {
            addParticle();
            _emitCounter -= interval;
        }
        // While the pool is full at most one birth waits (no burst when slots free up).
        _emitCounter = std::min(_emitCounter, interval);
        _elapsed += dt;
        // stopSystem() also clears the counter, so no leftover birth is kept once the duration has
        // passed.
        if (_duration != DURATION_INFINITY && _duration < _elapsed) stopSystem();
    }

    // Waits until emission has stopped and the last particle has died, so the effect fades out
    // instead of being cut off.
    if (!_isActive && _particleCount == 0 && _autoRemoveOnFinish) {
        unscheduleUpdate();
        // Removal can drop the last reference to this node, so nothing may touch its members
        // afterwards.
        if (_parent) removeFromParentAndCleanup(true);
    }
}

// ---- drawing ------------------------------------------------------------------------------------

Texture2D* ParticleSystem::getBuiltInDotTexture() {
    if (!glReady()) return nullptr;
    TextureCache* cache = TextureCache::getInstance();
    if (!cache) return nullptr;
    // The dot is built once and then shared through the cache under its key for as long as the
    // cache holds it.
    if (Texture2D* t = cache->getTextureForKey(kDotKey)) return t;
    // A white disc whose alpha falls off smoothly towards the rim.
    std::vector<unsigned char> px(kDotSize * kDotSize * 4);
    // The centre lies between the middle pixels, at 15.5 for a size of 32, which keeps the disc
    // symmetrical.
    const float c = (kDotSize - 1) / 2.0f;
    for (int y = 0; y < kDotSize; ++y) {
        for (int x = 0; x < kDotSize; ++x) {
            float d = std::sqrt((x - c) * (x - c) + (y - c) * (y - c)) / (kDotSize / 2.0f);
            float a = clamp01(1 - d);
            // Smooths the linear falloff so that it levels out at the centre and the rim: 0.5
            // stays 0.5, while 0.25 drops to about 0.16.
            a = a * a * (3 - 2 * a);
            unsigned char* p = &px[static_cast<size_t>((y * kDotSize + x) * 4)];
            p[0] = p[1] = p[2] = 255;
            p[3] = toByte(a);
        }
    }
    auto* image = new Image();
    Texture2D* texture = nullptr;
    if (image->initWithRawData(px.data(), px.size(), kDotSize, kDotSize, true))
        texture = cache->addImage(image, kDotKey);
    // Ends this function's own reference to the image. The returned texture is not retained here;
    // setTexture() does that for the system that uses it.
    image->release();
    return texture;
}

void ParticleSystem::setTexture(Texture2D* texture) {
    // An explicit choice, even null, also ends the wait for the configured file, so getTexture()
    // will not replace it with that file later.
    _textureTried = true;
    if (texture == _texture) return;
    // The new texture is retained before the old one is released, so the swap never depends on a
    // texture that has just been let go.
    if (texture) texture->retain();
    if (_texture) _texture->release();
    _texture = texture;
    _usingBuiltInTexture = false;
    // Blending must match how the pixels store alpha, so it follows the texture unless _blendSet
    // says it is already settled.
    if (!_blendSet && _texture)
        _blendFunc = _texture->hasPremultipliedAlpha() ? BlendFunc::ALPHA_PREMULTIPLIED : BlendFunc::ALPHA_NON_PREMULTIPLIED;
}

Texture2D* ParticleSystem::getTexture() {
    // The context test belongs to the condition so that the single attempt is not spent before
    // loading is possible.
    if (!_texture && !_textureFile.empty() && !_textureTried && glReady()) {
        // Set before the attempt, so a missing file is tried and logged once and not on every
        // draw.
        _textureTried = true;
        if (TextureCache* cache = TextureCache::getInstance()) {
            if (Texture2D* t = cache->addImage(_textureFile)) setTexture(t);
        }
        if (!_texture)
            logPrint(LOG_WARN, kTag, "ParticleSystem: texture \"%s\" missing, using the built-in dot",
                     _textureFile.c_str());
    }
    if (!_texture) {
        if (Texture2D* dot = getBuiltInDotTexture()) {
            setTexture(dot);
            // Has to follow setTexture(), which clears this flag.
            _usingBuiltInTexture = true;
        }
    }
    return _texture;
}

// Rebuilds one quad per live particle, in pool order and in the node's own space, with the node's
// displayed colour and opacity mixed in.
void ParticleSystem::updateQuads() {
    _quads.resize(static_cast<size_t>(_particleCount));
    bool premultiplied = _texture && _texture->hasPremultipliedAlpha();
    float opacity = _displayedOpacity / 255.0f;
    float tr = _displayedColor.r / 255.0f, tg = _displayedColor.g / 255.0f, tb = _displayedColor.b / 255.0f;
    for (int i = 0; i < _particleCount; ++i) {
        const Particle& p = _particles[static_cast<size_t>(i)];
        Vec2 centre = p.pos;
        // Subtracts the node's movement since birth, so emitted particles stay behind when it
        // moves. For RELATIVE, a particle at x = 5 born with the node at 100 is drawn at -25 once
        // the node reaches 130, which is still 105 on the parent.
        if (_positionType == PositionType::FREE)
            centre = convertToNodeSpace(p.startPos) + p.pos;
        else if (_positionType == PositionType::RELATIVE)
            centre = p.pos + (p.startPos - _position);
        float a = p.color.a * opacity;
        // With premultiplied textures the colour has to be scaled by alpha too, or faded particles
        // would look too bright: white at alpha 0.5 becomes 128 in all four channels.
        float k = premultiplied ? a : 1.0f;
        Color4B col(toByte(p.color.r * tr * k), toByte(p.color.g * tg * k), toByte(p.color.b * tb * k), toByte(a));
        float h = p.size / 2;
        // Spin turns clockwise on screen, as node rotation does.
        float r = -rad(p.rotation);
        float cs = std::cos(r), sn = std::sin(r);
        // Rotates a corner around the particle's centre; the corners passed in lie half the size
        // away on each axis.
        auto corner = [&](float x, float y) { return Vec3(centre.x + x * cs - y * sn, centre.y + x * sn + y * cs, 0); };
        V3F_C4B_T2F_Quad& q = _quads[static_cast<size_t>(i)];
        q.bl.vertices = corner(-h, -h);
        q.br.vertices = corner(h, -h);
        q.tl.vertices = corner(-h, h);
        q.tr.vertices = corner(h, h);
        q.bl.colors = q.br.colors = q.tl.colors = q.tr.colors = col;
        // Pictures are stored top row first: v = 0 is the top.
        q.tl.texCoords = Tex2F(0, 0);
        q.tr.texCoords = Tex2F(1, 0);
        q.bl.texCoords = Tex2F(0, 1);
        q.br.texCoords = Tex2F(1, 1);
    }
}

void ParticleSystem::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    // Leaves before getTexture(), so a system with no live particles does not trigger a texture
    // load.
    if (!renderer || _particleCount == 0) return;
    Texture2D* texture = getTexture();
    if (!texture) return;
    // Created at the first draw that has a texture and retained for later ones; if the program is
    // not available, this draw is skipped and the next one tries again.
    if (!_programState) {
        ShaderProgram* program = ProgramCache::getInstance()->getProgram(SHADER_POSITION_TEXTURE_COLOR);
        if (!program) return;
        _programState = ProgramState::getOrCreateWithProgram(program);
        if (!_programState) return;
        _programState->retain();
    }
    // Runs after getTexture(), because the colours depend on whether the texture now in _texture
    // is premultiplied.
    updateQuads();
    // The command receives a pointer into _quads; both are members, so they outlast this call, but
    // resizing _quads can move the data, which is why the command is set up again on each draw.
    _quadCommand.init(_globalZOrder, texture, _programState, _blendFunc, _quads.data(), _quads.size(), transform,
                      flags);
    renderer->addCommand(&_quadCommand);
}

}  // namespace engine
