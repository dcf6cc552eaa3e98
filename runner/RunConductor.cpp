/*
 * Starts a level's tracks together and afterwards changes only their volume, pitch, filters or
 * lifetime, so a member's loop can come in without losing step. The constructor loads and starts
 * them, startRun() sets the clock going, update() offers random members through the generator
 * callback, and doRunEnd() swaps the music for the crowd noise, which stopRun() fades out. The id
 * maps are the shared state: a disabled loop leaves them and is no longer touched.
 */
#include "runner/RunConductor.h"

#include <algorithm>

#include "MathUtils.h"
#include "SoundsController.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Value.h"
#include "runner/RunBug.h"
#include "runner/SoundFade.h"

namespace {
const char* const kTag = "RunConductor";
constexpr float kEndFade = 3.0f;
constexpr float kCrowdFadeIn = 2.0f;
constexpr float kCrowdVolume = 0.5f;
constexpr float kCrowdFadeOut = 1.0f;
}  // namespace

const char* const RunConductor::kCrowdSound = "sounds/runner/sfx/crowd.mp3";

RunConductor::RunConductor(int level) : _level(level) {
    _loaded = load();
}

RunConductor::~RunConductor() {
    vq::SoundsController* sounds = vq::SoundsController::shared();
    for (int id : allTracks()) sounds->stopEffect(unsigned(id));
    if (_crowdEffect > 0) sounds->stopEffect(unsigned(_crowdEffect));
}

// A fault is logged and clears `complete`, but loading goes on, so a bad entry costs only its own
// track.
bool RunConductor::load() {
    const std::string file = "runner-levels/level" + std::to_string(_level) + "/tracks.plist";
    const engine::ValueMap data = engine::FileUtils::getInstance()->getValueMapFromFile(file);
    bool complete = true;
    auto required = [&](const char* key, engine::Value::Type type) -> const engine::Value& {
        const engine::Value& v = engine::valueFor(data, key);
        // A whole number in the file is accepted as well as a decimal one: both 180 and 180.5 pass
        // for `maxRunTime`.
        const bool number = type == engine::Value::Type::DOUBLE;
        const bool fits = number ? (v.getType() == engine::Value::Type::DOUBLE ||
                                    v.getType() == engine::Value::Type::INTEGER)
                                 : v.getType() == type;
        if (!fits) {
            engine::logPrint(engine::LOG_ERROR, kTag, "%s: \"%s\" is missing or not a %s", file.c_str(), key,
                             number ? "number" : "dictionary");
            complete = false;
            return engine::Value::Null;
        }
        return v;
    };
    const engine::ValueMap& ambient = required("ambient", engine::Value::Type::MAP).asValueMap();
    const engine::ValueMap& loop = required("loop", engine::Value::Type::MAP).asValueMap();
    _loopLength = required("loopLength", engine::Value::Type::DOUBLE).asFloat();
    _maxRunTime = required("maxRunTime", engine::Value::Type::DOUBLE).asFloat();

    vq::SoundsController* sounds = vq::SoundsController::shared();
    for (const auto& entry : ambient) {
        const std::string path = entry.second.asString();
        if (path.empty()) {
            engine::logPrint(engine::LOG_ERROR, kTag, "%s: ambient track \"%s\" names no file", file.c_str(),
                             entry.first.c_str());
            complete = false;
            continue;
        }
        _ambientTracks[entry.first] = sounds->playEffectSync(path.c_str(), true, 1.0f);
    }
    for (const auto& entry : loop) {
        const std::string& name = entry.first;
        const std::string path = entry.second.asString();
        if (!RunBug::isMemberName(name)) {
            // The name becomes the member's animation and picture paths.
            engine::logPrint(engine::LOG_ERROR, kTag, "%s: refused the loop \"%s\": not a band member", file.c_str(),
                             name.c_str());
            complete = false;
            continue;
        }
        if (path.empty()) {
            engine::logPrint(engine::LOG_ERROR, kTag, "%s: loop \"%s\" names no file", file.c_str(), name.c_str());
            complete = false;
            continue;
        }
        // Playing at volume 0 from the start keeps the loop in step, so enableTrack() needs only
        // to raise the volume.
        _loopTracks[name] = sounds->playEffectSync(path.c_str(), true, 0.0f);
        _charList.push_back(name);
    }
    sounds->syncFlush();
    return complete;
}

std::vector<int> RunConductor::allTracks() const {
    std::vector<int> ids;
    for (const auto& t : _ambientTracks) ids.push_back(t.second);
    for (const auto& t : _loopTracks) ids.push_back(t.second);
    return ids;
}

void RunConductor::startRun() { _running = true; }

// Clock and offer timer run in music time: at speed factor 1.5 a dt of 0.1 adds 0.15, so an offer
// comes about every 6 real seconds. With no callback or no members left the offer timer stands
// still.
void RunConductor::update(float dt) {
    if (!_running) return;
    _clock += dt * _speedFactor;
    if (!_generatorLoopCallback || _charList.empty()) return;
    _offerTimer += dt * _speedFactor;
    if (_offerTimer < kOfferInterval) return;
    const int index = Math::RandomRange(0, int(_charList.size()) - 1);
    // Copied because the erase below shifts the elements of `_charList`; a reference into it could
    // change value midway.
    const std::string name = _charList[size_t(index)];
    _offerTimer = 0;
    // A copy: the callback may replace itself.
    LoopCallback callback = _generatorLoopCallback;
    callback(name);
    _charList.erase(std::remove(_charList.begin(), _charList.end(), name), _charList.end());
}

void RunConductor::enableTrack(const std::string& name) {
    // Checked before the lookup: a disabled loop is gone from `_loopTracks` and would be logged as
    // a fault in the level data.
    if (_disabled.count(name)) return;
    auto it = _loopTracks.find(name);
    if (it == _loopTracks.end()) {
        engine::logPrint(engine::LOG_ERROR, kTag, "level %d has no loop track \"%s\"", _level, name.c_str());
        return;
    }
    vq::SoundsController::shared()->setEffectVolume(it->second, 1.0f);
}

void RunConductor::disableTrack(const std::string& name) {
    auto it = _loopTracks.find(name);
    if (it == _loopTracks.end()) {
        if (!_disabled.count(name))
            engine::logPrint(engine::LOG_ERROR, kTag, "level %d has no loop track \"%s\"", _level, name.c_str());
        return;
    }
    vq::SoundsController::shared()->stopEffect(unsigned(it->second));
    _loopTracks.erase(it);
    _disabled.insert(name);
}

// Volume 0 rather than a stop keeps the loops playing in step for resumeLoopTracks().
void RunConductor::pauseLoopTracks() {
    _running = false;
    for (const auto& t : _loopTracks) vq::SoundsController::shared()->setEffectVolume(t.second, 0.0f);
}

// The caller names the loops to restore, as the conductor does not record which were audible; the
// others stay silent.
void RunConductor::resumeLoopTracks(const std::vector<std::string>& names) {
    _running = true;
    for (const std::string& name : names) enableTrack(name);
}

void RunConductor::doRunEnd() {
    // Ahead of the guard, so a repeated call still stops a clock that was started again.
    _running = false;
    if (_ended) return;
    _ended = true;
    for (int id : allTracks()) fadeRunEffect(id, kEndFade, 0.0f, true);
    _crowdEffect = vq::SoundsController::playEffect(kCrowdSound, true, 0.0f);
    fadeRunEffect(_crowdEffect, kCrowdFadeIn, kCrowdVolume, false);
}

void RunConductor::stopRun() {
    _running = false;
    if (_crowdEffect > 0) fadeRunEffect(_crowdEffect, kCrowdFadeOut, 0.0f, true);
    // Forgetting the id leaves the fade to end the crowd: the destructor stops it only while the
    // id is above 0.
    _crowdEffect = -1;
}

// The factor adds up and the pitch is set to the sum, not to `delta`: two calls with 0.1 give
// pitch 1.2. The crowd is not in allTracks() and keeps its own pitch.
void RunConductor::changeSpeed(float delta) {
    if (delta == 0) return;
    _speedFactor += delta;
    for (int id : allTracks()) vq::SoundsController::shared()->setPitch(id, _speedFactor);
}

void RunConductor::setFilterUnderwater() {
    if (_underwater) return;
    _underwater = true;
    vq::SoundEngine::SoundFilter filter;
    filter.type = vq::SoundEngine::FILTER_LOWPASS;
    filter.param1 = 500;
    filter.param2 = 0.7071;
    for (int id : allTracks()) vq::SoundsController::shared()->setSoundFilter(id, filter);
}

void RunConductor::setFilterOff() {
    if (!_underwater) return;
    _underwater = false;
    for (int id : allTracks()) vq::SoundsController::shared()->removeAllFilters(id);
}

void RunConductor::trackLoopCallback(int, const std::string&) {}

void RunConductor::trackFinishedCallback(int, const std::string&) {}
