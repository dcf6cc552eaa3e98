/*
 * Opens, starts, adjusts and ends sounds through one map of records keyed by id. A request creates
 * a record and puts its id on the pending list or in the synchronised group; `update` starts it
 * once its stream is open, and from then on the record holds a channel. The channel carries the id
 * as user data, so its end report finds the record again, erases it and queues the sound and the
 * end callback for `update`. The music is the exception: its channel lives in `_musicChannel`,
 * which keeps it out of the loops over effect channels.
 */
#include "FMODAudioManager.h"

#include <algorithm>
#include <cstdint>

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/SceneRunner.h"
#include "engine/Scheduler.h"
#include "engine/Settings.h"
#include "fmod/Output.h"

namespace vq {

using namespace soundlib;

namespace {

FMODAudioManager* g_instance = nullptr;

Result channelCallback(ChannelControl* control, ControlType, CallbackType type, void*, void*) {
    // While the manager is being destroyed the channels it stops report to nobody.
    if (type == CALLBACK_END && g_instance) g_instance->soundCallbackEnd(static_cast<Channel*>(control));
    return OK;
}

// The id itself travels in the pointer-sized user data, so nothing is allocated or freed. Going
// through `intptr_t` keeps the sign, so the music's -2 comes back as -2.
void* idToUserData(int id) { return reinterpret_cast<void*>(static_cast<intptr_t>(id)); }
int userDataToId(void* data) { return static_cast<int>(reinterpret_cast<intptr_t>(data)); }

// A null sound or a failed query counts as not ready. This is not the opposite of `isFailed`: a
// stream that is still loading is neither.
bool isReady(Sound* sound) {
    OpenState state = OPENSTATE_LOADING;
    return sound && sound->getOpenState(&state, nullptr, nullptr, nullptr) == OK && state == OPENSTATE_READY;
}

// A null sound counts as failed, through the error code put in place of the query.
bool isFailed(Sound* sound) {
    OpenState state = OPENSTATE_LOADING;
    const Result r = sound ? sound->getOpenState(&state, nullptr, nullptr, nullptr) : ERR_INVALID_HANDLE;
    return r != OK || state == OPENSTATE_ERROR;
}

}  // namespace

FMODAudioManager* FMODAudioManager::getInstance() {
    if (!g_instance) g_instance = new FMODAudioManager();
    return g_instance;
}

// The global is cleared before the delete because releasing the sound system can end channels, and
// `channelCallback` must not reach a manager that is half destroyed.
void FMODAudioManager::destroyInstance() {
    FMODAudioManager* manager = g_instance;
    g_instance = nullptr;
    delete manager;
}

FMODAudioManager::FMODAudioManager() {
    auto* settings = engine::Settings::getInstance();
    _effectsVolume = settings->getFloatForKey("EffectsVolume", 1.0f);
    _musicVolume = settings->getFloatForKey("BackgroundMusicVolume", 1.0f);

    Debug_Initialize(DEBUG_ALL, DEBUG_MODE_LOG, nullptr, nullptr);
    // On failure both system pointers stay null. The other methods test them first, so requests
    // return -1 and music calls do nothing, while volumes can still be set and `update` still
    // runs.
    if (Studio::System::create(&_studio, 0x00010906) != OK || !_studio) {
        engine::logPrint(engine::LOG_ERROR, "main", "sound system could not be created");
        _studio = nullptr;
    } else {
        _studio->getLowLevelSystem(&_lowLevel);
        _studio->initialize(32, 0, 0, nullptr);
        // Issued after the initialisation, as the manager always has; the library keeps its mixer
        // format then, so the results are not checked.
        _lowLevel->setSoftwareFormat(22050, SPEAKERMODE_STEREO, 0);
        _lowLevel->setStreamBufferSize(0x80000, TIMEUNIT_RAWBYTES);
        _lowLevel->setOutput(OUTPUTTYPE_DEFAULT);
        _lowLevel->setDSPBufferSize(2048, 4);
    }
    _readyCount = 0;
    _armed = false;
    engine::SceneRunner::getInstance()->getScheduler()->scheduleUpdate(this, 0, false);
}

// The update is unscheduled first, so the scheduler keeps no pointer to a dead manager. The runner
// may be gone already at exit, hence the null test.
FMODAudioManager::~FMODAudioManager() {
    if (auto* runner = engine::SceneRunner::getInstance()) runner->getScheduler()->unscheduleUpdate(this);
    if (_studio) _studio->release();
}

const SoundInfo* FMODAudioManager::record(int id) const {
    auto it = _records.find(id);
    return it == _records.end() ? nullptr : &it->second;
}

std::string FMODAudioManager::resolvePath(const char* file) {
    auto* files = engine::FileUtils::getInstance();
    const std::string full = files->fullPathForFilename(file ? file : "");
    // The library maps the asset scheme to the same root the file utilities search.
    setAssetRoot(files->getAssetRoot());
    // The path that was found, not the caller's name: a file under a packaged search folder is
    // then found by the library too.
    if (full.rfind("assets/", 0) == 0) return "file:///android_asset/" + full.substr(7);
    return full;
}

// Shared by the four play methods. The open is non-blocking, so OK here means only that loading
// has begun; a later failure shows in the sound's open state. The id is taken after that call
// succeeds, so a refused file leaves no gap in the numbering.
int FMODAudioManager::request(const char* file, std::function<void()> endCallback, bool loop, float volume,
                              float pitch, float pan, bool sync) {
    if (!_lowLevel) return -1;
    const std::string path = resolvePath(file);
    CreateSoundExInfo exinfo{};
    // The library reads the structure by its stated size, so `cbsize` must be set; the other
    // fields keep their zero defaults.
    exinfo.cbsize = sizeof(CreateSoundExInfo);
    exinfo.decodeBufferSize = 64000;
    Sound* sound = nullptr;
    const Mode mode = MODE_NONBLOCKING | (loop ? MODE_LOOP_NORMAL : MODE_LOOP_OFF);
    if (_lowLevel->createStream(path.c_str(), mode, &exinfo, &sound) != OK) {
        // A failed call may still have handed back a sound, which no record would own.
        if (sound) sound->release();
        return -1;
    }
    const int id = ++_idCounter;
    SoundInfo info;
    info.sound = sound;
    info.id = id;
    info.notify = true;
    info.volume = volume;
    info.pitch = pitch;
    info.pan = pan;
    info.endCallback = std::move(endCallback);
    _records[id] = std::move(info);
    if (sync) {
        // The flag says whether this member has been counted in `_readyCount`; the two must change
        // together.
        _group.emplace_back(id, false);
    } else {
        _pending.push_back(id);
    }
    return id;
}

int FMODAudioManager::playEffect(const char* file, bool loop, float volume, float pitch, float pan) {
    return request(file, nullptr, loop, volume, pitch, pan, false);
}

int FMODAudioManager::playEffect(const char* file, std::function<void()> endCallback, int tag, bool loop,
                                 float volume, float pitch, float pan) {
    (void)tag;
    return request(file, std::move(endCallback), loop, volume, pitch, pan, false);
}

int FMODAudioManager::playEffectSync(const char* file, bool loop, float volume, float pitch, float pan) {
    return request(file, nullptr, loop, volume, pitch, pan, true);
}

int FMODAudioManager::playEffectSync(const char* file, std::function<void()> endCallback, int tag, bool loop,
                                     float volume, float pitch, float pan) {
    (void)tag;
    return request(file, std::move(endCallback), loop, volume, pitch, pan, true);
}

// Only sets the flag; `checkGroup` does the start. Effects added after this call but before the
// start still join the group and are waited for. With an empty group the next update just disarms,
// since 0 ready equals 0 members.
void FMODAudioManager::syncFlush() { _armed = true; }

// Needs a record whose sound is loaded. When it returns false the record has been erased, so
// `info` is dangling and the caller must not touch it again.
bool FMODAudioManager::startEffect(SoundInfo& info) {
    Channel* channel = nullptr;
    if (_lowLevel->playSound(info.sound, nullptr, false, &channel) != OK || !channel) {
        engine::logPrint(engine::LOG_ERROR, "main", "sound effect %d could not start", info.id);
        dropUnstarted(info.id);
        return false;
    }
    channel->setCallback(channelCallback);
    if (info.dsp) channel->addDSP(0, info.dsp);
    channel->setPitch(info.pitch);
    channel->setPan(info.pan);
    // An own volume of 0.5 under a master of 0.8 plays at 0.4; the record keeps 0.5.
    channel->setVolume(info.volume * _effectsVolume);
    channel->setUserData(idToUserData(info.id));
    // From here on the other methods treat the effect as started: a set channel is their only test
    // for it.
    info.channel = channel;
    return true;
}

// Only for records without a channel. Nothing is playing the sound, so it is released at once and
// not through `_releaseQueue`. The caller removes the id from `_pending` or `_group`.
void FMODAudioManager::dropUnstarted(int id) {
    auto it = _records.find(id);
    if (it == _records.end()) return;
    if (it->second.dsp) it->second.dsp->release();
    if (it->second.sound) it->second.sound->release();
    _records.erase(it);
}

// The order matters. The library's update comes first because it reports natural ends, which fill
// both queues; the sounds are then released and the end callbacks run in the same frame. Pending
// effects come last, so one that a callback has just requested can already start here if it is
// loaded, and one that a callback has stopped does not start.
void FMODAudioManager::update(float seconds) {
    (void)seconds;
    if (_lowLevel) _studio->update();

    // The queue is swapped out first, so a sound queued during the releases goes into the fresh
    // queue and does not disturb this loop.
    std::vector<Sound*> releases;
    releases.swap(_releaseQueue);
    for (Sound* s : releases) s->release();

    // Callbacks queued while these run wait for the next update.
    std::vector<std::function<void()>> callbacks;
    callbacks.swap(_endQueue);
    for (auto& cb : callbacks) cb();

    for (auto it = _pending.begin(); it != _pending.end();) {
        auto rec = _records.find(*it);
        if (rec == _records.end()) {
            it = _pending.erase(it);
        } else if (isReady(rec->second.sound)) {
            const int id = *it;
            // The id leaves the list before the start, so an effect the library refuses is not
            // tried again in the next frame.
            it = _pending.erase(it);
            auto again = _records.find(id);
            if (again != _records.end()) startEffect(again->second);
        } else {
            ++it;
        }
    }
    checkGroup();
}

// Starts the armed group once every remaining member is loaded. Example: members 5 (ready), 6
// (failed) and 7 (just loaded) with `_readyCount` 1. Member 6 is dropped, 7 raises the count to 2,
// the size is now 2, and both start in this call.
void FMODAudioManager::checkGroup() {
    if (!_armed) return;
    // A member whose file failed to open would hold the group back for ever: drop it.
    for (auto it = _group.begin(); it != _group.end();) {
        auto rec = _records.find(it->first);
        if (rec == _records.end() || isFailed(rec->second.sound)) {
            // A member already counted must be uncounted when it leaves, or the count would never
            // match the size again.
            if (it->second) --_readyCount;
            if (rec != _records.end()) {
                engine::logPrint(engine::LOG_WARN, "main", "sound effect %d failed to open; dropped from its group",
                                 it->first);
                dropUnstarted(it->first);
            }
            it = _group.erase(it);
        } else {
            if (!it->second && isReady(rec->second.sound)) {
                it->second = true;
                ++_readyCount;
            }
            ++it;
        }
    }
    if (_readyCount != int(_group.size())) return;
    // The group is emptied and disarmed before anything starts, so later synchronised requests
    // form a new group that needs its own `syncFlush`.
    std::vector<std::pair<int, bool>> members;
    members.swap(_group);
    _readyCount = 0;
    _armed = false;
    for (const auto& m : members) {
        auto rec = _records.find(m.first);
        if (rec != _records.end()) startEffect(rec->second);
    }
}

// Reached from the library's update for a natural end, and from inside `stop` for a forced one. A
// channel without user data gives id 0, which is never issued because ids count up from 1, so no
// record matches; its sound is still queued for release.
void FMODAudioManager::soundCallbackEnd(Channel* channel) {
    Sound* sound = nullptr;
    void* data = nullptr;
    channel->getCurrentSound(&sound);
    channel->getUserData(&data);
    auto it = _records.find(userDataToId(data));
    if (it != _records.end()) {
        // The callback is copied before the record is erased. It runs from `update`, so user code
        // never executes inside the library's callback.
        if (it->second.endCallback && it->second.notify) _endQueue.push_back(it->second.endCallback);
        _records.erase(it);
    }
    if (sound) _releaseQueue.push_back(sound);
}

// Handles three cases. A started effect is stopped through its channel, and the end report removes
// the record. A waiting one is taken out of its list and dropped here. The music's record has no
// channel and is in neither list, so it only loses its end callback.
void FMODAudioManager::stopEffect(int id) {
    auto it = _records.find(id);
    if (it == _records.end()) return;
    // Must come before `stop`, whose end report reads this flag.
    it->second.notify = false;
    if (it->second.channel) {
        // The channel is copied out because the end report inside `stop` erases the record and
        // invalidates `it`.
        Channel* channel = it->second.channel;
        if (channel->stop() != OK) {
            // The channel is gone already: drop the record here.
            auto again = _records.find(id);
            if (again != _records.end()) {
                if (again->second.sound) _releaseQueue.push_back(again->second.sound);
                _records.erase(again);
            }
        }
        return;
    }
    auto p = std::find(_pending.begin(), _pending.end(), id);
    auto g = std::find_if(_group.begin(), _group.end(), [id](const auto& m) { return m.first == id; });
    if (p == _pending.end() && g == _group.end()) return;  // the music's record
    if (p != _pending.end()) _pending.erase(p);
    if (g != _group.end()) {
        // Keeps the count equal to the number of ready members, so the rest of an armed group can
        // still start.
        if (g->second) --_readyCount;
        _group.erase(g);
    }
    dropUnstarted(id);
}

void FMODAudioManager::pauseEffect(int id) {
    auto it = _records.find(id);
    if (it != _records.end() && it->second.channel) it->second.channel->setPaused(true);
}

void FMODAudioManager::resumeEffect(int id) {
    auto it = _records.find(id);
    if (it != _records.end() && it->second.channel) it->second.channel->setPaused(false);
}

float FMODAudioManager::getEffectVolume(int id) {
    auto it = _records.find(id);
    if (it == _records.end() || !it->second.channel) return 0;
    return it->second.volume;
}

void FMODAudioManager::setEffectVolume(int id, float volume) {
    auto it = _records.find(id);
    if (it == _records.end()) return;
    it->second.volume = volume;
    if (it->second.channel) it->second.channel->setVolume(volume * _effectsVolume);
}

// Each channel is computed from the record's own volume, not from its current level, so muting
// loses nothing: own 0.5 gives 0 under master 0, and 0.5 again under master 1.
void FMODAudioManager::setEffectsVolume(float volume) {
    _effectsVolume = volume;
    for (auto& entry : _records) {
        if (entry.second.channel) entry.second.channel->setVolume(entry.second.volume * volume);
    }
}

void FMODAudioManager::stopAllEffects() {
    // Stopping erases records through the end report: walk a copy of the ids.
    std::vector<int> ids;
    for (const auto& entry : _records) ids.push_back(entry.first);
    for (int id : ids) stopEffect(id);
    // `stopEffect` has normally removed these already; `dropUnstarted` ignores an id that has no
    // record. The resets below also cancel a flush that was still waiting.
    for (int id : _pending) dropUnstarted(id);
    for (const auto& m : _group) dropUnstarted(m.first);
    _pending.clear();
    _group.clear();
    _readyCount = 0;
    _armed = false;
}

// The music is not touched, because its record never holds a channel.
void FMODAudioManager::pauseAllEffects() {
    for (auto& entry : _records) {
        if (entry.second.channel) entry.second.channel->setPaused(true);
    }
}

void FMODAudioManager::resumeAllEffects() {
    for (auto& entry : _records) {
        if (entry.second.channel) entry.second.channel->setPaused(false);
    }
}

// The old music is stopped before the new record is stored, since both use `MUSIC_ID`: its end
// report must erase the old record and not the new one. The stream is opened without the
// non-blocking mode, so it can be played at once and never goes through `_pending`.
void FMODAudioManager::playBackgroundMusic(const char* file, bool loop, std::function<void()> endCallback) {
    if (_musicChannel) {
        // Replaced music does not report its end.
        auto old = _records.find(MUSIC_ID);
        if (old != _records.end()) old->second.notify = false;
        _musicChannel->stop();
        _musicChannel = nullptr;
    }
    if (!_lowLevel) return;
    const std::string path = resolvePath(file);
    Sound* sound = nullptr;
    if (_lowLevel->createStream(path.c_str(), loop ? MODE_LOOP_NORMAL : MODE_LOOP_OFF, nullptr, &sound) != OK) {
        if (sound) sound->release();
        return;
    }
    SoundInfo info;
    info.sound = sound;
    info.id = MUSIC_ID;
    info.notify = true;
    info.endCallback = std::move(endCallback);
    // Stored before the start, so that `dropUnstarted` can release the sound if the library
    // refuses to play it.
    _records[MUSIC_ID] = std::move(info);
    Channel* channel = nullptr;
    if (_lowLevel->playSound(sound, nullptr, false, &channel) != OK || !channel) {
        dropUnstarted(MUSIC_ID);
        return;
    }
    _musicChannel = channel;
    channel->setCallback(channelCallback);
    channel->setVolume(_musicVolume);
    channel->setUserData(idToUserData(MUSIC_ID));
}

// Clears `notify` before the stop, so the end report removes the record and queues the sound
// without queuing the callback.
void FMODAudioManager::stopBackgroundMusic() {
    if (!_musicChannel) return;
    void* data = nullptr;
    if (_musicChannel->getUserData(&data) == OK) {
        auto it = _records.find(userDataToId(data));
        if (it != _records.end()) it->second.notify = false;
    }
    _musicChannel->stop();
    _musicChannel = nullptr;
}

void FMODAudioManager::pauseBackgroundMusic() {
    if (_musicChannel) _musicChannel->setPaused(true);
}

void FMODAudioManager::resumeBackgroundMusic() {
    if (_musicChannel) _musicChannel->setPaused(false);
}

bool FMODAudioManager::isBackgroundMusicPlaying() {
    if (!_musicChannel) return false;
    // Stays false if the query fails, for example on a channel that is no longer valid.
    bool playing = false;
    _musicChannel->isPlaying(&playing);
    return playing;
}

void FMODAudioManager::setBackgroundMusicVolume(float volume) {
    _musicVolume = volume;
    if (_musicChannel) _musicChannel->setVolume(volume);
}

void FMODAudioManager::setPitch(int id, float pitch) {
    auto it = _records.find(id);
    if (it == _records.end()) return;
    it->second.pitch = pitch;
    // Whether the effect has a channel decides, not its stream's open state.
    if (it->second.channel) it->second.channel->setPitch(pitch);
}

void FMODAudioManager::setCurrentTime(int id, float milliseconds) {
    auto it = _records.find(id);
    if (it == _records.end() || !it->second.channel) return;
    // The result always fits an unsigned integer, since converting a negative or too large float
    // is undefined: -250 gives 0, 1500.7 gives 1500 and 5e9 gives 4000000000.
    const float ms = milliseconds > 0 ? milliseconds : 0.0f;
    it->second.channel->setPosition(ms < 4.0e9f ? static_cast<unsigned>(ms) : 4000000000u, TIMEUNIT_MS);
}

// Filters added to a started effect stack up, the newest at index 0. Before the start there is
// room for one: a second call releases the first and takes its place.
void FMODAudioManager::addSoundEffect(int id, int dspType, float first, float second) {
    auto it = _records.find(id);
    if (it == _records.end() || !_lowLevel) return;
    DSP* dsp = nullptr;
    if (_lowLevel->createDSPByType(dspType, &dsp) != OK || !dsp) return;
    dsp->setParameterFloat(0, first);
    if (dspType == DSP_TYPE_ECHO || dspType == DSP_TYPE_SFXREVERB) dsp->setParameterFloat(1, second);
    if (it->second.channel) {
        it->second.channel->addDSP(0, dsp);
    } else {
        if (it->second.dsp) it->second.dsp->release();
        it->second.dsp = dsp;
    }
}

void FMODAudioManager::removeAllEffects(int id) {
    auto it = _records.find(id);
    if (it == _records.end() || !it->second.channel) return;
    DSP* dsp = nullptr;
    if (it->second.channel->getDSP(0, &dsp) != OK || !dsp) return;
    it->second.channel->removeDSP(dsp);
    // The record may still point at the filter it was started with; the pointer is cleared so that
    // it does not outlive the release below.
    if (it->second.dsp == dsp) it->second.dsp = nullptr;
    dsp->release();
}

// Opens the file and releases it again on each call, blocking while it does so; nothing is cached.
float FMODAudioManager::getLength(const char* file) {
    if (!_lowLevel) return 0;
    const std::string path = resolvePath(file);
    Sound* sound = nullptr;
    if (_lowLevel->createSound(path.c_str(), MODE_ACCURATE_TIME, nullptr, &sound) != OK) {
        if (sound) sound->release();
        return 0;
    }
    unsigned ms = 0;
    sound->getLength(&ms, TIMEUNIT_MS);
    sound->release();
    return float(ms);
}

// Opened without the non-blocking mode and started here, so it skips `_pending` and has its
// channel from the beginning. The id-based methods and the end report then treat it like any
// started effect.
int FMODAudioManager::playReverse(const char* file, std::function<void()> endCallback) {
    if (!_lowLevel) return -1;
    const std::string path = resolvePath(file);
    Sound* sound = nullptr;
    if (_lowLevel->createSound(path.c_str(), MODE_LOOP_OFF, nullptr, &sound) != OK) {
        if (sound) sound->release();
        return -1;
    }
    Channel* channel = nullptr;
    if (_lowLevel->playSound(sound, nullptr, false, &channel) != OK || !channel) {
        sound->release();
        return -1;
    }
    const int id = ++_idCounter;
    SoundInfo info;
    info.sound = sound;
    info.channel = channel;
    info.endCallback = std::move(endCallback);
    info.id = id;
    channel->setCallback(channelCallback);
    channel->setUserData(idToUserData(id));
    channel->setPitch(1.0f);
    channel->setPan(0.0f);
    channel->setVolume(1.0f * _effectsVolume);
    _records[id] = std::move(info);
    float frequency = 0;
    channel->getFrequency(&frequency);
    // A negative frequency makes the library play backwards at the same speed, so the position
    // must be moved to the end: a 3000 ms sound starts at 2999. A length of 0 starts at 0, as 0 -
    // 1 would wrap around to a huge unsigned value.
    channel->setFrequency(-frequency);
    unsigned length = 0;
    sound->getLength(&length, TIMEUNIT_MS);
    channel->setPosition(length > 0 ? length - 1 : 0, TIMEUNIT_MS);
    return id;
}

// The name is taken relative to the packaged assets and does not go through `resolvePath`, so
// search paths and writable files are not considered.
void FMODAudioManager::loadBank(const char* name) {
    if (!_studio) return;
    Studio::Bank* bank = nullptr;
    _studio->loadBankFile(("file:///android_asset/" + std::string(name ? name : "")).c_str(), 0, &bank);
}

void FMODAudioManager::clearBanks() {
    if (_studio) _studio->unloadAll();
}

// Failure is 0 here, not -1 as in the other play methods. The event gets no record, and the master
// effects volume is not applied to it.
int FMODAudioManager::playBankEffect(const char* eventPath) {
    if (!_studio) return 0;
    Studio::EventDescription* description = nullptr;
    if (_studio->getEvent(eventPath ? eventPath : "", &description) != OK || !description) return 0;
    Studio::EventInstance* instance = nullptr;
    if (description->createInstance(&instance) != OK || !instance) return 0;
    instance->start();
    return static_cast<int>(reinterpret_cast<intptr_t>(instance));
}

// Only channels that were playing are remembered, so a sound already paused by the game stays
// paused on return. The music is passed separately because its record has no channel.
void FMODAudioManager::enteredBackground() {
    auto pauseIfPlaying = [this](Channel* channel) {
        bool paused = true;
        if (channel && channel->getPaused(&paused) == OK && !paused) {
            channel->setPaused(true);
            _pausedList.push_back(channel);
        }
    };
    pauseIfPlaying(_musicChannel);
    for (auto& entry : _records) pauseIfPlaying(entry.second.channel);
    if (_lowLevel) _lowLevel->mixerSuspend();
}

// The mixer is resumed before the channels are unpaused, the reverse of the order on leaving. The
// list is then cleared, so the next return does not unpause channels from this one.
void FMODAudioManager::enteringForeground() {
    if (_lowLevel) _lowLevel->mixerResume();
    for (Channel* channel : _pausedList) channel->setPaused(false);
    _pausedList.clear();
}

}  // namespace vq
