/*
 * Builds a picnic level from small tables of settings and then answers its touches. init() places
 * each object relative to the visible centre, hands it to the content node and keeps only a bare
 * pointer. Later control arrives through callbacks set there: the ants' area steps the ants
 * together, the muffin goes to the base scene, and both cheeses share one handler that chains
 * timed actions. init() must run before onEnter(), because it enlarges the two backgrounds that
 * onEnter() shrinks back to scale 1.
 */
#include "band/BandScenePicnic1.h"

#include <cstdlib>
#include <string>

#include "VisibleRect.h"
#include "band/LoopingEffect.h"
#include "band/TouchableArea.h"
#include "band/TouchableEffect.h"
#include "engine/ActionEase.h"
#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/Log.h"
#include "engine/Sprite.h"
#include "sound/SoundsController.h"

namespace {

const char* const kTag = "BandScenePicnic1";
const char* const kGrass = "grass.png";
const char* const kBackground = "bg.png";
const char* const kSmallCheese = "small";
constexpr int kSoundTag = 128;
constexpr int kAntsAreaZ = 10;
constexpr int kAntsAreaPriority = -99;
constexpr int kCloudPriority = 6;
constexpr int kAccordionPriority = 5;
// The cloud sounds are level 2's.
constexpr int kFartSounds = 12;
// init() sets these two enlarged scales; onEnter() animates both pictures down to 1 over
// kZoomOutSeconds.
constexpr float kGrassScale = 1.5f;
constexpr float kBackgroundScale = 1.2f;
constexpr float kZoomOutSeconds = 2.0f;
constexpr float kZoomOutRate = 10.0f;
// The cheese's trip: leaves after 0.4 s, walks 6 s out and 5.6 s back; the second sound at 9.8 s.
constexpr float kCheeseDelay = 0.4f;
constexpr float kCheeseOut = 6.0f;
constexpr float kCheeseBack = 5.6f;
// Distance to the right on the way out and, negated, on the way back, so the two relative moves
// cancel and the cheese ends where it started.
constexpr float kCheeseTrip = 600.0f;
// Counted from the touch, like the delay. The turn comes at 0.4 + 6.0 = 6.4 s and the return ends
// at 12.0 s, so this sound falls 3.4 s into the way back.
constexpr float kSecondSoundDelay = 9.8f;

// One ant: its offset from the visible centre and first and last frames for the three phases of
// its loop.
struct AntSpec {
    engine::Vec2 offset;
    int start[2], loop[2], end[2];
    const char* palette;  // null: the animation's own colours
    bool sings;           // plays (and owns) the ants' loop
};

// Only the first row sings, so the level registers a single copy of the ants' loop although three
// ants move to it.
const AntSpec kAnts[] = {
    {{358, 135}, {0, 4}, {5, 30}, {31, 40}, nullptr, true},
    {{245, 197}, {0, 4}, {5, 30}, {30, 40}, "2", false},
    {{258, 44}, {0, 5}, {6, 30}, {31, 40}, "3", false},
};

struct CloudSpec {
    float quality;
    float scale;  // 0: left as made
    bool flipped;
    engine::Vec2 offset;
    int zAboveBackground;
};

// The second cloud sits one z step above the other two; all three stay in front of the background
// picture.
const CloudSpec kClouds[] = {
    {1.0f, 0.0f, false, {-210, 190}, 2},
    {0.75f, 0.75f, true, {40, 300}, 3},
    {0.5f, 0.55f, true, {-240, 340}, 2},
};

// The end callback is empty, so nothing here is told when the sound finishes; later steps are
// timed with actions instead.
void playOnce(const std::string& file) {
    vq::SoundsController::shared()->playEffect(file.c_str(), vq::SoundEngine::EndCallback(), kSoundTag, false);
}

void logMissing(const std::string& what) {
    engine::logPrint(engine::LOG_ERROR, kTag, "level 5: %s not made", what.c_str());
}

}  // namespace

// Only pointers are dropped here, no ant is deleted. After onExit() the list is already empty.
BandScenePicnic1::~BandScenePicnic1() {
    _ants.clear();
}

// With the picture at z -100, for example, k = 2 gives -98; without the picture the result is
// simply 2.
int BandScenePicnic1::backgroundZ(const char* file, int k) const {
    engine::Sprite* sprite = getBackground(file);
    return (sprite ? sprite->getLocalZOrder() : 0) + k;
}

// The base has to succeed first, since the content node and folders fetched next are used without
// further checks.
bool BandScenePicnic1::init() {
    if (!BandScene::init()) return false;
    engine::Node* content = getContentNode();
    const engine::Vec2 centre = VisibleRect::center();
    const std::string& animations = getAnimationFolder();
    const std::string& effects = getEffectsFolder();

    for (const AntSpec& spec : kAnts) {
        LoopingEffect* ant = LoopingEffect::create(animations + "mravenec.zir", 1.0f, 1);
        if (!ant) {
            logMissing("ant");
            continue;
        }
        ant->setStartRange(spec.start[0], spec.start[1]);
        ant->setLoopRange(spec.loop[0], spec.loop[1]);
        ant->setEndRange(spec.end[0], spec.end[1]);
        ant->setRanged(true);
        if (spec.palette) ant->setColorPalette(spec.palette);
        // Just this ant gets an audio file and is registered as a loop owner; the others supply
        // movement only.
        if (spec.sings) {
            ant->setAudioFile(effects + "pitipalalala.mp3");
            addLoopOwner(ant);
        }
        ant->setPosition(centre + spec.offset);
        content->addChild(ant);
        _ants.push_back(ant);
    }

    _antsArea = TouchableArea::create();
    if (_antsArea) {
        _antsArea->setContentSize(engine::Size(230, 300));
        _antsArea->swallows = true;
        _antsArea->setPosition(centre + engine::Vec2(300, 120));
        _antsArea->setTouchPriority(kAntsAreaPriority);
        // The callback holds a bare pointer to the scene, so the area must not outlive it.
        _antsArea->setCallback([this] { onAntsTouch(); });
        content->addChild(_antsArea, kAntsAreaZ);
    }

    _crow = TouchableEffect::create(animations + "krkac.zir", 1.0f);
    if (_crow) {
        _crow->setTouchSounds({effects + "burp1.mp3", effects + "burp2.mp3", effects + "burp3.mp3"});
        _crow->setEndOnFirstFrameEnabled(true);
        _crow->setAutoPlay(true);
        _crow->setPosition(centre + engine::Vec2(-99, -299));
        content->addChild(_crow);
    } else {
        logMissing("crow");
    }

    for (const CloudSpec& spec : kClouds) {
        TouchableEffect* cloud = TouchableEffect::create(animations + "mrak.zir", spec.quality);
        if (!cloud) {
            logMissing("cloud");
            continue;
        }
        // Each cloud draws its own sound, so two clouds may share one.
        const long k = lrand48() % kFartSounds;
        // lrand48() is never negative, so k runs from 0 to 11 and the files fart0.mp3 to
        // fart11.mp3 must exist in level 2's folder.
        cloud->setTouchSounds({"sounds/levels/2/effects/fart" + std::to_string(k) + ".mp3"});
        if (spec.scale > 0) cloud->setScale(spec.scale);
        if (spec.flipped) cloud->setFlippedX(true);
        cloud->setAutoPlay(true);
        cloud->setEndOnFirstFrameEnabled(true);
        cloud->setTouchPriority(kCloudPriority);
        cloud->setPosition(centre + spec.offset);
        content->addChild(cloud, backgroundZ(kBackground, spec.zAboveBackground));
        _clouds.push_back(cloud);
    }

    _accordion = LoopingEffect::create(animations + "harmonika.zir", 1.0f, 1);
    if (_accordion) {
        _accordion->setAudioFile(effects + "accordion.mp3");
        _accordion->setTouchPriority(kAccordionPriority);
        _accordion->setPosition(centre + engine::Vec2(-424, 139));
        content->addChild(_accordion);
        addLoopOwner(_accordion);
    } else {
        logMissing("accordion");
    }

    _muffin = TouchableEffect::create(animations + "muffin-srac.zir", 1.0f);
    if (_muffin) {
        _muffin->setTouchSounds({effects + "vazura.mp3"});
        _muffin->setAutoPlay(true);
        _muffin->setInternalActionLockedWhilePlaying(true);
        // This class does not override onVazuraTouch(), so the muffin's touch runs the base's
        // version.
        _muffin->setTouchCallback([this](TouchableEffect* muffin) { onVazuraTouch(muffin); });
        _muffin->setEndOnFirstFrameEnabled(true);
        _muffin->setPosition(centre + engine::Vec2(-405, -208));
        content->addChild(_muffin);
    } else {
        logMissing("muffin");
    }

    _bigCheese = TouchableEffect::create(animations + "syr_velky.zir", 1.0f);
    if (_bigCheese) {
        // Unlike the crow and the clouds, the cheeses get no auto play: onCheeseTouch() picks the
        // animation set and starts it itself.
        _bigCheese->setTouchCallback([this](TouchableEffect* cheese) { onCheeseTouch(cheese); });
        _bigCheese->setPosition(centre + engine::Vec2(410, -280));
        content->addChild(_bigCheese);
    } else {
        logMissing("big cheese");
    }
    _smallCheese = TouchableEffect::create(animations + "syr_maly.zir", 1.0f);
    if (_smallCheese) {
        _smallCheese->setTouchCallback([this](TouchableEffect* cheese) { onCheeseTouch(cheese); });
        // onCheeseTouch() compares this name to choose the curved route. The big cheese is not
        // given it and goes straight.
        _smallCheese->setName(kSmallCheese);
        _smallCheese->setPosition(centre + engine::Vec2(250, -300));
        content->addChild(_smallCheese);
    } else {
        logMissing("small cheese");
    }

    if (engine::Sprite* grass = getBackground(kGrass)) grass->setScale(kGrassScale);
    if (engine::Sprite* background = getBackground(kBackground)) background->setScale(kBackgroundScale);
    return true;
}

void BandScenePicnic1::onEnter() {
    BandScene::onEnter();
    // The target scale is absolute, so entering again with the pictures already at 1 changes
    // nothing.
    for (const char* file : {kGrass, kBackground}) {
        engine::Sprite* sprite = getBackground(file);
        if (!sprite) continue;
        sprite->runAction(
            engine::EaseOut::create(engine::ScaleTo::create(kZoomOutSeconds, 1.0f), kZoomOutRate));
    }
}

void BandScenePicnic1::onExit() {
    BandScene::onExit();
    // From here on onAntsTouch() loops over an empty list and does nothing.
    _ants.clear();
}

void BandScenePicnic1::onAntsTouch() {
    // Ants that could not be made were never added to the list, so no null check is needed.
    for (LoopingEffect* ant : _ants) ant->onTouchBegan();
}

void BandScenePicnic1::onCheeseTouch(TouchableEffect* cheese) {
    // A touch during the walking animation is ignored, which keeps a second trip from being
    // stacked on the first.
    if (!cheese || cheese->isPlaying()) return;
    const std::string& effects = getEffectsFolder();
    playOnce(effects + "L05_01a.mp3");
    cheese->setAnimSet("right");
    cheese->play(ZIR::Core::ANIM_SEEK_START, ZIR::Core::ANIM_SEEK_END);

    const bool curved = cheese->getName() == kSmallCheese;
    // Both routes take 6 s and share the 600 step to the right. The cast gives the two branches of
    // the conditional a common type, which BezierBy and MoveBy pointers lack.
    engine::FiniteTimeAction* out =
        curved ? static_cast<engine::FiniteTimeAction*>(engine::BezierBy::create(
                     kCheeseOut, engine::BezierConfig{engine::Vec2(60, -80), engine::Vec2(300, -120),
                                                      engine::Vec2(kCheeseTrip, 0)}))
               : engine::MoveBy::create(kCheeseOut, engine::Vec2(kCheeseTrip, 0));
    // The sequence waits, walks out, then calls the turn. The callback starts the return as a new
    // action on the same cheese; the bare pointer holds because the cheese itself runs this
    // sequence.
    cheese->runAction(engine::Sequence::create(
        engine::DelayTime::create(kCheeseDelay), out, engine::CallFunc::create([cheese, curved] {
            cheese->setAnimSet("left");
            cheese->play(ZIR::Core::ANIM_SEEK_START, ZIR::Core::ANIM_SEEK_END);
            if (curved)
                cheese->runAction(engine::BezierBy::create(
                    kCheeseBack, engine::BezierConfig{engine::Vec2(-80, -80), engine::Vec2(-350, -120),
                                                      engine::Vec2(-kCheeseTrip, 0)}));
            else
                cheese->runAction(engine::MoveBy::create(kCheeseBack, engine::Vec2(-kCheeseTrip, 0)));
        })));
    // This timer runs on the scene, separately from the cheese's own actions. The capture copies
    // the folder string, so the delayed call does not depend on the reference taken above.
    runAction(engine::Sequence::create(engine::DelayTime::create(kSecondSoundDelay),
                                       engine::CallFunc::create([effects] { playOnce(effects + "L05_01b.mp3"); })));
}
