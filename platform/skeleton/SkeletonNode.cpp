/*
 * Plays bone animations on a scene node and draws the posed slots as textured quads, or shows the
 * page as a child sprite when the skeleton has no bones. Loading fills the data, the pose that
 * refers to it and the texture, in that order. Each update moves the tracks' clocks first, firing
 * completion listeners and handing over to queued entries, and then rebuilds the pose once.
 * Drawing turns that pose into quads with the current tint. Tracks hold plain pointers to entries
 * owned by _entries, so listeners may switch or clear tracks while a track is being advanced.
 */
#include "skeleton/SkeletonNode.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/ProgramCache.h"
#include "engine/ProgramState.h"
#include "engine/Ref.h"
#include "engine/Renderer.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"
#include "engine/TextureCache.h"

namespace skeleton {

namespace {

const char* const kTag = "skeleton";
// Completions one update may report for a looping entry (a very long frame cannot spin).
constexpr int kMaxCompletionsPerUpdate = 64;

// The page picture `page` of an atlas, relative to the atlas's folder.
std::string besideAtlas(const std::string& page, const std::string& atlasFile) {
    // The slash is kept with the folder: "ui/hero.atlas" and "hero.png" give "ui/hero.png".
    const size_t slash = atlasFile.rfind('/');
    return slash == std::string::npos ? page : atlasFile.substr(0, slash + 1) + page;
}

// Clamping comes before rounding, so out-of-range values cannot wrap in the byte: 1.2 gives 255,
// 0.5 gives 128, and a NaN ends up as 0.
uint8_t toByte(float v) { return static_cast<uint8_t>(std::lround(std::min(1.0f, std::max(0.0f, v)) * 255.0f)); }

}  // namespace

SkeletonNode::SkeletonNode() = default;

SkeletonNode::~SkeletonNode() {
    // Both pointers stay null until loadPage and draw retain them, so a node that failed to load
    // or was never drawn has nothing to release.
    if (_texture) _texture->release();
    if (_programState) _programState->release();
}

SkeletonNode* SkeletonNode::createWithJsonFile(const std::string& jsonFile, const std::string& atlasFile,
                                               float scale) {
    // The node joins the autorelease pool only after loading succeeds; a failed one is deleted
    // directly, which would be a double free if the pool already held it.
    auto* node = new SkeletonNode();
    if (node->init() && node->initWith(jsonFile, atlasFile, scale)) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

bool SkeletonNode::initWith(const std::string& jsonFile, const std::string& atlasFile, float scale) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    if (jsonFile.empty() || !files->isFileExist(jsonFile)) {
        engine::logPrint(engine::LOG_ERROR, kTag, "skeleton file %s missing", jsonFile.c_str());
        return false;
    }
    if (atlasFile.empty() || !files->isFileExist(atlasFile)) {
        engine::logPrint(engine::LOG_ERROR, kTag, "atlas file %s missing", atlasFile.c_str());
        return false;
    }
    // Loaded into a local first, because a refused file leaves the output unspecified; _data
    // receives only complete data.
    auto data = std::make_unique<SkeletonData>();
    std::string error;
    if (!loadSkeletonData(files->getStringFromFile(jsonFile), files->getStringFromFile(atlasFile), scale, *data,
                          error)) {
        engine::logPrint(engine::LOG_ERROR, kTag, "skeleton %s with atlas %s refused: %s", jsonFile.c_str(),
                         atlasFile.c_str(), error.c_str());
        return false;
    }
    _data = std::move(data);
    // The pose keeps a reference to *_data, so _data must be set before this and must not be
    // replaced while the pose is in use.
    _pose = std::make_unique<Pose>(*_data);
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return loadPage(atlasFile);
}

// Fails only when a region does not fit the picture. With a missing or unnamed picture the node
// still loads, and its tracks run and report completions with nothing drawn.
bool SkeletonNode::loadPage(const std::string& atlasFile) {
    const Atlas& atlas = _data->atlas;
    const bool boned = !_data->bones.empty();
    if (atlas.page.empty()) {
        if (!boned) engine::logPrint(engine::LOG_WARN, kTag, "atlas %s names no page picture", atlasFile.c_str());
        return true;
    }
    if (boned && _data->slots.empty()) return true;
    const std::string page = besideAtlas(atlas.page, atlasFile);
    if (!boned) {
        // No bones: the page picture stretched over the skeleton's box.
        engine::Sprite* sprite = engine::Sprite::create(page);
        if (!sprite) {
            engine::logPrint(engine::LOG_WARN, kTag, "page picture %s cannot be loaded", page.c_str());
            return true;
        }
        const engine::Size size = sprite->getContentSize();
        // Guards the divisions below. The box already includes the load scale, so a 100-wide box
        // over a 50-pixel picture gives a scale of 2.
        if (size.width > 0 && size.height > 0) {
            sprite->setScaleX(_data->width / size.width);
            sprite->setScaleY(_data->height / size.height);
        }
        sprite->setPosition(engine::Vec2::ZERO);
        addChild(sprite);
        _page = sprite;
        return true;
    }
    engine::TextureCache* cache = engine::TextureCache::getInstance();
    engine::Texture2D* texture = cache ? cache->addImage(page) : nullptr;
    if (!texture) {
        engine::logPrint(engine::LOG_WARN, kTag, "page picture %s cannot be loaded", page.c_str());
        return true;
    }
    // The loader sees only text, and the atlas may omit its size or state a different one, so
    // regions are checked here against the real picture.
    for (const Region& r : atlas.regions) {
        if (r.x + r.width > texture->getPixelsWide() || r.y + r.height > texture->getPixelsHigh()) {
            engine::logPrint(engine::LOG_ERROR, kTag, "atlas %s refused: region %s lies outside the %dx%d page %s",
                             atlasFile.c_str(), r.name.c_str(), texture->getPixelsWide(), texture->getPixelsHigh(),
                             page.c_str());
            return false;
        }
    }
    // Retained after the region check, so a refusal leaves nothing to undo. A non-null _texture is
    // also what lets draw proceed.
    texture->retain();
    _texture = texture;
    // Has to agree with updateQuads, which multiplies colours by alpha only for premultiplied
    // textures.
    if (!_texture->hasPremultipliedAlpha()) _blendFunc = engine::BlendFunc::ALPHA_NON_PREMULTIPLIED;
    // One quad per slot, at the same index; updateQuads writes by slot index and never resizes.
    _quads.resize(_data->slots.size());
    return true;
}

// Points into the pose's own bone list rather than to a copy, so the values seen through it change
// with updatePose.
const BonePose* SkeletonNode::findBone(const std::string& name) const {
    const int i = _data->findBone(name);
    return i < 0 ? nullptr : &_pose->bones()[static_cast<size_t>(i)];
}

const Animation* SkeletonNode::findAnimation(const std::string& name) const {
    auto it = _data->animations.find(name);
    return it == _data->animations.end() ? nullptr : &it->second;
}

// An entry stays in _entries after its track drops it, so pointers given to callers and listeners
// remain valid, and comparing them with a track's current entry is reliable.
TrackEntry* SkeletonNode::makeEntry(int track, const std::string& name, bool loop) {
    const Animation* animation = findAnimation(name);
    if (!animation) {
        engine::logPrint(engine::LOG_ERROR, kTag, "animation not found: %s", name.c_str());
        return nullptr;
    }
    auto entry = std::make_unique<TrackEntry>();
    entry->_animation = animation;
    entry->_track = track;
    entry->_loop = loop;
    _entries.push_back(std::move(entry));
    return _entries.back().get();
}

// An unknown name returns before the track is touched, so what was playing goes on. Otherwise the
// queue is dropped and the replaced entry gets no completion call.
TrackEntry* SkeletonNode::setAnimation(int track, const std::string& name, bool loop) {
    TrackEntry* entry = makeEntry(track, name, loop);
    if (!entry) return nullptr;
    Track& t = _tracks[track];
    t.queue.clear();
    t.current = entry;
    updatePose();
    return entry;
}

// The delay is measured on the clock of the entry being followed, from its start and not from its
// end; advance decides the actual moment.
TrackEntry* SkeletonNode::addAnimation(int track, const std::string& name, bool loop, float delay) {
    TrackEntry* entry = makeEntry(track, name, loop);
    if (!entry) return nullptr;
    // Written as a negated comparison so that NaN becomes 0 too, along with negative and infinite
    // delays. advance relies on delays never being negative.
    if (!(delay > 0) || !std::isfinite(delay)) delay = 0;
    entry->_delay = delay;
    Track& t = _tracks[track];
    if (!t.current) {
        // With nothing to follow, the entry counts up from below zero: a delay of 0.5 starts it at
        // -0.5, and updatePose skips it until it reaches 0.
        entry->_time = -delay;
        t.current = entry;
    } else {
        t.queue.push_back(entry);
    }
    updatePose();
    return entry;
}

// A null entry is ignored, so the result of a failed setAnimation can be passed straight in.
void SkeletonNode::setTrackCompleteListener(TrackEntry* entry, const CompleteListener& listener) {
    if (entry) entry->_listener = listener;
}

// Uses find because indexing would create an empty track just by asking.
TrackEntry* SkeletonNode::getCurrent(int track) const {
    auto it = _tracks.find(track);
    return it == _tracks.end() ? nullptr : it->second.current;
}

void SkeletonNode::clearTrack(int track) {
    _tracks.erase(track);
    updatePose();
}

void SkeletonNode::clearTracks() {
    _tracks.clear();
    updatePose();
}

void SkeletonNode::onEnter() {
    engine::Node::onEnter();
    scheduleUpdateWithPriority(0);
}

void SkeletonNode::onExit() {
    unscheduleUpdate();
    engine::Node::onExit();
}

void SkeletonNode::update(float dt) {
    if (!(dt > 0)) return;
    // A listener may drop the last other reference to this node.
    engine::RefPtr<SkeletonNode> self(this);
    // Track numbers are copied because listeners may add or erase tracks during the loop. An
    // erased track is skipped by advance, and a new one first moves on the next update.
    std::vector<int> tracks;
    for (const auto& t : _tracks) tracks.push_back(t.first);
    for (int track : tracks) advance(track, dt * _timeScale);
    updatePose();
}

// Starts from the setup pose each time, since scale keys multiply and would otherwise build up
// from call to call. World transforms come last, once all tracks have set the local values.
void SkeletonNode::updatePose() {
    _pose->setToSetup();
    for (const auto& t : _tracks) {
        const TrackEntry* e = t.second.current;
        if (!e || e->_time < 0) continue;
        const float d = e->getDuration();
        float time = 0;
        // At 2.5 s into a 1 s animation, a looping entry is posed at 0.5 and a non-looping one
        // holds at 1. A zero duration stays at time 0, avoiding fmod by zero.
        if (d > 0) time = e->_loop ? std::fmod(e->_time, d) : std::min(e->_time, d);
        _pose->apply(*e->_animation, time);
    }
    _pose->updateWorld();
}

void SkeletonNode::updateQuads() {
    const float pageW = static_cast<float>(_texture->getPixelsWide());
    const float pageH = static_cast<float>(_texture->getPixelsHigh());
    const bool premultiply = _texture->hasPremultipliedAlpha();
    const engine::Color3B& tint = getDisplayedColor();
    const float opacity = static_cast<float>(getDisplayedOpacity()) / 255.0f;
    const std::vector<BonePose>& bones = _pose->bones();
    const std::vector<Rgba>& colors = _pose->slotColors();
    for (size_t i = 0; i < _data->slots.size(); ++i) {
        const SlotData& slot = _data->slots[i];
        const Region& region = _data->atlas.regions[static_cast<size_t>(slot.region)];
        // The slot's placement on its bone, then the bone into the node's space.
        const float r = slot.rotation * static_cast<float>(M_PI) / 180.0f;
        const float c = std::cos(r), s = std::sin(r);
        // Scale is applied before the turn. With y up, the negative sine makes positive angles
        // clockwise: at 90 degrees the slot's x axis points down.
        const engine::AffineTransform place(c * slot.scaleX, -s * slot.scaleX, s * slot.scaleY, c * slot.scaleY,
                                            slot.x, slot.y);
        const engine::AffineTransform toNode = bones[static_cast<size_t>(slot.bone)].world.concat(place);
        // The slot size includes the load scale, whereas the texture coordinates below use the
        // region's unscaled pixels.
        const float hw = slot.width / 2, hh = slot.height / 2;
        auto corner = [&](float x, float y) {
            const engine::Vec2 p = toNode.applyToPoint(engine::Vec2(x, y));
            return engine::Vec3(p.x, p.y, 0);
        };
        const Rgba& k = colors[i];
        const float a = k.a * opacity;
        // For a white slot at opacity 128, a premultiplied texture gets colour 128 with alpha 128,
        // and any other gets colour 255 with alpha 128.
        const float m = premultiply ? a : 1.0f;
        const engine::Color4B colour(toByte(k.r * tint.r / 255.0f * m), toByte(k.g * tint.g / 255.0f * m),
                                     toByte(k.b * tint.b / 255.0f * m), toByte(a));
        // Pictures are stored top row first: v = 0 is the page's top.
        const float u0 = static_cast<float>(region.x) / pageW, u1 = static_cast<float>(region.x + region.width) / pageW;
        const float v0 = static_cast<float>(region.y) / pageH, v1 = static_cast<float>(region.y + region.height) / pageH;
        engine::V3F_C4B_T2F_Quad& q = _quads[i];
        q.bl.vertices = corner(-hw, -hh);
        q.br.vertices = corner(hw, -hh);
        q.tl.vertices = corner(-hw, hh);
        q.tr.vertices = corner(hw, hh);
        q.bl.colors = q.br.colors = q.tl.colors = q.tr.colors = colour;
        q.tl.texCoords = engine::Tex2F(u0, v0);
        q.tr.texCoords = engine::Tex2F(u1, v0);
        q.bl.texCoords = engine::Tex2F(u0, v1);
        q.br.texCoords = engine::Tex2F(u1, v1);
    }
}

void SkeletonNode::draw(engine::Renderer* renderer, const engine::Mat4& transform, uint32_t flags) {
    if (!renderer || !_texture || _quads.empty()) return;
    // Created on first draw and then kept. If the program is unavailable, nothing is drawn and the
    // next draw tries again.
    if (!_programState) {
        engine::ShaderProgram* program =
            engine::ProgramCache::getInstance()->getProgram(engine::SHADER_POSITION_TEXTURE_COLOR);
        _programState = program ? engine::ProgramState::getOrCreateWithProgram(program) : nullptr;
        if (!_programState) return;
        _programState->retain();
    }
    updateQuads();
    _command.init(_globalZOrder, _texture, _programState, _blendFunc, _quads.data(), _quads.size(), transform, flags);
    renderer->addCommand(&_command);
}

// Returns whether the entry is still current, and callers must stop when it is not. If the entry's
// own listener switches the track, the node-wide listener is not called.
bool SkeletonNode::complete(int trackIndex, TrackEntry* entry) {
    ++entry->_completions;
    // Copies: a listener may replace the listeners it is called through.
    if (CompleteListener own = entry->_listener) own(entry);
    if (getCurrent(trackIndex) != entry) return false;
    if (CompleteListener all = _listener) all(entry);
    return getCurrent(trackIndex) == entry;
}

void SkeletonNode::advance(int trackIndex, float dt) {
    TrackEntry* e = getCurrent(trackIndex);
    if (!e) return;
    const float before = e->_time;
    e->_time += dt;
    if (e->_time < 0) return;  // a delayed start still waiting
    // Time spent waiting below zero is not playing time, so the interval checked for completions
    // starts at 0.
    const float from = std::max(before, 0.0f);
    const float d = e->getDuration();

    // The track time at which the first queued entry takes over, once known.
    float handOver = -1;
    // Read again after each completion, because a listener may have changed the queue; -1 means
    // nothing is waiting.
    auto nextDelay = [&]() -> float {
        auto it = _tracks.find(trackIndex);
        if (it == _tracks.end() || it->second.queue.empty()) return -1;
        return it->second.queue.front()->_delay;
    };

    // A zero-length entry completes once, even when looping, and then stays current until a queued
    // entry's delay has passed.
    if (d <= 0) {
        if (e->_completions == 0 && !complete(trackIndex, e)) return;
        const float delay = nextDelay();
        if (delay >= 0 && e->_time >= delay) handOver = delay;
    } else if (e->_loop) {
        // Counts loop ends after from, up to and including the new time. With d = 1, going from
        // 0.75 to 2.25 gives k = 1 and 2; starting exactly at 1 gives first = 2, so that end is
        // not reported twice.
        const long first = static_cast<long>(std::floor(from / d)) + 1;
        const long last = static_cast<long>(std::floor(e->_time / d));
        for (long k = first; k <= last && k < first + kMaxCompletionsPerUpdate; ++k) {
            if (!complete(trackIndex, e)) return;
            const float delay = nextDelay();
            // A loop is not cut short: with d = 1 and a delay of 1.5, the hand-over waits for the
            // loop end at 2.
            if (delay >= 0 && static_cast<float>(k) * d >= delay) {
                handOver = static_cast<float>(k) * d;
                break;
            }
        }
    } else {
        // True only in the update that crosses the end, so completion is reported once while the
        // entry goes on holding its last frame.
        if (from < d && e->_time >= d && !complete(trackIndex, e)) return;
        const float delay = nextDelay();
        // With d = 1, a delay of 0.5 hands over at 1, and a delay of 3 holds the last frame until
        // 3.
        if (delay >= 0 && e->_time >= std::max(d, delay)) handOver = std::max(d, delay);
    }

    if (handOver < 0) return;
    auto it = _tracks.find(trackIndex);
    if (it == _tracks.end() || it->second.current != e || it->second.queue.empty()) return;
    TrackEntry* next = it->second.queue.front();
    it->second.queue.pop_front();
    it->second.current = next;
    // The time past the hand-over carries into the next entry, so no time is lost: at 2.25 with a
    // hand-over at 2 it starts at 0.25. Its delay is already spent and is not waited for again.
    next->_time = std::max(0.0f, e->_time - handOver);
}

}  // namespace skeleton
