/*
 * Builds a river level from animations, pictures and particles in init, then runs one small show
 * around the dancing toilet. A touch goes to onVazuraTouch, which blocks further touches, makes
 * the bushes jump aside and shrinks the flower away. When the toilet's animation reaches
 * kVazuraEndFrame it calls onVazuraEnd, which sends everything back and then lifts the block. The
 * two halves rely on _bushes keeping the order of kBushes and on _vazuraPlaying staying set
 * between them.
 */
#include "VisibleRect.h"
#include "ZIRPlayer/Callback.h"
#include "band/BandLevelHelpers.h"
#include "band/BandSceneRiver.h"
#include "band/MusicalTouchables.h"
#include "band/TouchableEffect.h"
#include "band/YATouchableSprite.h"
#include "engine/ActionEase.h"
#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/ParticleSystem.h"
#include "engine/Sprite.h"

namespace {

// The dance's frame at which the bushes and the flower come back.
constexpr uint32_t kVazuraEndFrame = 55;
// Shared by the bushes, the flower and the fallback delay in onVazuraEnd, so that touches return
// when the jump back is over even without a first bush.
constexpr float kJumpSeconds = 0.2f;

// A plain touchable animation that plays itself and rests on its first frame again.
struct PlayingToy {
    const char* what;
    const char* file;
    const char* sound;
    engine::Vec2 offset;
    int priority;
    bool locked;
    bool endOnFirstFrame;
};

// init picks these by index, 0 for the crayfish and 1 for the clam, so their order matters.
const PlayingToy kToys[] = {
    {"crayfish", "rak.zir", "crayfish.mp3", {185, -275}, 2, true, true},
    {"clam", "skeble.zir", "clam.mp3", {-300, -300}, 1, true, true},
};

// Bushes 1 to 4: where they stand, how far above the dancing toilet, where they jump to.
struct BushSpec {
    const char* picture;
    engine::Vec2 offset;
    int zAboveToilet;
    engine::Vec2 jump;
};

// The position in this table is also the index into _bushes, both on the way out and back: bush 2
// goes by (120, -50) on a touch and by (-120, 50) at the end, which sums to zero.
const BushSpec kBushes[] = {
    {"bush1.png", {-580, 110}, 3, {0, -50}},
    {"bush2.png", {-360, 110}, 3, {120, -50}},
    {"bush3.png", {-580, 140}, 2, {-30, 0}},
    {"bush4.png", {-360, 140}, 2, {200, 0}},
};

// The move is relative, so it has to be undone by the exact opposite; a second jump before that
// would leave the bush displaced for good.
engine::ActionInterval* jump(const engine::Vec2& by) {
    return engine::EaseBackOut::create(engine::MoveBy::create(kJumpSeconds, by));
}

// Returns null, after logging, when the animation cannot be made. `spec` is read only during the
// call, so init may pass a temporary, as it does for the water lily.
TouchableEffect* playingToy(BandScene* level, const PlayingToy& spec) {
    TouchableEffect* toy = TouchableEffect::create(level->getAnimationFolder() + spec.file, 1.0f);
    if (!toy) {
        bandlevel::logMissing(level, spec.what);
        return nullptr;
    }
    toy->setTouchSounds({level->getEffectsFolder() + spec.sound});
    toy->setAutoPlay(true);
    toy->setEndOnFirstFrameEnabled(spec.endOnFirstFrame);
    toy->setInternalActionLockedWhilePlaying(spec.locked);
    toy->setTouchPriority(spec.priority);
    toy->setPosition(VisibleRect::center() + spec.offset);
    level->getContentNode()->addChild(toy);
    return toy;
}

}  // namespace

bool BandSceneRiver2::init() {
    if (!BandScene::init()) return false;
    engine::Node* content = getContentNode();
    const engine::Vec2 centre = VisibleRect::center();
    const std::string& animations = getAnimationFolder();
    const std::string& effects = getEffectsFolder();

    _crayfish = playingToy(this, kToys[0]);
    _clam = playingToy(this, kToys[1]);

    _trumpetFish = TrumpetFish::create(animations + "ryba-trumpeta.zir", 1.0f);
    if (_trumpetFish) {
        const engine::Size s = _trumpetFish->getContentSize();
        _trumpetFish->setContentSize(engine::Size(s.width * 0.8f, s.height * 0.8f));
        _trumpetFish->setPosition(centre + engine::Vec2(-100, -220));
        content->addChild(_trumpetFish);
    } else {
        bandlevel::logMissing(this, "trumpet fish");
    }

    _waterLily = playingToy(this, {"water lily", "leknin2.zir", "water-lily.mp3", {425, 0}, 1, true, true});

    // Replaced by the toilet's real z once that is added and kept as it is without a toilet, so
    // the bushes and the flower are stacked either way. With the toilet at 10, bushes 1 and 2 get
    // 13, bushes 3 and 4 get 12 and the flower 14.
    int toiletZ = bandlevel::backgroundZ(this, "middleground.png", -5);
    _dancingToilet = TouchableEffect::create(animations + "srac-tanec.zir", 1.0f);
    if (_dancingToilet) {
        _dancingToilet->setTouchSounds({effects + "wtf.mp3"});
        _dancingToilet->setAutoPlay(true);
        _dancingToilet->addCallback(
            new ZIR::Callback(kVazuraEndFrame, [this](ZIR::Callback*) { onVazuraEnd(); }));
        _dancingToilet->setInternalActionLockedWhilePlaying(true);
        _dancingToilet->setTouchCallback([this](TouchableEffect* toilet) { onVazuraTouch(toilet); });
        _dancingToilet->setPosition(centre + engine::Vec2(-425, 135));
        _dancingToilet->setTouchPriority(1);
        content->addChild(_dancingToilet, toiletZ);
        toiletZ = _dancingToilet->getLocalZOrder();
    } else {
        bandlevel::logMissing(this, "dancing toilet");
    }

    // A null picture is pushed as well, not skipped; otherwise the later bushes would move up one
    // index and take the wrong jump.
    for (const BushSpec& spec : kBushes)
        _bushes.push_back(bandlevel::addPicture(this, content, getPictureFolder() + spec.picture,
                                                centre + spec.offset, toiletZ + spec.zAboveToilet));
    _flower = bandlevel::addPicture(this, content, getPictureFolder() + "kytka.png",
                                    centre + engine::Vec2(-420, 110), toiletZ + 4);
    if (_flower)
        _flower->runAction(engine::RepeatForever::create(engine::Sequence::create(
            engine::RotateTo::create(0.2f, 5.0f), engine::RotateTo::create(0.2f, -5.0f))));

    for (const engine::Vec2& offset : {engine::Vec2(-360, 100), engine::Vec2(500, 120)})
        bandlevel::addParticles(this, content, "particles/pollen.plist", centre + offset);

    // The bubbles are children of the underwater picture: their place on screen is brought into
    // the picture's own space, so that they rise where the picture shows.
    if (engine::Sprite* underwater = getBackground("underwater.png")) {
        const engine::AffineTransform toPicture = underwater->getParentToNodeAffineTransform();
        for (const engine::Vec2& offset : {engine::Vec2(-290, -20), engine::Vec2(350, -20)}) {
            engine::ParticleSystem* bubbles =
                bandlevel::addParticles(this, underwater, "particles/water-bubbles.plist",
                                        toPicture.applyToPoint(VisibleRect::bottom() + offset));
            if (bubbles) _bubbles.push_back(bubbles);
        }
    } else {
        bandlevel::logMissing(this, "bubbles (no \"underwater.png\")");
    }

    _flowers = Dingalidong::create(getPictureFolder() + "kytky.png", 5.0f);
    if (_flowers) {
        _flowers->setTouchSounds({"sounds/levels/1/effects/bellflowers.mp3"});
        _flowers->setAnchorPoint(engine::Vec2(0, 0));
        _flowers->setRandomPitchSound(true);
        // Placed by its centre, whatever its anchor.
        const engine::Size s = _flowers->getContentSize();
        // With the anchor at (0, 0) the shift is minus half the size: a 200 by 100 picture is set
        // 100 to the left and 50 below, so its middle lands at (-213, 225) from the centre.
        const engine::Vec2 anchor = _flowers->getAnchorPoint();
        _flowers->setPosition(centre + engine::Vec2(-213, 225) +
                              engine::Vec2(s.width * (anchor.x - 0.5f), s.height * (anchor.y - 0.5f)));
        content->addChild(_flowers, -91);
    } else {
        bandlevel::logMissing(this, "flowers");
    }
    return true;
}

void BandSceneRiver2::onEnter() {
    BandScene::onEnter();
    introScale("background.png", 1.1f);
    loopScale("foreground.png", 1.3f, 1.01f);
}

// The flag and the toilet's touch switch change together here. The flag alone still stops
// onVazuraTouch when it is called by something other than a touch.
void BandSceneRiver2::setVazuraPlaying(bool playing) {
    _vazuraPlaying = playing;
    if (_dancingToilet) _dancingToilet->setTouchEnabled(!playing);
}

void BandSceneRiver2::onVazuraTouch(engine::Node* node) {
    if (_vazuraPlaying) return;
    setVazuraPlaying(true);
    for (size_t i = 0; i < _bushes.size(); ++i)
        if (_bushes[i]) _bushes[i]->runAction(jump(kBushes[i].jump));
    if (_flower)
        _flower->runAction(engine::Spawn::create(engine::RotateBy::create(kJumpSeconds, 180.0f),
                                                 engine::ScaleTo::create(kJumpSeconds, 0.0f)));
    BandScene::onVazuraTouch(node);
}

void BandSceneRiver2::onVazuraEnd() {
    for (size_t i = 0; i < _bushes.size(); ++i) {
        engine::Sprite* bush = _bushes[i];
        if (!bush) continue;
        engine::ActionInterval* back = jump(-kBushes[i].jump);
        // Only the first bush carries the call that ends the show, so it comes once, and after the
        // 0.2 s jump: a touch let in earlier would start new jumps from a bush still on its way.
        if (i == 0)
            bush->runAction(engine::Sequence::create(
                back, engine::CallFunc::create([this] { setVazuraPlaying(false); })));
        else
            bush->runAction(back);
    }
    // Without its first bush the toilet still comes back to touches.
    if (_bushes.empty() || !_bushes[0])
        runAction(engine::Sequence::create(engine::DelayTime::create(kJumpSeconds),
                                           engine::CallFunc::create([this] { setVazuraPlaying(false); })));
    if (_flower)
        _flower->runAction(engine::Spawn::create(
            engine::EaseBackOut::create(engine::RotateBy::create(kJumpSeconds, -180.0f)),
            engine::EaseBackOut::create(
                engine::EaseBackOut::create(engine::ScaleTo::create(kJumpSeconds, 1.0f)))));
}
