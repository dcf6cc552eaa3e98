/*
 * Plays effects and music through the shared SimplePlayer and keeps only the bookkeeping for end
 * callbacks itself. An effect started with a callback has its file name recorded, its length
 * measured with libsndfile and a delayed action of that length queued on a private node. These
 * steps depend on their order, because the length is read from the recorded name. The node is
 * created on first need, reused afterwards and given up in the destructor.
 */
#include "SimpleEngine.h"

#include <sndfile.h>

#include "AudioPlayers.h"
#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Settings.h"

namespace vq {
namespace SoundEngine {

namespace {
SimplePlayer* player() { return SimplePlayer::shared(); }
}  // namespace

SimpleEngine* SimpleEngine::getInstance() {
    static SimpleEngine* instance = new SimpleEngine();
    return instance;
}

SimpleEngine::SimpleEngine() = default;

SimpleEngine::~SimpleEngine() {
    // The queued actions capture this, so they are stopped before the node is released. The
    // release pairs with the retain in setTimer.
    if (_node) {
        _node->stopAllActions();
        _node->release();
    }
}

int SimpleEngine::playEffect(const char* file, bool loop, float volume) {
    (void)volume;
    // A null name becomes an empty string, since building a std::string from a null pointer is
    // undefined.
    return int(player()->playEffect(getPlatformCorrectPath(file ? file : ""), loop, 1.0f, 0.0f, 1.0f));
}

int SimpleEngine::playEffect(const char* file, EndCallback endCallback, int tag, bool loop, float volume) {
    const int id = playEffect(file, loop, volume);
    // Must come before setCallback, which leads through setTimer to getLengthOfMP3, and that reads
    // _lastFile.
    _lastFile = file ? file : "";
    _lastTag = tag;
    setCallback(std::move(endCallback));
    return id;
}

void SimpleEngine::stopEffect(unsigned int id) { player()->stopEffect(id); }
void SimpleEngine::pauseEffect(int id) { player()->pauseEffect(unsigned(id)); }
void SimpleEngine::resumeEffect(int id) { player()->resumeEffect(unsigned(id)); }
float SimpleEngine::getEffectVolume(int id) {
    (void)id;
    return player()->getEffectsVolume();
}
void SimpleEngine::setEffectVolume(int id, float volume) {
    (void)id;
    // The same player value that doSetEffectsVolume sets, so whichever call comes last wins.
    player()->setEffectsVolume(volume);
}
void SimpleEngine::stopAllEffects() { player()->stopAllEffects(); }
void SimpleEngine::pauseAllEffects() { player()->pauseAllEffects(); }
void SimpleEngine::resumeAllEffects() { player()->resumeAllEffects(); }

void SimpleEngine::playBackgroundMusic(const char* file, bool loop) {
    player()->playBackgroundMusic(getPlatformCorrectPath(file ? file : ""), loop);
    // The music is started first and then paused, so a later resumeBackgroundMusic has a track to
    // act on.
    if (!engine::Settings::getInstance()->getBoolForKey("soundEnabled", true)) player()->pauseBackgroundMusic();
}

void SimpleEngine::stopBackgroundMusic() { player()->stopBackgroundMusic(); }
void SimpleEngine::pauseBackgroundMusic() { player()->pauseBackgroundMusic(); }
void SimpleEngine::resumeBackgroundMusic() { player()->resumeBackgroundMusic(); }
bool SimpleEngine::isBackgroundMusicPlaying() { return player()->isBackgroundMusicPlaying(); }
void SimpleEngine::doSetEffectsVolume(float volume) { player()->setEffectsVolume(volume); }
void SimpleEngine::doSetBackgroundMusicVolume(float volume) { player()->setBackgroundMusicVolume(volume); }

void SimpleEngine::setCallback(EndCallback callback) {
    if (!callback) {
        // Clears the stored callback only; an action already queued on the node stays queued.
        _callback = nullptr;
        return;
    }
    _callback = std::move(callback);
    setTimer();
}

void SimpleEngine::setTimer() {
    const float length = getLengthOfMP3();
    engine::logPrint(engine::LOG_DEBUG, "main", "MP3 LENGTH %f", double(length));
    if (!_node) {
        _node = engine::Node::create();
        if (!_node) return;
        _node->retain();
    }
    // Each call adds a new sequence and leaves earlier ones running. The node is given no parent
    // here, so it is resumed explicitly.
    _node->runAction(engine::Sequence::create(engine::DelayTime::create(length),
                                              engine::CallFunc::create([this] { callCallback(); })));
    _node->resume();
}

void SimpleEngine::callCallback() {}

float SimpleEngine::getLengthOfMP3() {
    // The real duration (frames / rate) of the stored file.
    std::string path = engine::FileUtils::getInstance()->fullPathForFilename(_lastFile);
    if (path.empty()) return 0;
    // Drops the 7 characters of "assets/" and puts the asset root in front: "assets/sfx/hit.mp3"
    // becomes the root followed by "sfx/hit.mp3". No separator is inserted, so the root has to end
    // with one.
    if (path.rfind("assets/", 0) == 0) path = engine::FileUtils::getInstance()->getAssetRoot() + path.substr(7);
    // libsndfile expects the format field to be zero when a file is opened for reading, hence the
    // empty braces.
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return 0;
    sf_close(f);
    // The info struct belongs to this method, so it stays valid after the close. 88200 frames at
    // 44100 Hz give 2.0 seconds; dividing as double keeps the fraction, and the checks prevent a
    // division by zero.
    return info.samplerate > 0 && info.frames > 0 ? float(double(info.frames) / info.samplerate) : 0.0f;
}

}  // namespace SoundEngine
}  // namespace vq
