/*
 * A band member driven by touches and by the end of its own animations. A touch moves it from Idle
 * to Starting; when "startPlaying" finishes it loops "playing" in the Playing state, and another
 * touch sends it through Ending back to Idle. While idle, a timer plays a random idle range and is
 * set again when that range finishes. The music loop is started silent by playAudioLoop, and the
 * states then only change its volume. init reads the ranges, placement and volume that all of this
 * relies on.
 */
#include "band/BandBug.h"

#include <cstdlib>

#include "SoundsController.h"
#include "VisibleRect.h"
#include "band/AppCommon.h"
#include "band/DictionaryValueLoader.h"
#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/LegacyObjects.h"
#include "engine/Log.h"
#include "engine/Sprite.h"

namespace {

const char* const kTag = "BandBug";

// A whole number stored as a string value or as a number object; `def` otherwise.
int wholeNumber(engine::Ref* value, int def) {
    // Text that is not a number gives 0 here, not def. A null value fails every cast and reaches
    // def, and a Float of 2.9 is cut to 2.
    if (auto* s = dynamic_cast<engine::String*>(value)) return std::atoi(s->getString().c_str());
    if (auto* i = dynamic_cast<engine::Integer*>(value)) return i->getValue();
    if (auto* f = dynamic_cast<engine::Float*>(value)) return int(f->getValue());
    if (auto* d = dynamic_cast<engine::Double*>(value)) return int(d->getValue());
    return def;
}

// {"start", "end"} of a range dictionary; false when `value` is not a dictionary.
bool readRange(engine::Ref* value, int& first, int& last) {
    auto* range = dynamic_cast<engine::Dictionary*>(value);
    if (!range) return false;
    first = wholeNumber(range->objectForKey("start"), 0);
    // Without "end" the range is a single frame: a start of 12 gives 12 to 12.
    last = wholeNumber(range->objectForKey("end"), first);
    return true;
}

void retainInto(engine::Dictionary*& slot, engine::Dictionary* value) {
    // Retaining first keeps the object alive when the slot already holds the same one. A null
    // value just empties the slot, as the destructor does.
    if (value) value->retain();
    if (slot) slot->release();
    slot = value;
}

}  // namespace

BandBug* BandBug::create(int level, engine::Dictionary* levelDictionary, engine::Dictionary* animationEntry,
                         float quality) {
    auto* bug = new BandBug();
    if (!bug->init(level, levelDictionary, animationEntry, quality)) {
        delete bug;
        return nullptr;
    }
    bug->autorelease();
    return bug;
}

BandBug::~BandBug() {
    // onExit does not end the music loop, so it is stopped here at the latest.
    stopAudio();
    // The pending action calls back through a raw this and must not outlive the object.
    stopIdleAction();
    retainInto(_levelDictionary, nullptr);
    retainInto(_levelEntry, nullptr);
    retainInto(_animationEntry, nullptr);
}

bool BandBug::init(int level, engine::Dictionary* levelDictionary, engine::Dictionary* animationEntry,
                   float quality) {
    // The entry supplies the name, on which the level lookup, the animation path and the shadow's
    // placement depend.
    if (!animationEntry) {
        engine::logPrint(engine::LOG_ERROR, kTag, "level %d: a member without an animation entry", level);
        return false;
    }
    _level = level;
    auto* nameValue = dynamic_cast<engine::String*>(animationEntry->objectForKey("name"));
    const std::string name = nameValue ? nameValue->getString() : std::string();
    setName(name);

    engine::Dictionary* levelEntry = nullptr;
    if (levelDictionary)
        if (auto* bugs = dynamic_cast<engine::Dictionary*>(levelDictionary->objectForKey("bugs")))
            levelEntry = dynamic_cast<engine::Dictionary*>(bugs->objectForKey(name));
    // Level 3 and "drums" give "level3drums", so the same member keeps separate values for each
    // level.
    const std::string sequence = "level" + std::to_string(level) + name;
    DictionaryValueLoader* loader = DictionaryValueLoader::shared();
    loader->addSequence(sequence, {levelEntry, animationEntry}, false);
    retainInto(_levelDictionary, levelDictionary);
    retainInto(_levelEntry, levelEntry);
    retainInto(_animationEntry, animationEntry);

    _loopFile =
        AppCommon::getAudioTrackPath(std::to_string(level), loader->getString(sequence, "audioFile", ""));
    _originalVolume = loader->getFloat(sequence, "defaultVolume", 0.75f);

    const std::string path = AppCommon::getBandAnimPath(name);
    if (path.empty()) {
        engine::logPrint(engine::LOG_ERROR, kTag, "member \"%s\" has no animation file", name.c_str());
        return false;
    }
    if (!TouchableEffect::init(path, quality)) return false;

    // This callback moves the states on when a range ends; without it Starting would never reach
    // Playing, nor Ending reach Idle.
    setCallback([this](ZIR::Player*) { onPlaybackFinished(); });
    setScale(loader->getFloat(sequence, "scaleFactor", 1.0f));
    int priority = loader->getInt(sequence, "touchPriority", 0);
    if (priority == 0) {
        // Fixed priority 0 is the engine's scene-graph band; such a member keeps the default.
        engine::logPrint(engine::LOG_WARN, kTag, "member \"%s\" has no touch priority; using %d",
                         name.c_str(), getTouchPriority());
        priority = getTouchPriority();
    }
    setTouchPriority(priority);
    setLocalZOrder(loader->getInt(sequence, "zOrder", 0));
    // x and y are offsets from the middle of the visible area, so a member with neither stands at
    // its centre.
    setPosition(VisibleRect::center() +
                engine::Vec2(loader->getFloat(sequence, "x", 0.0f), loader->getFloat(sequence, "y", 0.0f)));

    if (auto* ranges = dynamic_cast<engine::Dictionary*>(loader->getCCObject(sequence, "frameRanges"))) {
        for (const std::string& key : ranges->keys()) {
            engine::Ref* value = ranges->objectForKey(key);
            // The idle ranges are nested one level deeper but land in the same map as the others,
            // so their names must differ from the top-level ones or the range read later replaces
            // the earlier. _idleRanges keeps just the names, for the random choice in
            // playIdleAnim.
            if (key == "idleAnims") {
                if (auto* idle = dynamic_cast<engine::Dictionary*>(value)) {
                    for (const std::string& idleKey : idle->keys()) {
                        FrameRange r{idleKey, 0, 0};
                        if (!readRange(idle->objectForKey(idleKey), r.first, r.last)) continue;
                        _frameRanges[idleKey] = r;
                        _idleRanges.push_back(idleKey);
                    }
                }
                continue;
            }
            FrameRange r{key, 0, 0};
            if (!readRange(value, r.first, r.last)) continue;
            _frameRanges[key] = r;
            // The member rests on the pose where "endPlaying" ends.
            if (key == "endPlaying") seek(uint32_t(r.last < 0 ? 0 : r.last));
        }
    }
    setUserObject(engine::String::create(name));
    return true;
}

void BandBug::setFpsOnSpeed(float fps) {
    setFps(fps);
}

bool BandBug::playNamedFrameRange(const std::string& name) {
    auto it = _frameRanges.find(name);
    // An unknown name leaves the current playback running.
    if (it == _frameRanges.end()) {
        engine::logPrint(engine::LOG_WARN, kTag, "member \"%s\" has no range \"%s\"", getName().c_str(),
                         name.c_str());
        return false;
    }
    // Negative frames become 0; cast directly, -1 would turn into 4294967295.
    play(uint32_t(it->second.first < 0 ? 0 : it->second.first),
         uint32_t(it->second.last < 0 ? 0 : it->second.last));
    return true;
}

bool BandBug::touchBegan(engine::Touch* touch, engine::Event* event) {
    // The base class decides whether the touch counts, so a rejected one changes neither the
    // counter nor the state.
    if (!TouchableEffect::touchBegan(touch, event)) return false;
    onAcceptedTouch();
    return true;
}

bool BandBug::simulateTouchBegan() {
    if (!TouchableEffect::simulateTouchBegan()) return false;
    onAcceptedTouch();
    return true;
}

void BandBug::onAcceptedTouch() {
    // Raises the counter once per object, however often it is touched.
    if (_notYetCounted) {
        _notYetCounted = false;
        raiseMemoryCounter("bandBugsClicked");
    }
    switch (_state) {
        case Starting:
        case Playing:
            // Playing leaves repeat on; if it stayed on, "endPlaying" would loop instead of coming
            // to rest.
            setRepeat(false);
            // Muting rather than stopping lets the music loop run on, ready to be turned up when
            // Playing begins again.
            setAudioVolume(0);
            playNamedFrameRange("endPlaying");
            _state = Ending;
            break;
        case Idle:
        case IdleAnimation:
        case Ending:
            playNamedFrameRange("startPlaying");
            // A timer still pending would otherwise fire during the start, replace the range and
            // set the state to IdleAnimation.
            stopIdleAction();
            _state = Starting;
            break;
    }
}

void BandBug::onPlaybackFinished() {
    switch (_state) {
        case IdleAnimation:
        case Ending:
            playIdleAnimAfterDelay();
            _state = Idle;
            break;
        case Starting:
            setRepeat(true);
            // The music becomes audible only here, once the start animation has finished.
            setAudioVolume(_originalVolume);
            playNamedFrameRange("playing");
            _state = Playing;
            break;
        // Idle waits for its timer and Playing repeats its range until a touch, so a finish
        // reported in either changes nothing.
        case Idle:
        case Playing:
            break;
    }
}

void BandBug::stopIdleAction() {
    AppCommon::stopAndReleaseAction(this, _idleAction);
}

void BandBug::playIdleAnimAfterDelay() {
    // Clears the earlier timer first, so that one at most is pending and its reference is not lost
    // when the slot is overwritten.
    stopIdleAction();
    // The remainder is 0, 1 or 2, which makes the delay 2, 3 or 4 seconds.
    const float delay = float(2 + lrand48() % 3);
    _idleAction = runAction(engine::Sequence::create(engine::DelayTime::create(delay),
                                                     engine::CallFunc::create([this] { playIdleAnim(); })));
    // The engine drops its own reference when the sequence ends, yet stopIdleAction still asks the
    // action whether it is done, so the slot needs one of its own.
    if (_idleAction) _idleAction->retain();
}

void BandBug::playIdleAnim() {
    // Also keeps the modulo below from dividing by zero. The state stays Idle and no new timer is
    // set from here.
    if (_idleRanges.empty()) return;
    _state = IdleAnimation;
    playNamedFrameRange(_idleRanges[size_t(lrand48()) % _idleRanges.size()]);
}

void BandBug::audioUpdate(float) {}

void BandBug::playAudioLoop() {
    // Starts at volume 0. A negative id means there is no loop, and the time and volume methods
    // then leave the sound controller alone.
    _loopId = vq::SoundsController::shared()->playEffectSync(_loopFile.c_str(), true, 0.0f);
}

void BandBug::stopAudio() {
    if (_loopId >= 0) vq::SoundsController::shared()->stopEffect(unsigned(_loopId));
}

void BandBug::setAudioSpeed(float) {}

void BandBug::setAudioTime(float time) {
    if (_loopId >= 0) vq::SoundsController::shared()->setCurrentTime(_loopId, time);
}

void BandBug::setAudioVolume(float volume) {
    if (_loopId >= 0) vq::SoundsController::shared()->setEffectVolume(_loopId, volume);
}

float BandBug::getAudioVolume() {
    return _loopId >= 0 ? vq::SoundsController::shared()->getEffectVolume(_loopId) : 0.0f;
}

void BandBug::addShadow() {
    // onEnter calls this on every entry, so the flag limits the member to one shadow. It is set
    // only after the picture has loaded, which lets a failed load be tried again on the next
    // entry.
    if (_shadowMade || _level < 1 || _level > 9) return;
    engine::Sprite* shadow = engine::Sprite::create("levels/shadow.png");
    if (!shadow) {
        engine::logPrint(engine::LOG_WARN, kTag, "no shadow picture");
        return;
    }
    _shadowMade = true;
    const std::string& name = getName();
    const float w = getContentSize().width;
    float sx = 1, sy = 1;
    // Positions are in the member's own space, with x as a share of its width: at a width of 200,
    // "voice" puts its shadow at x = 110, y = 10.
    engine::Vec2 p(0.5f * w, 0);
    if (name == "voice")
        sx = sy = 0.7f, p = engine::Vec2(0.55f * w, 10);
    else if (name == "guitar")
        sx = sy = 0.7f, p = engine::Vec2(0.45f * w, 10);
    else if (name == "bass")
        p = engine::Vec2(0.45f * w, 30);
    else if (name == "drums")
        sx = 1.8f, sy = 1.65f, p = engine::Vec2(0.5f * w, 75);
    else if (name == "sax")
        p = engine::Vec2(0.5f * w, 5);
    else if (name == "keys")
        sx = 1.0f, sy = 1.4f, p = engine::Vec2(0.5f * w, 40);
    shadow->setScaleX(sx);
    shadow->setScaleY(sy);
    shadow->setPosition(p);
    shadow->setName("shadow");
    // The negative order draws the shadow behind the member.
    addChild(shadow, -1);
}

void BandBug::onEnter() {
    TouchableEffect::onEnter();
    playIdleAnimAfterDelay();
    addShadow();
    // Removing the key first keeps a repeated entry from scheduling the update twice.
    unschedule("audioUpdate");
    schedule([this](float dt) { audioUpdate(dt); }, "audioUpdate");
}

void BandBug::onExit() {
    // onEnter sets a new timer, so none needs to survive outside the scene.
    stopIdleAction();
    TouchableEffect::onExit();
}
