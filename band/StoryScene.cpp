/*
 * Plays a story as a chain of numbered parts, driven by two completion flags and a short busy
 * lock. onEnter starts part 1; playPart(int) picks the kind's play operation, which either starts
 * an animation with its voice-over or, past its last part, calls doNextScene. The ends of
 * animation and voice-over meet in tryNextPart, while taps and the skip button go straight to
 * playNextPart, where both routes pass the same _busy and _ending test. Callbacks carry the part
 * number they were made for, so _part must be current before they are registered. onExit drops the
 * children, the sounds and the listener together.
 */
#include "band/StoryScene.h"

#include "DataStorage.h"
#include "StandardButtons.h"
#include "VisibleRect.h"
#include "band/BandScene.h"
#include "band/MenuScene.h"
#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/Log.h"
#include "engine/MenuItem.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "engine/Sprite.h"
#include "platform/NativeManager.h"
#include "platform/VqLocalytics.h"
#include "runner/RunScene.h"
#include "skeleton/SkeletonNode.h"
#include "sound/SoundsController.h"

namespace {

const char* const kTag = "StoryScene";
const char* const kBusyKey = "storyBusy";

// What a story kind is made of; the parts themselves are played by the kind's play operation.
struct Story {
    const char* kind;
    const char* folder;    // below "storyscenes/", and the voice-over folder
    const char* screen;    // analytics screen
    int nextScene;         // index into StoryScene::nextScenes
};

// A kind listed here also needs its branch in playPart(int), or entering it would set the folder
// and report the screen without starting a part. Music is chosen by a further comparison in
// onEnter.
const Story kStories[] = {
    {"intro", "intro/", "Story Animation - First", 1},
    {"buffer", "buffer_intro/", "Story Animation - 4th musician", 3},
    {"andy", "andy_intro/", "Story Animation - 5th musician", 4},
    {"timmy", "timmy_intro/", "Story Animation - 6th musician", 5},
    {"outro", "outro/", "Story Animation - Final", 2},
};

// Compares the whole string, case included. The result points into the constant table, so it stays
// valid and must not be freed; null means an unknown kind.
const Story* findStory(const std::string& kind) {
    for (const Story& story : kStories)
        if (kind == story.kind) return &story;
    return nullptr;
}

}  // namespace

// Holds factories, not scenes, so a target is built when its entry is called, after the fade. The
// play operations pass positions in this list as plain numbers, so reordering it changes where
// stories lead.
const std::vector<AppCommon::SceneFactory> StoryScene::nextScenes = {
    [] { return MenuScene::createSelectLevelScene(); },
    [] { return BandScene::scene(1); },
    [] { return MenuScene::scene(false); },
    [] { return RunScene::scene(3, 0); },
    [] { return RunScene::scene(5, 0); },
    [] { return RunScene::scene(7, 0); },
};

// ---- factories ------------------------------------------------------------------------------------

engine::Scene* StoryScene::scene(const std::string& kind) {
    StoryScene* layer = create(kind);
    if (!layer) return nullptr;
    engine::Scene* scene = engine::Scene::create();
    if (!scene) return nullptr;
    scene->setName("story");
    scene->addChild(layer);
    return scene;
}

StoryScene* StoryScene::create(const std::string& kind) {
    auto* layer = new StoryScene(kind);
    // A layer that failed to initialise has not been autoreleased yet, so it is deleted directly;
    // after autorelease the pool would release it a second time.
    if (!layer->init()) {
        engine::logPrint(engine::LOG_ERROR, kTag, "story %s: the layer cannot be made", kind.c_str());
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

StoryScene::StoryScene(const std::string& kind) : _kind(kind) {}

// The token is cleared first for callbacks that hold a weak reference to it. The listener is still
// set here only if onExit did not run, since onExit nulls the pointer after its own release.
StoryScene::~StoryScene() {
    *_alive = false;
    if (_listener) _listener->release();
}

// ---- entering and leaving ---------------------------------------------------------------------------

void StoryScene::onEnter() {
    engine::Layer::onEnter();

    if (_focus) {
        _focus->removeFromParent();
        _focus = nullptr;
    }
    // The cover starts opaque and lies above the skeleton and the button bar, hiding them until
    // onEnterTransitionDidFinish fades it out.
    if (!_cover) {
        _cover = engine::LayerColor::create(engine::Color4B(0, 0, 0, 255));
        if (_cover) addChild(_cover, kCoverZ);
    }

    if (!_buttonBar) {
        _buttonBar = vq::StandardButtons::create();
        if (_buttonBar) {
            _skipButton = _buttonBar->addButton(vq::StandardButtons::kSkip,
                                                [this](engine::Ref* sender) { menuHandler(sender); });
            if (_skipButton && vq::NativeManager::shared()->isPhone()) _skipButton->setScale(1.5f);
            addChild(_buttonBar, kButtonBarZ);
        } else {
            engine::logPrint(engine::LOG_ERROR, kTag, "no button bar");
        }
    }

    // The raw pointer is kept for later calls, so the listener is retained here; onExit or the
    // destructor gives that reference back.
    if (!_listener) {
        _listener = engine::EventListenerTouchOneByOne::create();
        _listener->retain();
        _listener->onTouchBegan = [this](engine::Touch* touch, engine::Event* event) {
            return touchBegan(touch, event);
        };
        getEventDispatcher()->addEventListenerWithSceneGraphPriority(_listener, this);
    }

    if (const Story* story = findStory(_kind)) {
        // Part 0 means the story has not started. Without this test a second entry would append
        // the folder again and go back to part 1.
        if (_part == 0) {
            // Must come before playPart, which builds both the skeleton and the voice-over paths
            // from it. For "intro" it becomes "storyscenes/intro/".
            _folder += story->folder;
            playPart(1);
            if (_kind == "intro") {
                startMusic(1, "backing-track", 0.4f);
                startMusic(1, "drums", 0.0f);
            } else if (_kind == "buffer") {
                startMusic(3, "backing-track", 0.3f);
                // The keys join the backing track six seconds into the story, whichever part is
                // playing by then.
                startMusicLater(6.0f, 3, "keys", 0.3f);
            } else if (_kind == "andy") {
                startMusic(5, "backing-track", 0.3f);
                startMusicLater(9.5f, 5, "bass", 1.0f);
            } else if (_kind == "timmy") {
                startMusic(7, "backing-track", 0.3f);
            } else if (_kind == "outro") {
                startMusic(9, "backing-track", 0.4f);
                startMusic(9, "drums", 0.4f);
                startMusic(9, "keys", 0.4f);
            }
            vq::VqLocalytics::screenFlow(story->screen);
        }
    } else {
        engine::logPrint(engine::LOG_WARN, kTag, "\"%s\" is no story: nothing plays", _kind.c_str());
    }

    vq::KeyController::shared()->addDelegate(this, 0);
}

void StoryScene::onEnterTransitionDidFinish() {
    engine::Layer::onEnterTransitionDidFinish();
    // If the story is already ending, doNextScene has put a fade-in on this same cover, and a
    // fade-out would work against it.
    if (_cover && !_ending) _cover->runAction(engine::FadeOut::create(kCoverFadeOutSeconds));
    // _busy is true from construction, so nothing advances before this timer fires. Ends reported
    // earlier still set their flags, and endBusy acts on them.
    scheduleOnce([this](float) { endBusy(); }, kBusySeconds, kBusyKey);
}

void StoryScene::onExit() {
    if (_listener) {
        getEventDispatcher()->removeEventListener(_listener);
        _listener->release();
        _listener = nullptr;
    }
    // The pointers below do not own their nodes, so they are nulled as soon as the children go;
    // later calls then see null instead of a dead node.
    removeAllChildrenWithCleanup(true);
    _skeleton = nullptr;
    _entry = nullptr;
    _cover = nullptr;
    _buttonBar = nullptr;
    _skipButton = nullptr;
    _focus = nullptr;
    // Purging comes after the children are removed, when the layer no longer holds the skeleton
    // that used the loaded data.
    if (engine::SceneRunner* runner = engine::SceneRunner::getInstance()) runner->purgeCachedData();
    stopVoiceOver();
    vq::SoundsController* sounds = vq::SoundsController::shared();
    // Negative ids are skipped because the cast to unsigned would turn -1 into a huge id.
    for (int id : _musicIds)
        if (id >= 0) sounds->stopEffect(static_cast<unsigned>(id));
    _musicIds.clear();
    if (vq::KeyController* keys = vq::KeyController::instanceOrNull()) keys->removeDelegate(this);
    engine::Layer::onExit();
}

bool StoryScene::keyPressed(int) { return false; }

// ---- music ---------------------------------------------------------------------------------------

void StoryScene::startMusic(int level, const std::string& track, float volume) {
    const std::string file = AppCommon::getAudioTrackPath(std::to_string(level), track);
    // The id is stored even when it is negative; onExit filters those out when it stops the
    // tracks.
    _musicIds.push_back(vq::SoundsController::playEffect(file.c_str(), true, volume));
}

void StoryScene::startMusicLater(float delay, int level, const std::string& track, float volume) {
    // Track and numbers are captured by value because the caller's string is gone when the timer
    // fires. The track name in the key gives "keys" and "bass" separate timers.
    scheduleOnce([this, level, track, volume](float) { startMusic(level, track, volume); }, delay,
                 "storyMusic" + track);
}

// ---- parts ----------------------------------------------------------------------------------------

void StoryScene::createAnimation(const std::string& name) {
    // The entry belongs to the old skeleton, so both pointers are cleared together. If loading
    // then fails, _skeleton stays null and playPart falls back to the voice-over alone.
    if (_skeleton) {
        _skeleton->removeFromParentAndCleanup(true);
        _skeleton = nullptr;
        _entry = nullptr;
    }
    skeleton::SkeletonNode* node =
        skeleton::SkeletonNode::createWithJsonFile(_folder + name + ".json", _folder + name + ".atlas", 1.0f);
    if (!node) {
        engine::logPrint(engine::LOG_ERROR, kTag, "story %s: no skeleton %s%s", _kind.c_str(), _folder.c_str(),
                         name.c_str());
        return;
    }
    node->setPosition(VisibleRect::center());
    addChild(node);
    _skeleton = node;
}

void StoryScene::playPart(int part, const std::string& skeletonFile, const std::string& animation, bool loop,
                          bool doneAtOnce, const std::string& followUp) {
    // Stored before anything starts, because the completion callbacks below compare their captured
    // part with it.
    _part = part;
    // The skeleton is loaded for part 1 and reused by later parts, which just switch its
    // animation; skeletonFile has no effect for them.
    if (part == 1) createAnimation(skeletonFile);
    skeleton::TrackEntry* entry = _skeleton ? _skeleton->setAnimation(0, animation, loop) : nullptr;
    if (entry) {
        _entry = entry;
        // Queued behind the first animation on the same track, so it takes over when that one ends
        // and loops until the part is left.
        if (!followUp.empty()) _skeleton->addAnimation(0, followUp, true, 0);
    }
    // doneAtOnce suits looping animations, which have no natural end to wait for. The flag is set
    // without calling tryNextPart, as the voice-over has not started yet.
    if (doneAtOnce || !entry) {
        // An animation that cannot play is not waited for: the voice-over alone ends the part.
        _animDone = true;
    } else {
        _skeleton->setTrackCompleteListener(entry, [this, part](skeleton::TrackEntry*) {
            if (part == _part && !_ending) onAnimReady();
        });
    }

    // Cutting off the 12 characters of "storyscenes/" leaves the story's own folder: part 2 of the
    // intro asks for "sounds/voiceover/intro/2.mp3". _folder must therefore keep that prefix.
    const std::string file =
        AppCommon::getFileByLang("sounds/voiceover/" + _folder.substr(std::string("storyscenes/").size()) +
                                 std::to_string(part) + ".mp3");
    // A voice-over ends by itself only once; the part check keeps a late end from finishing the
    // part after it, the token an end reported after the scene has gone.
    std::weak_ptr<bool> alive = _alive;
    _voId = vq::SoundsController::shared()->playWithCallback(
        file.c_str(), [this, alive, part] {
            // The token is tested before any member is read, since the layer may no longer exist
            // when the sound reports its end.
            auto token = alive.lock();
            if (token && *token && part == _part && !_ending) onVOReady();
        },
        false, 1.0f);
}

// The voice-over sets the pace in every part. Parts 1 and 2 run their animation once, parts 3 to 5
// loop it, and part 6 leads to the next scene.
void StoryScene::playIntro(int part) {
    if (part > 5) return doNextScene(1);
    const bool once = part == 1 || part == 2;
    playPart(part, "intro", "scene_" + std::to_string(part), !once, true);
}

// Part 2 waits for both the single run of "buffer_intro_2" and the voice-over; "buffer_intro_3"
// loops if the voice-over is the longer one.
void StoryScene::playIntroBuffer(int part) {
    if (part > 2) return doNextScene(3);
    if (part == 1)
        playPart(part, "scene", "buffer_intro_1", true, true);
    else
        playPart(part, "scene", "buffer_intro_2", false, false, "buffer_intro_3");
}

// Shaped like the buffer story, except that part 2 does not wait for "andy_intro_2": the end of
// the voice-over may cut it short.
void StoryScene::playIntroAndy(int part) {
    if (part > 2) return doNextScene(4);
    if (part == 1)
        playPart(part, "scene", "andy_intro_1", true, true);
    else
        playPart(part, "scene", "andy_intro_2", false, true, "andy_intro_3");
}

// Here part 1 is the single run that must finish along with its voice-over, and part 2 is the
// loop.
void StoryScene::playIntroTimmy(int part) {
    if (part > 2) return doNextScene(5);
    if (part == 1)
        playPart(part, "scene", "tim_intro_" + std::to_string(part), false, false);
    else
        playPart(part, "scene", "tim_intro_2", true, true);
}

// Parts 2 and 3 play once, 1 and 4 loop; as in the intro, the voice-over alone decides when to go
// on.
void StoryScene::playOutro(int part) {
    if (part > 4) return doNextScene(2);
    const bool once = part == 2 || part == 3;
    playPart(part, "outro", "scene_" + std::to_string(part), !once, true);
}

// An unknown kind matches no branch, so _part stays 0 however often the story is advanced.
void StoryScene::playPart(int part) {
    if (_kind == "intro")
        playIntro(part);
    else if (_kind == "buffer")
        playIntroBuffer(part);
    else if (_kind == "andy")
        playIntroAndy(part);
    else if (_kind == "timmy")
        playIntroTimmy(part);
    else if (_kind == "outro")
        playOutro(part);
}

// ---- advancing ------------------------------------------------------------------------------------

void StoryScene::onAnimReady() {
    _animDone = true;
    tryNextPart();
}

void StoryScene::onVOReady() {
    _voDone = true;
    tryNextPart();
}

void StoryScene::record(const std::string& value) {
    // The first value of a part stays.
    _attributes.emplace(_kind + " Part " + std::to_string(_part), value);
}

void StoryScene::tryNextPart() {
    if (!_animDone || !_voDone) return;
    // Recorded before advancing because the key uses the current _part, such as "intro Part 2". If
    // playNextPart refuses while busy, both flags stay set and endBusy comes back here; the
    // repeated record changes nothing.
    record("without skip");
    playNextPart();
}

bool StoryScene::touchBegan(engine::Touch* touch, engine::Event*) {
    if (!touch || touch->getID() != 0) return true;
    if (!_ending) {
        record("skip");
        playNextPart();
    }
    return true;
}

// A part left this way is missing from the reported attributes unless a value was recorded for it
// earlier.
void StoryScene::menuHandler(engine::Ref*) { playNextPart(); }

void StoryScene::stopVoiceOver() {
    // A negative id means no voice-over is held, so repeated calls do nothing.
    if (_voId >= 0) vq::SoundsController::shared()->stopEffect(static_cast<unsigned>(_voId));
    _voId = -1;
}

void StoryScene::endBusy() {
    // Must be cleared before tryNextPart, or playNextPart would refuse again.
    _busy = false;
    // A part whose animation and voice-over both ended inside the busy window goes on now rather
    // than waiting for a tap.
    tryNextPart();
}

void StoryScene::playNextPart() {
    if (_busy || _ending) return;
    _busy = true;
    scheduleOnce([this](float) { endBusy(); }, kBusySeconds, kBusyKey);
    // Both flags are reset before playPart, which may set _animDone at once; resetting afterwards
    // would lose that and stall the part.
    _animDone = false;
    _voDone = false;
    // The old voice-over is stopped while its id is still known, as playPart overwrites _voId.
    stopVoiceOver();
    playPart(_part + 1);
}

void StoryScene::doNextScene(int index) {
    if (_ending) return;
    // Checked before _ending is set, so a refused index does not lock the story.
    if (index < 0 || index >= static_cast<int>(nextScenes.size())) {
        engine::logPrint(engine::LOG_ERROR, kTag, "story %s: no next scene %d", _kind.c_str(), index);
        return;
    }
    // From here on, late animation and voice-over ends are ignored, as are taps and skip presses.
    _ending = true;
    if (_listener) _listener->setEnabled(false);
    stopVoiceOver();
    vq::VqLocalytics::tagEvent("Story Animation", _attributes);
    vq::DataStorage::set("firstTime" + _kind, false, true);
    // The callback holds its own copy of the factory and does not capture the layer that the scene
    // change replaces.
    const AppCommon::SceneFactory next = nextScenes[static_cast<size_t>(index)];
    auto change = engine::CallFunc::create([next] { AppCommon::replaceScene(next); });
    if (_cover) {
        // A fade-out from entering may still be running and would compete with the fade-in for the
        // cover's opacity.
        _cover->stopAllActions();
        _cover->runAction(engine::Sequence::create(engine::FadeIn::create(kCoverFadeInSeconds), change));
    } else {
        // Without a cover the change still waits the same half second.
        runAction(engine::Sequence::create(engine::DelayTime::create(kCoverFadeInSeconds), change));
    }
}

// ---- remote control -------------------------------------------------------------------------------

void StoryScene::enableController() {
    if (!_skipButton || !_buttonBar) return;
    // An existing focus is reused and just moved, so repeated calls do not stack nodes.
    if (!_focus) {
        _focus = vq::KeyController::createFocus();
        if (!_focus) return;
        addChild(_focus, kFocusZ);
    }
    _focus->setPosition(_buttonBar->getButtonPosition(vq::StandardButtons::kSkip));
}

void StoryScene::simulatePressButton() {
    // Activating the item takes the same path as a real press, so the busy lock applies here too.
    if (_skipButton && _skipButton->isEnabled()) _skipButton->activate();
}
