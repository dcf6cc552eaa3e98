/*
 * Builds and runs one band level. The factory picks the level's class, init fills the content node
 * with backgrounds and band members from the level file, and onEnter starts the sound, the
 * periodic check and the intro. The lists of members and loop owners hold plain pointers, while
 * the content node keeps the members alive. Click counts in DataStorage link touches to progress:
 * the check compares them and reveals the Next button, whose press leads to the following scene.
 * Listeners and delegates registered in onEnter are taken back in onExit.
 */
#include "band/BandScene.h"

#include <algorithm>
#include <cstdlib>

#include "ContextMenu.h"
#include "DataStorage.h"
#include "Shared.h"
#include "StandardButtons.h"
#include "TimestampTimer.h"
#include "VisibleRect.h"
#include "ZIRPlayer/Render/Player.h"
#include "band/AppCommon.h"
#include "band/BandBug.h"
#include "band/BandSceneForest.h"
#include "band/BandSceneKitchen1.h"
#include "band/BandSceneKitchen2.h"
#include "band/BandScenePicnic1.h"
#include "band/BandScenePicnic2.h"
#include "band/BandSceneRiver.h"
#include "band/BandSceneRoom.h"
#include "band/DictionaryValueLoader.h"
#include "band/MenuScene.h"
#include "band/PListCache.h"
#include "band/StoryScene.h"
#include "band/TouchableArea.h"
#include "band/TouchableEffect.h"
#include "band/TransitionLayer.h"
#include "band/YATouchableSprite.h"
#include "engine/ActionEase.h"
#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/DrawNode.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/LegacyObjects.h"
#include "engine/Log.h"
#include "engine/MenuItem.h"
#include "engine/ParticleSystem.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "engine/Sprite.h"
#include "platform/VqLocalytics.h"
#include "runner/RunScene.h"
#include "sound/SoundsController.h"

namespace {

const char* const kTag = "BandScene";
const char* const kLevelFilePrefix = "plists/Level";
const char* const kBandAnimationsFile = "plists/BandAnimations.plist";
const char* const kVazuraIntroFile = "zir/levels/1/vazuraIntro.zir";
const char* const kChecker = "easterEggsChecker";
// Context menu, button bar and focus marker share this order, far above the content node, which is
// added at the default one.
constexpr int kTopZ = 999999;
constexpr int kNextButtonZ = 3000;
constexpr int kVazuraIntroZ = 250;
constexpr int kSceneTouchPriority = 199;
constexpr float kEdge = 80;
// Half the design size: the Next button's position is relative to the visible centre.
constexpr float kHalfDesignWidth = 683;
constexpr float kHalfDesignHeight = 384;

// Does nothing when there is no scene runner. It is called both on entering and when the leaving
// transition starts.
void purgeCachedData() {
    if (engine::SceneRunner* runner = engine::SceneRunner::getInstance()) runner->purgeCachedData();
}

// Reads with the same false flag that init uses when it resets the click counts.
int memoryCount(const char* key) {
    return vq::DataStorage::get(key, false, 0);
}

// Reads, adds one and writes back with the persistent flag set, so a counter that was never stored
// goes from 0 to 1.
void raisePersistentCounter(const std::string& key) {
    vq::DataStorage::set(key, vq::DataStorage::get(key, true, 0) + 1, true);
}

// A new, not yet initialised layer of band level `level` (1 to 10), of the level's own class.
BandScene* newBandLevel(int level) {
    switch (level) {
        case 1:
            return new BandSceneForest1(level);
        case 2:
            return new BandSceneForest2(level);
        case 3:
            return new BandSceneRiver1(level);
        case 4:
            return new BandSceneRiver2(level);
        case 5:
            return new BandScenePicnic1(level);
        case 6:
            return new BandScenePicnic2(level);
        case 7:
            return new BandSceneKitchen1(level);
        case 8:
            return new BandSceneKitchen2(level);
        case 9:
            return new BandSceneRoom1(level);
        case 10:
            return new BandSceneRoom2(level);
        // Numbers outside 1 to 10 end here; create passes the null on, and scene logs it.
        default:
            return nullptr;
    }
}

}  // namespace

// ---- creation -------------------------------------------------------------------------------------

BandScene* BandScene::create(int level) {
    BandScene* layer = newBandLevel(level);
    if (!layer) return nullptr;
    // Until autorelease is called the layer belongs to this function alone, so a failed init must
    // delete it here. Autoreleasing first and then deleting would free it twice.
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

engine::Scene* BandScene::scene(int level) {
    BandScene* layer = create(level);
    // Null stands for an unknown level number as well as for a failed init; no empty scene is made
    // in either case.
    if (!layer) {
        engine::logPrint(engine::LOG_ERROR, kTag, "no band level %d", level);
        return nullptr;
    }
    engine::Scene* scene = engine::Scene::create();
    layer->setName("bandLayer");
    scene->addChild(layer);
    return scene;
}

BandScene::BandScene(int level) : _level(level) {
    // Made in the constructor, so it exists before init, which tests it. The extra reference keeps
    // the node valid until the destructor, whatever happens to its place in the scene tree.
    _content = engine::Node::create();
    if (_content) _content->retain();
}

BandScene::~BandScene() {
    // The band members in this list live as children of _content, so their loops are stopped while
    // it still holds them. Releasing it first could leave these pointers dangling.
    for (Timestretchable* owner : _loopOwners) owner->stopAudio();
    if (vq::BackKeyController* back = vq::BackKeyController::instanceOrNull()) back->removeDelegate(this);
    vq::KeyController::shared()->removeDelegate(this);
    AppCommon::stopAndReleaseAction(this, _vazuraAction);
    // Still set here only if onExit has not run since the listener was made, because onExit clears
    // it.
    if (_sceneListener) {
        if (getEventDispatcher()) getEventDispatcher()->removeEventListener(_sceneListener);
        _sceneListener->release();
    }
    if (_content) _content->release();
}

bool BandScene::init() {
    if (!_content || !vq::GameScene::init()) return false;
    // Both counts start again at zero for each new layer, so finds from an earlier level do not
    // help to reveal this level's Next button.
    vq::DataStorage::set("bandBugsClicked", 0, false);
    vq::DataStorage::set("easterEggsClicked", 0, false);
    addChild(_content);

    _contextMenu = vq::ContextMenu::create();
    if (_contextMenu) {
        addChild(_contextMenu, kTopZ);
        // Both entries lead to one handler, which tells them apart by the tag of the sender.
        _contextMenu->addButton(vq::ContextMenu::Home,
                                [this](engine::Ref* sender) { onMenuCallbacks(sender); });
        _contextMenu->addButton(vq::ContextMenu::Repeat,
                                [this](engine::Ref* sender) { onMenuCallbacks(sender); });
    }
    _buttonBar = vq::StandardButtons::create();
    if (_buttonBar) {
        _buttonBar->setSlideWithTransitions(true);
        _buttonBar->setSoundEnabled(true);
        addChild(_buttonBar, kTopZ);
        _nextButton = _buttonBar->addButton(vq::StandardButtons::kNext,
                                            [this](engine::Ref* sender) { onStandardButtonsTouch(sender); });
        if (_nextButton) {
            // Stays hidden and disabled until showNextButton. Its visibility also serves as the
            // mark that enough objects were found.
            _nextButton->setVisible(false);
            _nextButton->setEnabled(false);
            _nextButton->setLocalZOrder(kNextButtonZ);
        }
    }

    const std::string n = std::to_string(_level);
    // For level 3 the file is "plists/Level3.plist" and the sequence "level3". startAudio looks up
    // the backing track's volume under the same sequence name, so the two must stay alike.
    const std::string sequence = "level" + n;
    DictionaryValueLoader* loader = DictionaryValueLoader::shared();
    engine::Dictionary* levelFile =
        PListCache::shared()->getDictionary(kLevelFilePrefix + n + ".plist", false);
    // A missing level file is logged but does not fail init, so the layer still comes up with its
    // menu and buttons.
    if (!levelFile)
        engine::logPrint(engine::LOG_ERROR, kTag, "level %d: no level file; the level stays empty", _level);
    loader->addSequence(sequence, {levelFile}, false);

    _levelName = loader->getString(sequence, "name", "");
    // Level 3 gets "levels/3/" for pictures and "sounds/levels/3/effects/" for effects. The
    // trailing slash lets callers append a bare file name.
    _pictureFolder = "levels/" + n + "/";
    _animationFolder = "zir/levels/" + n + "/";
    _soundFolder = "sounds/levels/" + n + "/";
    _effectsFolder = _soundFolder + "effects/";
    _tracksFolder = _soundFolder + "tracks/";

    if (auto* backgrounds = dynamic_cast<engine::Array*>(loader->getCCObject(sequence, "background"))) {
        for (engine::Ref* item : *backgrounds) {
            auto* entry = dynamic_cast<engine::Dictionary*>(item);
            auto* file = entry ? dynamic_cast<engine::String*>(entry->objectForKey("file")) : nullptr;
            // An entry that is no dictionary, or has no "file" string, is passed over without a
            // log line.
            if (!file) continue;
            engine::Sprite* sprite = engine::Sprite::create(_pictureFolder + file->getString());
            if (!sprite) {
                engine::logPrint(engine::LOG_ERROR, kTag, "level %d: no background \"%s\"", _level,
                                 file->getString().c_str());
                continue;
            }
            // Values are stored as text. A missing or non-string one counts as 0, so a background
            // without coordinates sits at the visible centre.
            auto number = [entry](const char* key) {
                auto* s = dynamic_cast<engine::String*>(entry->objectForKey(key));
                return s ? std::atof(s->getString().c_str()) : 0.0;
            };
            sprite->setPosition(VisibleRect::center() + engine::Vec2(float(number("x")), float(number("y"))));
            _content->addChild(sprite, int(number("zOrder")));
            // Keyed by the bare file name, without the folder. If a file is listed twice both
            // sprites are drawn, but lookups find the later one.
            _backgrounds[file->getString()] = sprite;
        }
    }

    // The band animation file is read afresh: the members take their entries from this reading.
    engine::Dictionary* animations = engine::Dictionary::createWithContentsOfFile(kBandAnimationsFile);
    // Each key names a band member and ties two files together: the member's entry here and the
    // one under the same key in the animation file, which may be null.
    auto* bugs = dynamic_cast<engine::Dictionary*>(loader->getCCObject(sequence, "bugs"));
    if (bugs) {
        for (const std::string& key : bugs->keys()) {
            auto* levelEntry = dynamic_cast<engine::Dictionary*>(bugs->objectForKey(key));
            auto* animationEntry =
                animations ? dynamic_cast<engine::Dictionary*>(animations->objectForKey(key)) : nullptr;
            // Each member gets a sequence of its own, "level3" and the key "x" giving "level3x",
            // from which its scale is read; without a scaleFactor the quality is 1.
            const std::string memberSequence = sequence + key;
            loader->addSequence(memberSequence, {levelEntry, animationEntry}, false);
            const float quality = loader->getFloat(memberSequence, "scaleFactor", 1.0f);
            BandBug* bug = BandBug::create(_level, levelFile, animationEntry, quality);
            if (!bug) {
                engine::logPrint(engine::LOG_ERROR, kTag, "level %d: band member \"%s\" not made", _level,
                                 key.c_str());
                continue;
            }
            bug->setName(key);
            // The content node takes ownership and the three lists keep plain pointers, so a
            // member must not be removed from _content while they still name it.
            _content->addChild(bug);
            _bandMembers.push_back(bug);
            _loopOwners.push_back(bug);
            _glowOwners.push_back(bug);
        }
    }
    return true;
}

// ---- entering and leaving -------------------------------------------------------------------------

void BandScene::onEnter() {
    vq::GameScene::onEnter();
    vq::BackKeyController::shared()->addDelegate(this, 0);
    // The back key goes to the context menu and the dialogs.
    setBackKeyEnabled(false);
    // Tested first so that entering again does not register the layer twice.
    if (!vq::AppLifeController::get()->isRegistered(this)) vq::AppLifeController::get()->addListener(this);

    // The retained reference keeps the listener usable for the later setEnabled and for its
    // removal in onExit.
    if (!_sceneListener && getEventDispatcher()) {
        _sceneListener = engine::EventListenerTouchOneByOne::create();
        _sceneListener->retain();
        _sceneListener->setSwallowTouches(true);
        // Claims each touch that reaches it, and with swallowing on keeps it from the listeners
        // that come after. afterVazuraIntro switches this off.
        _sceneListener->onTouchBegan = [](engine::Touch*, engine::Event*) { return true; };
        getEventDispatcher()->addEventListenerWithFixedPriority(_sceneListener, kSceneTouchPriority);
    }

    if (!_vazuraIntro) {
        _vazuraIntro = ZIR::Player::create(kVazuraIntroFile, 1.0f);
        if (_vazuraIntro) {
            // With its anchor at the middle of the left side, the animation sits flush with the
            // left edge and centred in height. It stays hidden until doVazuraIntro.
            _vazuraIntro->setAnchorPoint(engine::Vec2(0, 0.5f));
            _vazuraIntro->setPosition(VisibleRect::left());
            _vazuraIntro->setVisible(false);
            _content->addChild(_vazuraIntro, kVazuraIntroZ);
        }
    }

    purgeCachedData();
    if (TransitionLayer* cover = TransitionLayer::create()) {
        addChild(cover);
        cover->fadeOut();
    }

    const std::string n = std::to_string(_level);
    vq::VqLocalytics::screenFlow("Free Play Level " + n);
    vq::VqLocalytics::tagEvent("Free Play Level " + n + " Start", "Highest Level Done",
                               std::to_string(vq::Shared::getNumberOfFinishedLevel(false)));
    vq::TimestampTimer::setTimer("freePlaySceneDuration");
    vq::Shared::setLastOpenedLevel(_level, false);

    // Starts enlarged. onEnterTransitionDidFinish eases it back to 1 over 2.2 s, and zoomOut
    // returns to 1.2 on leaving.
    _content->setScale(1.2f);
    // Level 1 gets neither the repeating sound nor the intro from here. In the others the sound
    // starts at once and the intro follows after 1 s.
    if (_level != 1) {
        doVazuraSound();
        runAction(engine::Sequence::create(engine::DelayTime::create(1.0f),
                                           engine::CallFunc::create([this] { doVazuraIntro(); })));
    }
    // Runs from the scheduler and not inside onEnter, so loop owners that a level class adds
    // during the rest of its own onEnter are still started with the others.
    scheduleOnce([this](float dt) { startAudio(dt); }, 0.0f, "startAudio");
    schedule([this](float dt) { checkEasterEggsClicked(dt); }, 0.25f, kChecker);
    _focusMarker = nullptr;
    vq::KeyController::shared()->addDelegate(this, 0);
}

void BandScene::onEnterTransitionDidFinish() {
    vq::GameScene::onEnterTransitionDidFinish();
    _content->runAction(engine::EaseSineOut::create(engine::ScaleTo::create(2.2f, 1.0f)));
}

void BandScene::onExitTransitionDidStart() {
    vq::GameScene::onExitTransitionDidStart();
    purgeCachedData();
    // Keys are cut off as soon as the leaving transition starts, so that a press cannot act on a
    // level on its way out. onExit removes the delegate again, which covers leaving without a
    // transition.
    vq::KeyController::shared()->removeDelegate(this);
}

void BandScene::onExit() {
    vq::SoundsController* sounds = vq::SoundsController::shared();
    // A negative id means that no effect was started. The test has to come before the cast, since
    // -1 as an unsigned number would be a very large id.
    for (int id : _extraEffectIds)
        if (id >= 0) sounds->stopEffect(unsigned(id));
    _extraEffectIds.clear();
    if (_vazuraSoundId >= 0) sounds->stopEffect(unsigned(_vazuraSoundId));
    // The backing track ends here, whereas this class stops the owners' loops in its destructor.
    if (_backingTrackId >= 0) sounds->stopEffect(unsigned(_backingTrackId));
    vq::BackKeyController::shared()->removeDelegate(this);
    vq::KeyController::shared()->removeDelegate(this);
    vq::AppLifeController::get()->removeListener(this);
    if (_sceneListener) {
        if (getEventDispatcher()) getEventDispatcher()->removeEventListener(_sceneListener);
        _sceneListener->release();
        // Cleared so that the next onEnter makes a new listener and the destructor does not
        // release this one a second time.
        _sceneListener = nullptr;
    }
    // Ends the repetition that doVazuraSound keeps going by arming itself anew.
    AppCommon::stopAndReleaseAction(this, _vazuraAction);
    unschedule(kChecker);
    vq::GameScene::onExit();
}

// ---- sound ----------------------------------------------------------------------------------------

void BandScene::startAudio(float) {
    vq::SoundsController* sounds = vq::SoundsController::shared();
    const std::string n = std::to_string(_level);
    const std::string backing = AppCommon::getAudioTrackPath(n, "backing-track");
    const float volume = DictionaryValueLoader::shared()->getFloat("level" + n, "backingTrackVolume", 0.8f);
    // Backing track and loops are started in one pass that syncFlush closes, so they must stay
    // between these lines to begin together. An owner registered after this pass gets no loop from
    // here. The volume is 0.8 unless the level file gives one.
    _backingTrackId = sounds->playEffectSync(backing.c_str(), true, volume);
    for (Timestretchable* owner : _loopOwners) owner->playAudioLoop();
    sounds->syncFlush();
}

void BandScene::setLoopingAudioVolume(float volume) {
    // A volume of exactly 0 marks an owner as muted, and it is left that way: with owners at 0,
    // 0.75 and 0 and a new volume of 0.3, just the second one changes. The backing track is set
    // whatever its volume was.
    for (Timestretchable* owner : _loopOwners)
        if (owner->getAudioVolume() != 0.0f) owner->setAudioVolume(volume);
    if (_backingTrackId >= 0) vq::SoundsController::shared()->setEffectVolume(_backingTrackId, volume);
}

// ---- discoveries and the end of the level ---------------------------------------------------------

void BandScene::checkEasterEggsClicked(float) {
    // Touches counted for band members are taken off the total: counts of 5 and 2 leave 3, which
    // is enough, while 4 and 2 leave 2, which is not.
    const int objects = memoryCount("easterEggsClicked") - memoryCount("bandBugsClicked");
    if (objects >= 3) {
        showNextButton();
        // Once the button is shown the check has done its work and would otherwise go on four
        // times a second.
        unschedule(kChecker);
    }
}

void BandScene::showNextButton() {
    // A visible button means that this has already run. The test keeps the finished level from
    // being counted twice and the button from entering the focus list twice.
    if (!_nextButton || _nextButton->isVisible()) return;
    AppCommon::increaseFinishedLevel("band");
    const engine::Vec2 centre = VisibleRect::center();
    _nextButton->stopAllActions();
    _nextButton->setScale(0.5f);
    // The button's coordinates are relative to the visible centre, which is why it is subtracted.
    // In a visible area of 1366 by 768 the start is (-603, 304) and the target (603, 304).
    _nextButton->setPosition(VisibleRect::leftTop() + engine::Vec2(kEdge, -kEdge) - centre);
    _nextButton->setEnabled(false);
    _nextButton->setVisible(true);
    const engine::Vec2 target = VisibleRect::rightTop() + engine::Vec2(-kEdge, -kEdge) - centre;
    engine::MenuItem* button = _nextButton;
    // Growing to full size, crossing the screen and three full turns run together for 2 s. The
    // button is enabled only afterwards, so it cannot be pressed on the way.
    _nextButton->runAction(engine::Sequence::create(
        engine::Spawn::create(engine::EaseBackOut::create(engine::ScaleTo::create(2.0f, 1.0f)),
                              engine::EaseBackOut::create(engine::MoveTo::create(2.0f, target)),
                              engine::EaseBackOut::create(engine::RotateBy::create(2.0f, 1080.0f))),
        engine::CallFunc::create([this, button] {
            if (_buttonBar) _buttonBar->runPulsing(vq::StandardButtons::kNext);
            button->setEnabled(true);
            if (engine::ParticleSystem* particles =
                    engine::ParticleSystem::create("particles/next-button.plist")) {
                const engine::Size size = button->getContentSize();
                particles->setPosition(VisibleRect::rightTop() -
                                       engine::Vec2(size.width / 2 + 20, size.height / 2 + 20));
                // One order below the button bar, so the particles appear behind the button.
                addChild(particles, (_buttonBar ? _buttonBar->getLocalZOrder() : kTopZ) - 1);
            }
        })));
    _focusList.push_back(_nextButton);
}

engine::Scene* BandScene::nextSceneAfter(int level) {
    // Tested first, so the last level leads to the outro even where its number also has a case
    // below. Otherwise level 2 goes to a story scene, and level 3 to RunScene::scene(4, 1).
    if (level >= vq::Shared::getNumberOfLevelsCount(false)) return StoryScene::scene("outro");
    switch (level) {
        case 2:
            return StoryScene::scene("buffer");
        case 4:
            return StoryScene::scene("andy");
        case 6:
            return StoryScene::scene("timmy");
        default:
            return RunScene::scene(level + 1, 1);
    }
}

void BandScene::zoomOut() {
    // Ends at the scale onEnter starts from. The callers replace the scene 0.5 s into this 1 s
    // move, so the change begins while the zoom is still running.
    _content->runAction(engine::EaseOut::create(engine::ScaleTo::create(1.0f, 1.2f), 3.0f));
}

void BandScene::onStandardButtonsTouch(engine::Ref* sender) {
    auto* item = dynamic_cast<engine::MenuItem*>(sender);
    // A null sender is ignored too, since the cast then gives null.
    if (!item || item->getTag() != vq::StandardButtons::kNext) return;
    // A second press during the 0.5 s wait would raise the counter and replace the scene twice.
    item->setEnabled(false);
    zoomOut();
    raisePersistentCounter("freePlaysFinished");
    const std::string n = std::to_string(_level);
    vq::VqLocalytics::tagEvent("Free Play Level " + n + " Finished",
                               std::map<std::string, std::string>{
                                   {"Duration", vq::VqLocalytics::endTimeEvent()},
                                   {"Easter Eggs clicked", std::to_string(memoryCount("easterEggsClicked"))},
                                   {"Band clicked", std::to_string(memoryCount("bandBugsClicked"))}});
    // Copied by value, so the function that makes the next scene does not need this layer, which
    // may be gone by the time it runs.
    const int level = _level;
    runAction(engine::Sequence::create(engine::DelayTime::create(0.5f), engine::CallFunc::create([level] {
                                           AppCommon::replaceScene([level] { return nextSceneAfter(level); });
                                       })));
}

void BandScene::reportAbandoned(const std::string& how) {
    const int seconds = vq::TimestampTimer::getTimer("freePlaySceneDuration", true);
    // The button's visibility stands for the find, since showNextButton is what reveals it.
    const bool found = _nextButton && _nextButton->isVisible();
    vq::VqLocalytics::tagEvent("Free Play Level " + std::to_string(_level) + " Abbandoned",
                               std::map<std::string, std::string>{
                                   {"Duration", std::to_string(seconds / 10)},
                                   {"Vazura found", found ? "yes" : "no"},
                                   {"Easter Eggs clicked", std::to_string(memoryCount("easterEggsClicked"))},
                                   {"Band clicked", std::to_string(memoryCount("bandBugsClicked"))},
                                   {"How", how}});
}

void BandScene::onMenuCallbacks(engine::Ref* sender) {
    auto* node = dynamic_cast<engine::Node*>(sender);
    if (!node) return;
    if (node->getTag() == vq::ContextMenu::Home) {
        // Keeps a second press from reporting and leaving again during the 0.5 s wait.
        if (auto* item = dynamic_cast<engine::MenuItem*>(node)) item->setEnabled(false);
        zoomOut();
        reportAbandoned("Back Button");
        raisePersistentCounter("freePlaysAbandoned");
        runAction(engine::Sequence::create(engine::DelayTime::create(0.5f), engine::CallFunc::create([] {
                                               AppCommon::replaceScene(MenuScene::createSelectLevelScene);
                                           })));
    } else if (node->getTag() == vq::ContextMenu::Repeat) {
        // Replaces the scene at once, without zoom, report or counter. The new layer's init sets
        // both click counts back to 0.
        const int level = _level;
        AppCommon::replaceScene([level] { return BandScene::scene(level); });
    }
}

void BandScene::enteredBackground() {
    // Reports and leaves the scene as it is, so play can go on when the app returns, and going to
    // the background once more sends another report.
    reportAbandoned("Rage Quit");
}

bool BandScene::backPressed() {
    // The same way out as Home, to the level selection after 0.5 s, but with no report and no
    // counter.
    zoomOut();
    runAction(engine::Sequence::create(engine::DelayTime::create(0.5f), engine::CallFunc::create([] {
                                           AppCommon::replaceScene(MenuScene::createSelectLevelScene);
                                       })));
    return true;
}

bool BandScene::keyPressed(int) {
    return false;
}

// ---- Vazura ---------------------------------------------------------------------------------------

void BandScene::doVazuraSound() {
    // lrand48 does not return negative numbers, so the remainder picks file 0, 1 or 2.
    const std::string file =
        "sounds/levels/1/effects/mega-super-defecator-ultra-" + std::to_string(lrand48() % 3) + ".mp3";
    _vazuraSoundId = vq::SoundsController::playEffect(file.c_str(), false, 0.8f);
    // From 2.5 s to 4.5 s in steps of 0.02 s; a remainder of 50 gives 3.5 s.
    const float delay = 2.5f + float(lrand48() % 101) * 0.02f;
    // Each run arms the next one, so the sound repeats until onVazuraTouch or onExit stops the
    // stored action. The old action is given up before the pointer is overwritten, as its
    // reference could not be released afterwards.
    AppCommon::stopAndReleaseAction(this, _vazuraAction);
    _vazuraAction = runAction(engine::Sequence::create(
        engine::DelayTime::create(delay), engine::CallFunc::create([this] { doVazuraSound(); })));
    if (_vazuraAction) _vazuraAction->retain();
}

void BandScene::doVazuraIntro() {
    vq::SoundsController::shared()->playEffect("sounds/levels/vazuraIntro.mp3", false);
    // The sound above plays even if the animation could not be made.
    if (!_vazuraIntro) return;
    _vazuraIntro->setVisible(true);
    // Set before play, so that the end of the animation cannot be missed.
    _vazuraIntro->setCallback([this](ZIR::Player* player) { afterVazuraIntro(player); });
    _vazuraIntro->play(ZIR::Core::ANIM_SEEK_START, ZIR::Core::ANIM_SEEK_END);
}

void BandScene::afterVazuraIntro(engine::Node*) {
    if (_vazuraIntro) _vazuraIntro->setVisible(false);
    // From here on the scene no longer swallows touches. The listener is disabled and not removed,
    // so onExit can still unregister and release it as usual.
    if (_sceneListener) _sceneListener->setEnabled(false);
}

void BandScene::onVazuraTouch(engine::Node*) {
    // Both the pending repetition and the sound now playing have to go: stopping the sound alone
    // would let the next one start a few seconds later.
    AppCommon::stopAndReleaseAction(this, _vazuraAction);
    if (_vazuraSoundId >= 0) vq::SoundsController::shared()->stopEffect(unsigned(_vazuraSoundId));
}

// ---- backgrounds ----------------------------------------------------------------------------------

engine::Sprite* BandScene::getBackground(const std::string& file) const {
    // Uses find because operator[] is not available on a const map and would add an entry for each
    // unknown name.
    auto it = _backgrounds.find(file);
    return it == _backgrounds.end() ? nullptr : it->second;
}

void BandScene::introScale(const std::string& file, float scale) {
    engine::Sprite* sprite = getBackground(file);
    if (!sprite) {
        engine::logPrint(engine::LOG_ERROR, kTag, "introScale: no background \"%s\"", file.c_str());
        return;
    }
    // Jumps to the given scale and then eases to 1 over 2 s, with most of the change at the
    // beginning because of the ease-out.
    sprite->setScale(scale);
    sprite->runAction(engine::EaseOut::create(engine::ScaleTo::create(2.0f, 1.0f), 5.0f));
}

void BandScene::loopScale(const std::string& file, float a, float b) {
    engine::Sprite* sprite = getBackground(file);
    if (!sprite) {
        engine::logPrint(engine::LOG_ERROR, kTag, "loopScale: no background \"%s\"", file.c_str());
        return;
    }
    // The scale a is seen at the start only. With a = 0.9 and b = 1.1 the sprite goes 0.9, 1, 1.1,
    // 1, 1.1 and so on, 2 s a step, until its actions are stopped.
    sprite->setScale(a);
    sprite->runAction(engine::RepeatForever::create(
        engine::Sequence::create(engine::EaseInOut::create(engine::ScaleTo::create(2.0f, 1.0f), 2.0f),
                                 engine::EaseInOut::create(engine::ScaleTo::create(2.0f, b), 2.0f))));
}

// ---- remote-control focus -------------------------------------------------------------------------

bool BandScene::compareX(engine::Node* a, engine::Node* b) const {
    // The Next button's position is relative to the visible centre, so half the design width is
    // added to compare it with the other entries: a button at 603 counts as 1286.
    const float ax = a->getPosition().x + (a == _nextButton ? kHalfDesignWidth : 0.0f);
    const float bx = b->getPosition().x + (b == _nextButton ? kHalfDesignWidth : 0.0f);
    return ax < bx;
}

bool BandScene::compareY(engine::Node* a, engine::Node* b) const {
    // The same shift in height: a button at 304 counts as 688.
    const float ay = a->getPosition().y + (a == _nextButton ? kHalfDesignHeight : 0.0f);
    const float by = b->getPosition().y + (b == _nextButton ? kHalfDesignHeight : 0.0f);
    return ay < by;
}

int BandScene::nextIndex(int index, int direction) {
    if (_focusList.empty()) return -1;
    // Kept as a pointer because the sort below may move the entry to another index. An index out
    // of range leaves it null, and the search then falls back to position 0.
    engine::Node* current =
        index >= 0 && size_t(index) < _focusList.size() ? _focusList[size_t(index)] : nullptr;
    // -1 and -2 step along x, -3 and -4 along y; other values keep the present order. The list
    // itself is reordered, so an index from before the call may name another entry and the
    // returned one must be used instead.
    if (direction == -1 || direction == -2)
        std::stable_sort(_focusList.begin(), _focusList.end(),
                         [this](engine::Node* a, engine::Node* b) { return compareX(a, b); });
    else if (direction == -3 || direction == -4)
        std::stable_sort(_focusList.begin(), _focusList.end(),
                         [this](engine::Node* a, engine::Node* b) { return compareY(a, b); });
    const int count = int(_focusList.size());
    auto it = std::find(_focusList.begin(), _focusList.end(), current);
    const int at = it == _focusList.end() ? 0 : int(it - _focusList.begin());
    // -2 and -3 go towards larger coordinates, the other values backwards, and both wrap round.
    // With 3 entries, 2 goes forward to (2 + 1) % 3 = 0, and 0 goes back to (0 - 1 + 3) % 3 = 2;
    // adding count keeps the remainder from being negative.
    if (direction == -2 || direction == -3) return (at + 1) % count;
    return (at - 1 + count) % count;
}

void BandScene::setFocus(int index) {
    if (index < 0 || size_t(index) >= _focusList.size()) return;
    engine::Node* entry = _focusList[size_t(index)];
    engine::Vec2 target = entry->getPosition();
    // The marker is a child of this layer, so the button's centre-relative position has to be
    // shifted before use.
    if (entry == _nextButton) target += VisibleRect::center();
    // Made on first use directly at its target; later calls slide it there in 0.1 s.
    if (!_focusMarker) {
        engine::DrawNode* marker = engine::DrawNode::create(4);
        marker->drawRect(engine::Vec2(-40, -40), engine::Vec2(40, 40), engine::Color4F(1, 1, 1, 1));
        marker->setPosition(target);
        addChild(marker, kTopZ);
        _focusMarker = marker;
    }
    _focusMarker->runAction(engine::MoveTo::create(0.1f, target));
}

void BandScene::simulatePressButton(int index) {
    if (index < 0 || size_t(index) >= _focusList.size()) return;
    engine::Node* entry = _focusList[size_t(index)];
    if (auto* item = dynamic_cast<engine::MenuItem*>(entry)) {
        // A disabled item, such as the Next button while it is still flying in, ignores the press
        // and keeps the focus.
        if (!item->isEnabled()) return;
        item->activate();
        if (_focusMarker) {
            _focusMarker->removeFromParent();
            _focusMarker = nullptr;
        }
        // With the list empty, later calls of setFocus and simulatePressButton fail their range
        // test and nextIndex returns -1, until something is added again.
        _focusList.clear();
    } else if (auto* area = dynamic_cast<TouchableArea*>(entry)) {
        // The touchable kinds take the press as a simulated touch. The first matching cast
        // decides, and an entry of another kind is ignored.
        area->simulateTouchBegan();
    } else if (auto* effect = dynamic_cast<TouchableEffect*>(entry)) {
        effect->simulateTouchBegan();
    } else if (auto* sprite = dynamic_cast<YATouchableSprite*>(entry)) {
        sprite->simulateTouchBegan();
    }
}
