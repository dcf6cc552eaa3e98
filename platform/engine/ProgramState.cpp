/*
 * Stores uniform values by name for one shader program and uploads them when a draw needs them.
 * Setters only record a value in a slot; apply makes the program current, sets the engine's own
 * uniforms and then walks the slots in the order they were first set. A signature condenses
 * program and values into one number, so that equal states can be recognised without comparing
 * them field by field. States are either made individually or shared as one default per program,
 * and each retains its program and textures.
 */
#include "engine/ProgramState.h"

#include <cstring>
#include <unordered_map>

#include "engine/Signature.h"
#include "engine/Texture2D.h"

namespace engine {
namespace {

// The map owns one reference to each state. A state retains its program, so the pointer used as
// key stays valid while the entry exists.
std::unordered_map<ShaderProgram*, ProgramState*>& defaults() {
    static std::unordered_map<ShaderProgram*, ProgramState*> map;
    return map;
}

}  // namespace

// The result is autoreleased: a caller that keeps it must retain it.
ProgramState* ProgramState::create(ShaderProgram* program) {
    if (!program) return nullptr;
    auto* s = new ProgramState(program);
    s->autorelease();
    return s;
}

// Everyone asking for the same program gets the same object, so a uniform set on it shows up for
// all its users. Use create for private values.
ProgramState* ProgramState::getOrCreateWithProgram(ShaderProgram* program) {
    if (!program) return nullptr;
    auto& map = defaults();
    auto it = map.find(program);
    if (it != map.end()) return it->second;
    auto* s = new ProgramState(program);
    map[program] = s;
    return s;
}

void ProgramState::purgeDefaults() {
    auto& map = defaults();
    // The map is emptied before anything is released, so destructors run by the releases never
    // meet a half-purged map.
    auto copy = map;
    map.clear();
    for (auto& e : copy) e.second->release();
}

ProgramState::ProgramState(ShaderProgram* program) : _program(program) {
    if (_program) _program->retain();
}

ProgramState::~ProgramState() {
    for (auto& u : _uniforms) {
        if (u.second.texture) u.second.texture->release();
    }
    if (_program) _program->release();
}

// Finds the slot by linear search or appends one. The reference points into a growing container,
// so use it before asking for another slot. Changing the kind leaves the other fields alone; a
// texture held from before stays retained.
ProgramState::Uniform& ProgramState::slot(const std::string& name, Kind kind) {
    for (auto& u : _uniforms) {
        if (u.first == name) {
            u.second.kind = kind;
            return u.second;
        }
    }
    _uniforms.emplace_back(name, Uniform());
    _uniforms.back().second.kind = kind;
    return _uniforms.back().second;
}

void ProgramState::setUniformInt(const std::string& name, int value) {
    slot(name, Kind::INT).i = value;
}

void ProgramState::setUniformFloat(const std::string& name, float value) {
    slot(name, Kind::FLOAT).f[0] = value;
}

void ProgramState::setUniformVec2(const std::string& name, const Vec2& value) {
    Uniform& u = slot(name, Kind::VEC2);
    u.f[0] = value.x;
    u.f[1] = value.y;
}

void ProgramState::setUniformVec3(const std::string& name, const Vec3& value) {
    Uniform& u = slot(name, Kind::VEC3);
    u.f[0] = value.x;
    u.f[1] = value.y;
    u.f[2] = value.z;
}

void ProgramState::setUniformVec4(const std::string& name, const Color4F& value) {
    setUniformVec4(name, value.r, value.g, value.b, value.a);
}

void ProgramState::setUniformVec4(const std::string& name, float x, float y, float z, float w) {
    Uniform& u = slot(name, Kind::VEC4);
    u.f[0] = x;
    u.f[1] = y;
    u.f[2] = z;
    u.f[3] = w;
}

void ProgramState::setUniformMat4(const std::string& name, const Mat4& value) {
    std::memcpy(slot(name, Kind::MAT4).f, value.m, sizeof value.m);
}

void ProgramState::setUniformTexture(const std::string& name, Texture2D* texture) {
    bool isNew = true;
    for (auto& u : _uniforms) isNew = isNew && u.first != name;
    Uniform& u = slot(name, Kind::TEXTURE);
    // A texture uniform keeps its unit when its texture is replaced. Once the units run out,
    // further textures all get the last one: with 8 units that would be unit 7.
    if (isNew || u.unit == 0) u.unit = _nextUnit < GLStateCache::MAX_TEXTURE_UNITS ? _nextUnit++ : GLStateCache::MAX_TEXTURE_UNITS - 1;
    // Retain first, then release, so setting the same texture again cannot destroy it.
    if (texture) texture->retain();
    if (u.texture) u.texture->release();
    u.texture = texture;
}

void ProgramState::setUniformCallback(const std::string& name, const std::function<void(ShaderProgram*, GLint)>& fn) {
    slot(name, Kind::CALLBACK).callback = fn;
}

// Returns false, leaving out untouched, when the state cannot be summed up: a callback may do
// anything, and a texture with content version 0 offers nothing to detect changes by. Slots are
// hashed in insertion order, so the same values set in a different order may give a different
// signature.
bool ProgramState::signature(uint64_t* out) const {
    Signature sig;
    sig.add(reinterpret_cast<uintptr_t>(_program)).add(_program ? _program->getProgram() : 0);
    for (const auto& entry : _uniforms) {
        const Uniform& u = entry.second;
        sig.add(entry.first.data(), entry.first.size()).add(static_cast<uint64_t>(u.kind));
        switch (u.kind) {
            case Kind::INT:
                sig.add(static_cast<uint64_t>(static_cast<uint32_t>(u.i)));
                break;
            case Kind::TEXTURE:
                if (u.texture && !u.texture->getContentVersion()) return false;
                sig.add(u.unit).add(u.texture ? u.texture->getName() : 0).add(u.texture ? u.texture->getContentVersion() : 0);
                break;
            case Kind::CALLBACK:
                return false;
            default:
                // Hashes the whole float array whatever the kind, so leftovers from an earlier,
                // wider value count as well.
                sig.add(u.f, sizeof u.f);
                break;
        }
    }
    *out = sig.value();
    return true;
}

void ProgramState::apply(const Mat4& modelView) {
    if (!_program) return;
    // GL uniform calls act on the program in use, so this must come before any upload.
    _program->use();
    // Runs before the loop, so a stored uniform with the same name as a built-in one overrides it.
    _program->setUniformsForBuiltins(modelView);
    GLStateCache* cache = GLStateCache::getInstance();
    for (auto& entry : _uniforms) {
        GLint loc = _program->getUniformLocation(entry.first);
        if (loc < 0) continue;  // the program lacks it: stored, ignored
        Uniform& u = entry.second;
        switch (u.kind) {
            case Kind::INT:
                _program->setUniformLocationWith1i(loc, u.i);
                break;
            case Kind::FLOAT:
                _program->setUniformLocationWith1f(loc, u.f[0]);
                break;
            case Kind::VEC2:
                _program->setUniformLocationWith2f(loc, u.f[0], u.f[1]);
                break;
            case Kind::VEC3:
                _program->setUniformLocationWith3f(loc, u.f[0], u.f[1], u.f[2]);
                break;
            case Kind::VEC4:
                _program->setUniformLocationWith4f(loc, u.f[0], u.f[1], u.f[2], u.f[3]);
                break;
            case Kind::MAT4:
                _program->setUniformLocationWithMatrix4fv(loc, u.f, 1);
                break;
            case Kind::TEXTURE:
                cache->bindTexture2D(u.unit, u.texture ? u.texture->getName() : 0);
                // The sampler receives the unit number, not the texture's GL name. A null texture
                // binds 0 to the unit, which clears what an earlier draw left there.
                _program->setUniformLocationWith1i(loc, static_cast<GLint>(u.unit));
                break;
            case Kind::CALLBACK:
                if (u.callback) u.callback(_program, loc);
                break;
        }
    }
}

}  // namespace engine
