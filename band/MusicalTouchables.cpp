/*
 * Turns an accepted touch into sound and animation for three band-level touchables. Real and
 * simulated touches both ask TouchableEffect first and share one reaction, so they behave alike.
 * The fish and the window move from one animation range to the next through the player's end
 * callback, while the toadstool times its pops with actions. The window's loop is started
 * separately by playAudioLoop; opening and closing only change its volume, and without a loop the
 * window runs silent.
 */
#include "band/MusicalTouchables.h"

#include <cstdlib>

#include "SoundsController.h"
#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"

namespace {

// One sound once at full volume, without an end callback.
void playOnce(const std::string& file) {
    vq::SoundsController::shared()->playEffect(file.c_str(), vq::SoundEngine::EndCallback(), 0, false);
}

// The create methods do the `new` themselves because the constructors are protected. An object
// whose init fails is deleted directly, which is right only because it has not been autoreleased
// yet.
template <class T>
T* make(T* object, const std::string& path, float quality) {
    if (!object->init(path, quality)) {
        delete object;
        return nullptr;
    }
    object->autorelease();
    return object;
}

}  // namespace

// ---- trumpet fish -----------------------------------------------------------------------------------

TrumpetFish* TrumpetFish::create(const std::string& path, float quality) {
    return make(new TrumpetFish(), path, quality);
}

bool TrumpetFish::init(const std::string& path, float quality) {
    if (!TouchableEffect::init(path, quality)) return false;
    setOriginalFps(getFps());
    setIdle();
    return true;
}

void TrumpetFish::setIdle() {
    // Leaves a running idle alone instead of restarting it; after a phrase the current name is
    // "play0" to "play2", so the switch goes through.
    if (getAnimSetName() == "idle") return;
    setRepeat(true);
    setAnimSet("idle");
    play(ZIR::Core::ANIM_SEEK_START, ZIR::Core::ANIM_SEEK_END);
}

void TrumpetFish::playPhrase() {
    // One draw picks both sound and sequence so that they match: a remainder of 2 gives brass2.mp3
    // with "play2".
    const int n = int(lrand48() % 3);
    playOnce("sounds/levels/4/effects/brass" + std::to_string(n) + ".mp3");
    setRepeat(false);
    setAnimSet("play" + std::to_string(n));
    play(ZIR::Core::ANIM_SEEK_START, ZIR::Core::ANIM_SEEK_END);
    setCallback([this](ZIR::Player*) { setIdle(); });
}

bool TrumpetFish::touchBegan(engine::Touch* touch, engine::Event* event) {
    if (!TouchableEffect::touchBegan(touch, event)) return false;
    playPhrase();
    return true;
}

bool TrumpetFish::simulateTouchBegan() {
    if (!TouchableEffect::simulateTouchBegan()) return false;
    playPhrase();
    return true;
}

// ---- toadstool --------------------------------------------------------------------------------------

TouchableShroom* TouchableShroom::create(const std::string& path, float quality) {
    return make(new TouchableShroom(), path, quality);
}

void TouchableShroom::popMore() {
    playOnce("sounds/levels/1/effects/pop" + std::to_string(1 + lrand48() % 6) + ".mp3");
}

void TouchableShroom::startPopping() {
    // The first pop comes at 0.2 + 0.18 = 0.38 s and the sixth at 0.2 + 6 * 0.18 = 1.28 s. Another
    // touch before then adds a second, independent row of pops.
    runAction(engine::Sequence::create(
        engine::DelayTime::create(0.2f),
        engine::Repeat::create(engine::Sequence::create(engine::DelayTime::create(0.18f),
                                                        engine::CallFunc::create([this] { popMore(); })),
                               6)));
}

bool TouchableShroom::touchBegan(engine::Touch* touch, engine::Event* event) {
    if (!TouchableEffect::touchBegan(touch, event)) return false;
    startPopping();
    return true;
}

bool TouchableShroom::simulateTouchBegan() {
    if (!TouchableEffect::simulateTouchBegan()) return false;
    startPopping();
    return true;
}

// ---- shower window ----------------------------------------------------------------------------------

ShowerWindow* ShowerWindow::create(const std::string& path, float quality) {
    return make(new ShowerWindow(), path, quality);
}

ShowerWindow::~ShowerWindow() {
    stopAudio();
}

bool ShowerWindow::init(const std::string& path, float quality) {
    if (!TouchableEffect::init(path, quality)) return false;
    setOriginalFps(getFps());
    return true;
}

void ShowerWindow::onAcceptedTouch() {
    // Tested before isPlaying, since the opening frames are playing too and a second touch would
    // otherwise close the window halfway.
    if (_opening) return;
    if (isPlaying()) {
        // The loop is muted, not stopped, so it keeps running with its group and can be made
        // audible again at the next opening.
        setAudioVolume(0);
        stop(0);
        seek(0);
        return;
    }
    _opening = true;
    setCallback([this](ZIR::Player*) { onShowerWindowOpen(); });
    setRepeat(false);
    play(0, 2);
}

void ShowerWindow::onShowerWindowOpen() {
    hideGlow();
    _opening = false;
    setAudioVolume(_originalVolume);
    // Once cleared, the callback cannot run this method again when the repeated shower frames
    // reach their end.
    setCallback(nullptr);
    setRepeat(true);
    play(3, ZIR::Core::ANIM_SEEK_END);
}

bool ShowerWindow::touchBegan(engine::Touch* touch, engine::Event* event) {
    if (!TouchableEffect::touchBegan(touch, event)) return false;
    onAcceptedTouch();
    return true;
}

bool ShowerWindow::simulateTouchBegan() {
    if (!TouchableEffect::simulateTouchBegan()) return false;
    onAcceptedTouch();
    return true;
}

void ShowerWindow::playAudioLoop() {
    _loopId = vq::SoundsController::shared()->playEffectSync(_loopFile.c_str(), true, 0.0f);
}

void ShowerWindow::stopAudio() {
    // A negative id means that no loop was started, and the audio methods then do nothing.
    if (_loopId >= 0) vq::SoundsController::shared()->stopEffect(unsigned(_loopId));
}

void ShowerWindow::setAudioVolume(float volume) {
    if (_loopId >= 0) vq::SoundsController::shared()->setEffectVolume(_loopId, volume);
}

void ShowerWindow::setAudioSpeed(float) {}

void ShowerWindow::setAudioTime(float time) {
    if (_loopId >= 0) vq::SoundsController::shared()->setCurrentTime(_loopId, time);
}

float ShowerWindow::getAudioVolume() {
    return _loopId >= 0 ? vq::SoundsController::shared()->getEffectVolume(_loopId) : 0.0f;
}
