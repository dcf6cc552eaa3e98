// The course objects on the demo content, rendered headless: contact boxes, the collectible that
// fires once, the obstacle's picture by level and its hit, the boost's pitch, the beat pulses, the
// cannon bullet's flight and the particle target.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "ZIRPlayer/Render/Player.h"
#include "engine/Log.h"
#include "engine/ParticleSystem.h"
#include "engine/Sprite.h"
#include "engine/TextureCache.h"
#include "runner/Trigger.h"
#include "support_runner.h"

using runnertest::RunnerFixture;

using Triggers = RunnerFixture;

namespace {

// Each edge may differ by 0.001, because scaled sizes such as 0.7 of a width are not exact in
// float. `what` names the case in the failure message.
void expectRect(const engine::Rect& got, float x, float y, float w, float h, const std::string& what) {
    EXPECT_NEAR(got.origin.x, x, 1e-3) << what;
    EXPECT_NEAR(got.origin.y, y, 1e-3) << what;
    EXPECT_NEAR(got.size.width, w, 1e-3) << what;
    EXPECT_NEAR(got.size.height, h, 1e-3) << what;
}

// Which of `files` the sprite shows ("" for none).
std::string pictureOf(engine::Sprite* sprite, const std::vector<std::string>& files) {
    // The texture cache hands back the same texture object for a file it already holds, so
    // comparing pointers is enough to identify the picture.
    for (const std::string& f : files)
        if (engine::TextureCache::getInstance()->addImage(f) == sprite->getTexture()) return f;
    return "";
}

}  // namespace

TEST_F(Triggers, BoxesAreCentredOnThePositionWhateverTheAnchor) {
    struct Case {
        const char* what;
        Trigger* trigger;
        float scaleX, scaleY;
        float shrink;  // the bullet's box is 70 % of its picture box
    };
    // All six are made before the first one gets a parent. That works only because no frame is
    // stepped in this test: a step would drain the autorelease pool and free those not yet added
    // to the layer.
    std::vector<Case> cases = {
        {"line", LineTrigger::create(), 1, 1, 1},
        {"star", Collectible::create(0, speed), 1, 1, 1},
        {"vehicle", VehicleTrigger::create("car"), 2, 0.5f, 1},
        {"boost", BoostTrigger::create(speed), 1.5f, 1.5f, 1},
        {"obstacle", DangerTrigger::create(3), 1, 2, 1},
        {"bullet", CannonBullet::create(), 1, 1, 0.7f},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.trigger, nullptr) << c.what;
        layer->addChild(c.trigger);  // the looks, and with them the content sizes, come on entering
        c.trigger->setPosition(500, 300);
        c.trigger->setScaleX(c.scaleX);
        c.trigger->setScaleY(c.scaleY);
        const engine::Size s = c.trigger->getContentSize();
        ASSERT_GT(s.width, 0) << c.what;
        ASSERT_GT(s.height, 0) << c.what;
        // For the obstacle, 50 by 390 with scales 1 and 2, this gives 50 by 780, so its box must
        // start at (475, -90) around the position (500, 300).
        const float w = s.width * c.scaleX * c.shrink, h = s.height * c.scaleY * c.shrink;
        // A box that followed the anchor would start at the position itself for (0, 0) and end
        // there on the right for (1, 0). All three anchors must give the one centred box.
        for (const engine::Vec2 anchor : {engine::Vec2(0, 0), engine::Vec2(0.5f, 0.5f), engine::Vec2(1, 0)}) {
            c.trigger->setAnchorPoint(anchor);
            expectRect(c.trigger->getBoundingBox(), 500 - w / 2, 300 - h / 2, w, h, c.what);
        }
    }
    // The line reaches across the whole course height, so the leader meets it at any height.
    EXPECT_GE(cases[0].trigger->getContentSize().height, 2 * 600);
    // The indexes follow the order of the list above: 0 is the line and 4 the obstacle. The
    // content size stays unscaled although the loop set the obstacle's vertical scale to 2.
    EXPECT_EQ(cases[4].trigger->getContentSize(), engine::Size(50, 390));
}

TEST_F(Triggers, ObstacleWithoutContactsIsNeverHit) {
    DangerTrigger* danger = DangerTrigger::create(1);
    layer->addChild(danger);
    danger->setPosition(700, 200);
    // Taken while contacts are on, this box serves twice: as the area the switched-off obstacle
    // must not touch, and as the exact value that has to come back when contacts return.
    const engine::Rect on = danger->getBoundingBox();
    danger->setColliding(false);
    EXPECT_EQ(danger->getBoundingBox(), engine::Rect()) << "an empty box at the origin";
    EXPECT_FALSE(danger->getBoundingBox().intersectsRect(on));
    danger->setColliding(true);
    EXPECT_EQ(danger->getBoundingBox(), on);
}

TEST_F(Triggers, CollectibleFiresOnce) {
    Collectible* star = Collectible::create(4, speed);
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(star->getName(), "collectible");
    EXPECT_EQ(star->getCollectibleTag(), 4);
    layer->addChild(star);
    int fired = 0;
    star->setFireCallback([&](Trigger* t) {
        EXPECT_EQ(t, star);
        ++fired;
    });
    // The two calls come with no frame between them, so the guard has to be set within the first
    // call. A guard set only when the pickup animation ends would let the second one through.
    star->doPickup();
    star->doPickup();  // the same frame
    run(0.1f);
    star->doPickup();  // a later frame
    EXPECT_EQ(fired, 1);
    const std::vector<int> ids = sound.idsOf(Collectible::PICKUP_SOUND);
    // One recorded id shows that the repeated pickups are silent too, not just kept from the
    // callback.
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(sound.sounds[ids[0]].pitch, 1);
    EXPECT_FALSE(sound.sounds[ids[0]].loop);
    run(0.2f);
    EXPECT_FLOAT_EQ(star->getStar()->getScale(), 0) << "the star vanished";
    EXPECT_EQ(star->getNote()->getOpacity(), 0) << "the note faded";
}

TEST_F(Triggers, ObstaclePictureByLevel) {
    const std::vector<std::string> files = {"runner/fail0.png", "runner/fail1.png", "runner/fail2.png",
                                            "runner/fail3.png", "runner/cable0.png"};
    std::map<int, std::set<std::string>> seen;
    for (int level = 1; level <= 10; ++level) {
        // Levels with two pictures can show either one, so a single obstacle proves little. Twelve
        // give both a chance to turn up, which the exact set comparisons below depend on.
        for (int k = 0; k < 12; ++k) {
            DangerTrigger* danger = DangerTrigger::create(level);
            layer->addChild(danger);
            engine::Sprite* picture = danger->getContentSprite();
            ASSERT_NE(picture, nullptr);
            // A picture outside the list comes back as "", which then lands in the level's set and
            // makes the comparison at the end fail.
            const std::string file = pictureOf(picture, files);
            seen[level].insert(file);
            EXPECT_FLOAT_EQ(picture->getPositionX(), file == "runner/fail1.png" ? -30 : 0) << file;
            if (file == "runner/cable0.png") {
                // The crackling cable: the spark picture at its centre takes turns with it.
                ASSERT_EQ(picture->getChildrenCount(), 1u);
                auto* spark = dynamic_cast<engine::Sprite*>(picture->getChildren().at(0));
                ASSERT_NE(spark, nullptr);
                EXPECT_EQ(pictureOf(spark, {"runner/cable1.png"}), "runner/cable1.png");
                EXPECT_EQ(spark->getOpacity(), 0);
                // The checks fall 0.21 s and 0.41 s after the obstacle enters, on opposite turns
                // of the cable and its spark. The odd hundredth keeps them off the moment of the
                // switch.
                run(0.21f);
                EXPECT_EQ(picture->getOpacity(), 0);
                EXPECT_EQ(spark->getOpacity(), 255);
                run(0.2f);
                EXPECT_EQ(picture->getOpacity(), 255);
                EXPECT_EQ(spark->getOpacity(), 0);
            }
            danger->removeFromParent();
        }
    }
    for (int level = 1; level <= 6; ++level)
        EXPECT_EQ(seen[level], (std::set<std::string>{"runner/fail0.png", "runner/fail1.png"})) << level;
    for (int level = 7; level <= 8; ++level)
        EXPECT_EQ(seen[level], (std::set<std::string>{"runner/fail2.png", "runner/fail3.png"})) << level;
    for (int level = 9; level <= 10; ++level) EXPECT_EQ(seen[level], std::set<std::string>{"runner/cable0.png"}) << level;
}

TEST_F(Triggers, ObstacleStandsOrHangsAndGetsOutOfTheWay) {
    for (bool hanging : {false, true}) {
        DangerTrigger* danger = DangerTrigger::create(8);
        // The flips are set before the obstacle enters the layer, since its looks are built on
        // entering.
        danger->setFlipY(hanging);
        danger->setFlipX(true);
        layer->addChild(danger);
        engine::Sprite* picture = danger->getContentSprite();
        // A picture 300 high stands at 214.5 - 300 = -85.5 on its bottom edge, so its top is at
        // 214.5. Hanging, it is held by its top edge at 85.5 and its lower end is at -214.5.
        // Either way it reaches 214.5 from the zero line, whatever its height.
        const float h = picture->getContentSize().height, lift = 390 * 0.55f;
        EXPECT_EQ(picture->getAnchorPoint(), engine::Vec2(0.5f, hanging ? 1.0f : 0.0f));
        EXPECT_NEAR(picture->getPositionY(), hanging ? h - lift : lift - h, 1e-3);
        EXPECT_EQ(picture->isFlippedY(), hanging);
        EXPECT_TRUE(picture->isFlippedX());
        const float y = picture->getPositionY();
        danger->doPickup();
        run(0.1f);
        EXPECT_EQ(picture->getColor(), engine::Color3B(200, 0, 0)) << "flashes red";
        run(0.9f);
        EXPECT_EQ(picture->getColor(), engine::Color3B(255, 255, 255));
        // This is 1.3 s after the hit. The way out is 780, twice the obstacle's height of 390:
        // down for a standing picture, up for a hanging one.
        run(0.3f);
        EXPECT_NEAR(picture->getPositionY(), y + (hanging ? 780 : -780), 1e-3) << "moved away";
        danger->removeFromParent();
    }
    EXPECT_EQ(played("sounds/runner/sfx/m22.mp3"), 2u);
}

TEST_F(Triggers, BoostSoundsHigherTheFasterTheRun) {
    BoostTrigger* boost = BoostTrigger::create(speed);
    layer->addChild(boost);
    EXPECT_EQ(boost->getName(), "boost");
    int fired = 0;
    boost->setFireCallback([&](Trigger*) { ++fired; });
    for (float s : {1.0f, 1.75f, 3.2f}) {
        // The boost was created before this change, yet the pitch must follow it, so the speed has
        // to be read at each pickup and not copied at creation.
        speed = s;
        boost->doPickup();
        const std::vector<int> ids = sound.idsOf("sounds/runner/sfx/boost.mp3");
        ASSERT_FALSE(ids.empty());
        EXPECT_FLOAT_EQ(sound.sounds[ids.back()].pitch, s);
    }
    // Unlike the collectible, the boost has no once-only guard: three pickups call back three
    // times.
    EXPECT_EQ(fired, 3);
    const float x = boost->getSprite()->getPositionX();
    run(0.25f);
    EXPECT_GT(boost->getSprite()->getPositionX(), x + 250) << "the arrow shoots ahead";
}

TEST_F(Triggers, BeatPulsesOnlyWithAParent) {
    struct Case {
        const char* what;
        std::function<Trigger*()> make;  // made in turn: stepping drains the autorelease pool
        float pulse;
    };
    const Case cases[] = {{"star", [this] { return Collectible::create(0, speed); }, 1.2f},
                          {"vehicle", [] { return VehicleTrigger::create("plane"); }, 1.1f},
                          {"boost", [this] { return BoostTrigger::create(speed); }, 1.1f}};
    for (const Case& cs : cases) {
        struct {
            const char* what;
            Trigger* trigger;
        } c{cs.what, cs.make()};
        const float pulse = cs.pulse;
        auto* reactive = dynamic_cast<BeatReactive*>(c.trigger);
        ASSERT_NE(reactive, nullptr) << c.what;
        // The trigger has not been added to the layer yet, so this reaction must leave its scale
        // alone.
        reactive->doBeatReaction();
        EXPECT_EQ(c.trigger->getScale(), 1) << c.what << " without a parent";
        layer->addChild(c.trigger);
        reactive->doBeatReaction();
        EXPECT_FLOAT_EQ(c.trigger->getScale(), pulse) << c.what;
        run(0.1f);
        // The star must be at 1.2 again, not at 1.2 times whatever is left of the first pulse.
        // Pulses that built on each other would make it grow with the beat.
        reactive->doBeatReaction();  // the next beat starts a fresh pulse
        EXPECT_FLOAT_EQ(c.trigger->getScale(), pulse) << c.what;
        run(0.27f);
        EXPECT_FLOAT_EQ(c.trigger->getScale(), 1) << c.what;
    }
}

TEST_F(Triggers, VehiclePickupSoundsAndVanishes) {
    VehicleTrigger* pickup = VehicleTrigger::create("submarine");
    ASSERT_NE(pickup, nullptr);
    EXPECT_EQ(pickup->getKind(), "submarine");
    layer->addChild(pickup);
    pickup->doPickup();
    EXPECT_EQ(played("sounds/runner/sfx/vehicle-pickup.mp3"), 1u);
    run(0.2f);
    EXPECT_EQ(pickup->getSprite()->getOpacity(), 0);
}

TEST_F(Triggers, BulletFliesLeftUntilItsUpdateStops) {
    CannonBullet* bullet = CannonBullet::create();
    bullet->setPosition(1200, 300);
    layer->addChild(bullet);
    EXPECT_EQ(played("sounds/runner/sfx/m23d.mp3"), 1u);
    ASSERT_NE(bullet->getAnimation(), nullptr);
    EXPECT_TRUE(bullet->getAnimation()->isPlaying());
    run(1.0f);
    // From 1200 the bullet covers 500 in one second, to within one unit.
    EXPECT_NEAR(bullet->getPositionX(), 700, 1);
    bullet->unscheduleUpdate();  // the run's pause
    run(0.5f);
    EXPECT_NEAR(bullet->getPositionX(), 700, 1);
    bullet->scheduleUpdate();
    run(0.5f);
    // Half a second more takes it from 700 to 450. The paused time is not made up, which would
    // have put it at 200.
    EXPECT_NEAR(bullet->getPositionX(), 450, 1);
    bullet->doPickup();
    EXPECT_EQ(played("sounds/runner/sfx/m22.mp3"), 1u);
    run(0.8f);
    EXPECT_EQ(bullet->getAnimation()->getOpacity(), 0);
}

TEST_F(Triggers, ParticleTargetBurstsAfterItsCallback) {
    engine::LogCapture log;
    // An empty name, a slash or a dot is enough to have the name refused with a null result. The
    // log capture is opened first so that it sees the refusals.
    for (const char* bad : {"", "../boost", "a/b", "x.plist"}) EXPECT_EQ(ParticleTarget::create(bad), nullptr) << bad;
    EXPECT_TRUE(log.contains("refused particle name \"../boost\""));
    ParticleTarget* target = ParticleTarget::create("vehicle-car");
    ASSERT_NE(target, nullptr);
    layer->addChild(target);
    ASSERT_NE(target->getParticles(), nullptr);
    EXPECT_FALSE(target->getParticles()->isActive());
    // Starting from true means the check below passes only if the callback really ran and found
    // the particles still idle.
    bool activeInCallback = true;
    int calls = 0;
    target->setPickupCallback([&](TriggerTarget* t) {
        EXPECT_EQ(t, target);
        activeInCallback = target->getParticles()->isActive();
        ++calls;
    });
    target->doTriggerTarget();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(activeInCallback);
    // No frame has been stepped since the trigger, so the burst starts inside that same call,
    // after the callback has returned.
    EXPECT_TRUE(target->getParticles()->isActive());
}
