/*
 * Plays the concert that follows a run: a stage drops in with the collected band members, a star
 * grows to the score, fans pop up and the curtain rises. onEnter must come before show, because it
 * builds the stage, curtain and score star that the concert moves. From show on, timed actions
 * lead from concertScene through starGrowth to curtainStep, which ends in the next callback. The
 * members' music tracks are shared by these steps: they start silent, are filtered while the
 * curtain is closed, become clear when it opens, and are stopped on leaving. The speaker buttons
 * offer restart and next by hand.
 */
#include "runner/YWLS.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "DataStorage.h"
#include "Debugger.h"
#include "MathUtils.h"
#include "SoundsController.h"
#include "VisibleRect.h"
#include "core/platform/VqLocalytics.h"
#include "ZIRPlayer/Render/Player.h"
#include "band/AppCommon.h"
#include "engine/ActionEase.h"
#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/Log.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "engine/ParticleSystem.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"
#include "engine/TextureCache.h"
#include "runner/SoundFade.h"

namespace {

const char* const kTag = "YWLS";
// Marks the endless pulse of the progress picture, so that starGrowth can stop it without touching
// other actions on that node.
constexpr int kPulseTag = 0x9a1;
const char* const kScorePictures[] = {"ywls/progress/star0.png", "ywls/progress/star1.png", "ywls/progress/star2.png",
                                      "ywls/progress/star3.png"};

// A one-shot sound: volume 1, no callback, tag 128.
void playOnce(const std::string& file) { vq::SoundsController::shared()->playEffect(file.c_str(), nullptr, 128, false); }

// A random whole number from lo to hi that differs from `other`.
int randomOtherThan(int lo, int hi, int other) {
    // Rolls again until the value differs, so the range must hold at least one value besides
    // `other`; otherwise the loop would not end.
    int v = Math::RandomRange(lo, hi);
    while (v == other) v = Math::RandomRange(lo, hi);
    return v;
}

}  // namespace

// The second column is the offset from the middle of the stage and the third is the height. The
// height also sets the drawing order, 80 - y, so it must stay above 0 for a member to remain
// behind the curtain, whose order is 80.
const std::vector<YWLS::Place>& YWLS::places() {
    static const std::vector<Place> table = {
        {"guitar", 120, 5}, {"voice", -150, 5}, {"drums", -20, 20},
        {"keys", 180, 45},  {"bass", -250, 15}, {"sax", 300, 11},
    };
    return table;
}

// Gives null for an unknown name. A found place points into the static table, so it stays valid.
const YWLS::Place* YWLS::placeOf(const std::string& name) {
    for (const Place& p : places())
        if (name == p.name) return &p;
    return nullptr;
}

// Below six members the count must match the level exactly: level 3 is complete with 4 but not
// with 3 or 5. From level 7 on, only six or more will do.
bool YWLS::isBandComplete(int level, size_t count) {
    if (count >= 6) return true;
    if (level <= 2) return count == 3;
    if (level <= 4) return count == 4;
    if (level <= 6) return count == 5;
    return false;
}

YWLS* YWLS::create(int level, Callback covered, Callback restart, Callback next) {
    auto* layer = new YWLS(level, std::move(covered), std::move(restart), std::move(next));
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

YWLS::YWLS(int level, Callback covered, Callback restart, Callback next)
    : _restartCallback(std::move(restart)),
      _nextCallback(std::move(next)),
      _coveredCallback(std::move(covered)),
      _level(level) {
    // The filter is set up once here; concertScene puts it on the tracks and curtainStep takes it
    // off.
    _curtainFilter.type = vq::SoundEngine::FILTER_LOWPASS;
    _curtainFilter.param1 = 400;
    _curtainFilter.param2 = 0.7071;
    _curtainFilter.param3 = 0;
}

YWLS::~YWLS() {
    // This goes first, so that a voice-over callback arriving during or after the destruction
    // finds its weak pointer expired and leaves the object alone.
    _alive.reset();
    stopSounds();
    if (_touchListener) _touchListener->release();
    if (_starRain) _starRain->release();
    if (_starNew) _starNew->release();
}

void YWLS::onEnter() {
    engine::Layer::onEnter();
    // Written on every entry, whereas the layout below is built only on the first.
    vq::DataStorage::set("ywls-action", "play", false);
    if (!_built) {
        _built = true;
        layOut();
    }
}

void YWLS::layOut() {
    _stage = engine::Sprite::createOrEmpty("ywls/stage.png");
    _stage->setAnchorPoint(engine::Vec2(0.5f, 0));
    // With its bottom edge at the top of the screen, the stage waits just out of sight until
    // concertScene moves it down.
    _stage->setPosition(VisibleRect::top());
    addChild(_stage, -1);
    const engine::Size stageSize = _stage->getContentSize();
    engine::Sprite* stars = engine::Sprite::createOrEmpty("ywls/stars.png");
    stars->setPosition(engine::Vec2(stageSize.width * 0.5f, stageSize.height * 0.5f));
    _stage->addChild(stars, 10);
    _curtain = engine::Sprite::createOrEmpty("ywls/curtain.png");
    _curtain->setAnchorPoint(engine::Vec2(0.5f, 0));
    _curtain->setPosition(engine::Vec2(stageSize.width * 0.5f, 130));
    _stage->addChild(_curtain, 80);

    _background = engine::Sprite::createOrEmpty("ywls/bg.png");
    _background->setPosition(VisibleRect::center());
    _background->setOpacity(0);
    addChild(_background, -2);

    _progressNode = engine::Node::create();
    // As a child of the curtain, the score display drops in with the stage and goes up with the
    // curtain.
    _curtain->addChild(_progressNode);
    _progressBg = engine::Sprite::createOrEmpty("ywls/progress/progressBg.png");
    _progressBg->setPosition(engine::Vec2(460, 130));
    _progressNode->addChild(_progressBg);
    _scoreStar = engine::Sprite::createOrEmpty(kScorePictures[0]);
    const engine::Vec2 starAt(_progressBg->getPosition().x + 13, _progressBg->getPosition().y);
    _scoreStar->setPosition(starAt);
    // The star starts at scale 0 and stays invisible until starGrowth enlarges it.
    _scoreStar->setScale(0);
    _progressNode->addChild(_scoreStar, 10);
    // Both systems are retained and kept stopped at the star's place. One that cannot be loaded
    // leaves its member null, so users of these members have to test them.
    for (auto* slot : {&_starRain, &_starNew}) {
        const char* file = slot == &_starRain ? "particles/starRainRadial.plist" : "particles/starNew.plist";
        engine::ParticleSystem* particles = engine::ParticleSystem::create(file);
        if (!particles) {
            engine::logPrint(engine::LOG_ERROR, kTag, "no particles %s", file);
            continue;
        }
        particles->retain();
        particles->setPosition(starAt);
        particles->stopSystem();
        _progressNode->addChild(particles, 5);
        *slot = particles;
    }
}

void YWLS::show(const std::vector<std::string>& names, float score, float speed) {
    // A second call would add another touch listener and start another concert over the first, so
    // it is refused.
    if (_shown) {
        engine::logPrint(engine::LOG_WARN, kTag, "the concert is already shown");
        return;
    }
    _shown = true;
    // This test is needed before the clamp, which would let a NaN through. An infinite score also
    // becomes 0, not 1.
    if (!std::isfinite(score)) score = 0;
    _score = vq::Debugger::flag6 ? 0.5f : std::clamp(score, 0.0f, 1.0f);
    AppCommon::setRepeatOfLevel(_level, 0);
    _speed = std::isfinite(speed) ? std::clamp(speed, kMinSpeed, kMaxSpeed) : 1.0f;
    _names.clear();
    for (const std::string& name : names) {
        // Names without a place are dropped here, which is why concertScene can use the result of
        // placeOf without testing it.
        if (placeOf(name))
            _names.push_back(name);
        else
            engine::logPrint(engine::LOG_ERROR, kTag, "refused the member \"%s\": no place on the stage", name.c_str());
    }

    _touchListener = engine::EventListenerTouchOneByOne::create();
    // The extra reference keeps the listener valid for the isRegistered tests on leaving, even
    // after the dispatcher has let go of it. The destructor gives it back.
    _touchListener->retain();
    _touchListener->onTouchBegan = [](engine::Touch*, engine::Event*) { return true; };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(_touchListener, this);

    runAction(engine::Sequence::create(engine::DelayTime::create(0.5f),
                                       engine::CallFunc::create([this] { concertScene(); })));
}

// Runs half a second after show and starts several timelines side by side. The stage and the fans'
// node land at 0.5 + 1.5 = 2 seconds, the moment starGrowth begins. The covered callback comes at
// 1.5 seconds, when the background has become opaque and hides what lies behind this layer.
void YWLS::concertScene() {
    const float visibleHeight = VisibleRect::getVisibleRect().size.height;
    _fansNode = engine::Node::create();
    _fansNode->setAnchorPoint(engine::Vec2(0.5f, 1));
    // The empty node starts one screen height too low and later rises by the same amount, ending
    // at y 0. The fans are added to it only once it has arrived.
    _fansNode->setPosition(engine::Vec2(0, -visibleHeight));
    addChild(_fansNode, -1);

    const engine::Size stageSize = _stage->getContentSize();
    for (const std::string& name : _names) {
        const Place* place = placeOf(name);
        ZIR::Player* member = ZIR::Player::create("zir/band/" + name + ".zir", 0.4f);
        if (!member) {
            engine::logPrint(engine::LOG_ERROR, kTag, "no concert animation for \"%s\"", name.c_str());
            continue;
        }
        member->setAnimSet("playing");
        member->setRepeat(true);
        member->play(ZIR::Core::ANIM_SEEK_START, ZIR::Core::ANIM_SEEK_END);
        member->setAnchorPoint(engine::Vec2(0.5f, 0));
        member->setScale(0.4f);
        // The playing follows the speed of the run: 15 frames a second at speed 1.
        member->setFps(_speed * 15);
        member->setPosition(engine::Vec2(stageSize.width * 0.5f + place->x, place->y + kMemberLift));
        member->setName(name);
        // Members standing lower are drawn in front: voice at height 5 gets order 75, keys at 45
        // gets 35. The stars behind them have 10.
        _stage->addChild(member, int(80 - place->y));
        _members.push_back(member);
    }

    // The drop is 50 short of the stage's height, so the top 50 of the stage stay above the
    // screen's edge.
    _stage->runAction(engine::Sequence::create(
        engine::DelayTime::create(0.5f),
        engine::EaseBounceOut::create(engine::MoveBy::create(1.5f, engine::Vec2(0, -(stageSize.height - 50))))));
    _background->runAction(engine::Sequence::create(engine::DelayTime::create(0.5f), engine::FadeIn::create(1.0f),
                                                    engine::CallFunc::create([this] {
                                                        if (_coveredCallback) _coveredCallback();
                                                    })));

    vq::SoundsController* sounds = vq::SoundsController::shared();
    // This goes through the names, not the created members, so a member whose animation is missing
    // is still heard. All tracks are requested at volume 0 before the single flush, to keep them
    // in step.
    for (const std::string& name : _names) {
        const std::string file = "sounds/levels/" + std::to_string(_level) + "/tracks/" + name + ".mp3";
        _tracks.push_back(sounds->playEffectSync(file.c_str(), true, 0.0f));
    }
    sounds->syncFlush();
    // The filter goes on at 0.1 seconds, while the volume is still 0. The tracks become audible at
    // 1 second, so the unfiltered sound is not heard before the curtain opens.
    runAction(engine::Sequence::create(engine::DelayTime::create(0.1f), engine::CallFunc::create([this] {
                                           for (int id : _tracks)
                                               vq::SoundsController::shared()->setSoundFilter(id, _curtainFilter);
                                       })));
    runAction(engine::Sequence::create(engine::DelayTime::create(1.0f), engine::CallFunc::create([this] {
                                           for (int id : _tracks)
                                               vq::SoundsController::shared()->setEffectVolume(id, 0.5f);
                                       })));

    _fansNode->runAction(engine::Sequence::create(
        engine::DelayTime::create(0.5f),
        engine::EaseBounceOut::create(engine::MoveBy::create(1.5f, engine::Vec2(0, visibleHeight)))));
    runAction(engine::Sequence::create(engine::DelayTime::create(2.0f),
                                       engine::CallFunc::create([this] { starGrowth(); })));
}

// Fills the fans' node with fans at scale 0, which popFans enlarges later. The number grows with
// the score and is rounded down: if _fansPerStar were 10, a score of 0.5 would give 15.
void YWLS::placeFans() {
    const int count = int(_score * 3 * float(_fansPerStar));
    int row = 5, column = 0;  // the first fan differs from these
    for (int i = 1; i <= count; ++i) {
        // Row and column each differ from the previous fan's, so two fans in succession never
        // share a spot, though fans further apart in the list may.
        row = randomOtherThan(0, 7, row);
        column = randomOtherThan(0, 9, column);
        const std::string file = "zir/fans/fans-back" + std::to_string(Math::RandomRange(1, 3)) + ".zir";
        ZIR::Player* fan = ZIR::Player::create(file, 1.0f);
        if (!fan) {
            engine::logPrint(engine::LOG_ERROR, kTag, "no fan animation %s", file.c_str());
            continue;
        }
        fan->setAnchorPoint(engine::Vec2(0.5f, 0));
        fan->setPosition(engine::Vec2(float(column) * 40 + 450, float(row) * 30 + 30));
        fan->setRepeat(true);
        fan->play(ZIR::Core::ANIM_SEEK_START, ZIR::Core::ANIM_SEEK_END);
        fan->setScale(0);
        fan->setColorPalette(std::to_string(Math::RandomRange(0, 3)));
        // Higher rows stand further back: row 0 gets order 10 and row 7 gets 3.
        _fansNode->addChild(fan, 10 - row);
        _fans.push_back(fan);
    }
}

void YWLS::starGrowth() {
    placeFans();
    // Loading the pictures now spares setScorePicture a load in the middle of the animation.
    for (int i = 1; i <= 3; ++i) engine::TextureCache::getInstance()->addImage(kScorePictures[i]);
    _starsText = "1";

    // This is the moment the star reaches its largest size: 0.3 seconds of waiting plus a growth
    // that lasts as many seconds as the score. For a score of 0.5 it is 0.8, so the rain stops at
    // 0.6 seconds and the pulse at 1.0.
    const float d = _score + 0.3f;
    const int rainSound = vq::SoundsController::playEffect("sounds/runner/sfx/starRain.mp3", false, 0.3f);
    engine::Sprite* progressBg = _progressBg;
    runAction(engine::Sequence::create(engine::DelayTime::create(0.2f), engine::CallFunc::create([progressBg] {
                                           engine::Action* pulse = engine::RepeatForever::create(engine::Sequence::create(
                                               engine::ScaleTo::create(0.1f, 1.02f), engine::ScaleTo::create(0.1f, 1.0f)));
                                           pulse->setTag(kPulseTag);
                                           progressBg->runAction(pulse);
                                       })));
    if (_starRain) _starRain->resetSystem();
    runAction(engine::Sequence::create(engine::DelayTime::create(0.75f * d), engine::CallFunc::create([this, rainSound] {
                                           if (_starRain) _starRain->stopSystem();
                                           fadeRunEffect(rainSound, 0.5f, 0.0f, true);
                                       })));
    // The stop has to come after the pulse begins at 0.2 seconds, or the pulse would go on
    // forever. Even a score of 0 keeps this order, with the stop at 1.25 * 0.3 = 0.375.
    runAction(engine::Sequence::create(engine::DelayTime::create(1.25f * d), engine::CallFunc::create([progressBg] {
                                           progressBg->stopActionByTag(kPulseTag);
                                       })));

    // The star overshoots the score by 0.1 and settles back in 0.3 seconds, during which its
    // picture changes. At a score of 0.5 it grows to 0.6, the fans start at 0.8 seconds and the
    // curtain step follows at 1.1.
    _scoreStar->runAction(engine::Sequence::create(
        engine::DelayTime::create(0.3f), engine::ScaleTo::create(_score, _score + 0.1f),
        engine::CallFunc::create([this] { popFans(); }),
        engine::Spawn::create(engine::EaseBackOut::create(engine::ScaleTo::create(0.3f, _score)),
                              engine::CallFunc::create([this] { setScorePicture(); })),
        engine::CallFunc::create([this] { curtainStep(); })));
}

// Fan k starts k * 0.1 seconds late and is full size 0.4 seconds after that. Nothing waits for the
// last one: the next callback comes about 3.4 seconds after this call, which leaves time for 31
// fans to finish.
void YWLS::popFans() {
    for (size_t k = 0; k < _fans.size(); ++k) {
        _fans[k]->runAction(engine::Sequence::create(
            engine::DelayTime::create(float(k) * 0.1f), engine::CallFunc::create([] {
                playOnce("sounds/levels/1/effects/pop" + std::to_string(Math::RandomRange(1, 6)) + ".mp3");
            }),
            engine::EaseBackOut::create(engine::ScaleTo::create(0.4f, 1.0f))));
    }
}

// The limits are strict and later tests override earlier ones: 0.2 keeps picture 0 and the text
// "1", 0.5 gives picture 2 and "3", 1.0 gives picture 3 and "4". The text is what pressSpeaker
// reports, and it is one above the picture's number.
void YWLS::setScorePicture() {
    int picture = 0;
    if (_score > 0.2f) {
        _starsText = "2";
        picture = 1;
    }
    if (_score > 0.4f) {
        _starsText = "3";
        picture = 2;
    }
    if (_score > 0.6f) {
        _starsText = "4";
        picture = 3;
    }
    if (picture > 0) {
        if (engine::Texture2D* texture = engine::TextureCache::getInstance()->addImage(kScorePictures[picture])) {
            _scoreStar->setTexture(texture);
            // The visible part is set again because the new picture may differ in size from the
            // old one. If the texture cannot be loaded, the old picture stays although the text
            // has changed.
            _scoreStar->setTextureRect(engine::Rect(engine::Vec2(0, 0), texture->getContentSize()));
        }
    }
    playOnce("sounds/runner/sfx/starNext3.mp3");
}

void YWLS::curtainStep() {
    for (int id : _tracks) {
        vq::SoundsController::shared()->removeAllFilters(id);
        vq::SoundsController::shared()->setEffectVolume(id, 1.0f);
    }
    _curtain->runAction(engine::Sequence::create(
        engine::DelayTime::create(0.3f),
        engine::EaseBackInOut::create(engine::MoveBy::create(0.8f, engine::Vec2(0, _curtain->getContentSize().height))),
        engine::DelayTime::create(2.0f), engine::CallFunc::create([this] {
            if (_nextCallback) _nextCallback();
        })));
}

// Can be called repeatedly, as the two exit methods and the destructor do: the voice-over id goes
// back to 0, meaning none, and the track list is emptied.
void YWLS::stopSounds() {
    vq::SoundsController* sounds = vq::SoundsController::shared();
    if (_voiceOver > 0) sounds->stopEffect(unsigned(_voiceOver));
    _voiceOver = 0;
    for (int id : _tracks) sounds->stopEffect(unsigned(id));
    _tracks.clear();
}

// Silences the concert as soon as a transition away begins, so it does not play on under the next
// scene. onExit repeats the steps, and the isRegistered test keeps the listener from being removed
// twice.
void YWLS::onExitTransitionDidStart() {
    engine::Layer::onExitTransitionDidStart();
    stopSounds();
    if (_touchListener && _touchListener->isRegistered()) getEventDispatcher()->removeEventListener(_touchListener);
}

void YWLS::onExit() {
    // Also when the layer leaves without a transition.
    stopSounds();
    if (_touchListener && _touchListener->isRegistered()) getEventDispatcher()->removeEventListener(_touchListener);
    engine::Layer::onExit();
}

void YWLS::addSpeakerButtons() {
    // The menu doubles as the mark that the buttons exist, so a second call adds nothing and
    // starts no second voice-over.
    if (_menu) return;
    _menu = engine::Menu::create();
    _menu->setPosition(VisibleRect::center());
    addChild(_menu, 12);
    const engine::Vec2 centre = VisibleRect::center();
    auto speaker = [this, centre](const char* picture, const engine::Vec2& corner, float delay, bool restart) {
        engine::Sprite* normal = engine::Sprite::createOrEmpty(picture);
        engine::Sprite* pressed = engine::Sprite::createOrEmpty(picture);
        pressed->setColor(engine::Color3B(150, 150, 150));
        engine::MenuItemSprite* item =
            engine::MenuItemSprite::create(normal, pressed, [this, restart](engine::Ref*) { pressSpeaker(restart); });
        item->setAnchorPoint(engine::Vec2(0.5f, 1));
        // The menu sits at the screen's centre, so a corner has to be given relative to that. With
        // the anchor at its top edge, the speaker starts completely below the screen.
        item->setPosition(corner - centre);
        _menu->addChild(item);
        // The speaker rises until 50 of its height remain below the edge: one 250 high moves up by
        // 200.
        const float rise = item->getContentSize().height - 50;
        item->runAction(engine::Sequence::create(
            engine::DelayTime::create(delay),
            engine::EaseBackOut::create(engine::MoveBy::create(1.0f, engine::Vec2(0, rise)))));
        // The throbbing follows the run's speed: at speed 1 each half takes 0.4 seconds, and a
        // faster run shortens it.
        const float beat = 0.4f / _speed;
        item->runAction(engine::RepeatForever::create(
            engine::Sequence::create(engine::ScaleTo::create(beat, 1.02f), engine::ScaleTo::create(beat, 1.0f))));
    };
    if (_restartCallback) speaker("ywls/speaker1.png", VisibleRect::leftBottom(), 0.2f, true);
    if (_nextCallback) speaker("ywls/speaker2.png", VisibleRect::rightBottom(), 0.0f, false);

    vq::SoundsController* sounds = vq::SoundsController::shared();
    // The music is turned down so the voice-over can be understood; it returns to full volume when
    // the voice ends or cannot be played.
    for (int id : _tracks) sounds->setEffectVolume(id, 0.4f);
    const int n = isBandComplete(_level, _names.size()) ? Math::RandomRange(3, 4) : Math::RandomRange(1, 2);
    const std::string file = AppCommon::getFileByLang("sounds/voiceover/tutorial-run/RR" + std::to_string(n) + ".mp3");
    // The sound may end after this layer is gone, so the callback checks this weak pointer before
    // it touches any member.
    std::weak_ptr<bool> alive = _alive;
    _voiceOver = sounds->playWithCallback(
        file.c_str(),
        [this, alive] {
            if (alive.expired()) return;
            _voiceOver = 0;
            for (int id : _tracks) vq::SoundsController::shared()->setEffectVolume(id, 1.0f);
        },
        false, 1.0f);
    // A negative id means nothing is playing, so the end callback cannot be relied on to restore
    // the volume. The id becomes 0, which stopSounds skips.
    if (_voiceOver < 0) {
        _voiceOver = 0;
        for (int id : _tracks) sounds->setEffectVolume(id, 1.0f);
    }
}

void YWLS::pressSpeaker(bool restart) {
    vq::VqLocalytics::tagEvent("Run Level " + std::to_string(_level) + " YWLS",
                               std::map<std::string, std::string>{{"stars", _starsText},
                                                                  {"action", restart ? "restart" : "play"}});
    // Disabling the menu keeps a second press from running a callback again while the scene
    // changes.
    if (_menu) _menu->setEnabled(false);
    // The callback is copied to a local because it may lead to this layer's destruction, and the
    // running function must outlive its member. For the same reason nothing touches the layer
    // after the call.
    Callback callback = restart ? _restartCallback : _nextCallback;
    if (callback) callback();
}
