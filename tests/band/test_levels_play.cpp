// Band levels 3, 4, 6 and 7 played through headless on the demo content, each on its own class:
// a scripted run touches every band member where it stands on screen and hears it play, the Next
// button comes after three of the level's objects, and a screenshot shows every member playing;
// each level's Vazura ends the repeating call; an object whose animation cannot be read is left
// out with an error line and the level still plays.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "band/BandBug.h"
#include "band/BandSceneKitchen1.h"
#include "band/BandScenePicnic2.h"
#include "band/BandSceneRiver.h"
#include "band/LoopingEffect.h"
#include "band/TouchableArea.h"
#include "band/TouchableEffect.h"
#include "band/YATouchableSprite.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/MenuItem.h"
#include "support_levels.h"

using namespace engine;
using bandtest::Frame;

namespace {

// The using-declarations make these helpers public, because the playOn lambdas in the last test
// reach them through a LevelPlay reference. C++ does not let a derived test class use protected
// members through a reference to its base.
class LevelPlay : public bandtest::LevelFixture {
  public:
    // For the cases' steps.
    using LevelFixture::eggs;
    using LevelFixture::run;
    using LevelFixture::tap;
};

TEST_F(LevelPlay, AScriptedRunFindsEveryMemberAndTheNextButtonFollows) {
    struct Case {
        int level;
        // A function rather than a list of nodes, since the nodes exist only once showLevel has
        // built the scene. Each case casts the scene to its own class, where the accessors are
        // declared.
        std::function<std::vector<Node*>(BandScene*)> objects;
    };
    const Case cases[] = {
        {3,
         [](BandScene* l) {
             auto* r = dynamic_cast<BandSceneRiver1*>(l);
             return std::vector<Node*>{r->getLanterns()[0], r->getBellMushrooms(), r->getReed()};
         }},
        {4,
         [](BandScene* l) {
             auto* r = dynamic_cast<BandSceneRiver2*>(l);
             return std::vector<Node*>{r->getCrayfish(), r->getClam(), r->getWaterLily()};
         }},
        {6,
         [](BandScene* l) {
             auto* p = dynamic_cast<BandScenePicnic2*>(l);
             return std::vector<Node*>{p->getFlags(), p->getCake(), p->getGlass()};
         }},
        {7,
         [](BandScene* l) {
             auto* k = dynamic_cast<BandSceneKitchen1*>(l);
             return std::vector<Node*>{k->getKettle(), k->getGlasses()[0], k->getFridgeArea()};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        BandScene* level = showLevel<BandScene>(c.level);
        ASSERT_NE(level, nullptr);
        run(0.3f);  // the cover has faded
        const std::vector<BandBug*>& members = level->getBandMembers();
        ASSERT_GE(members.size(), 3u) << "the demo level has its band";
        // The baseline for the later playing frame: no instrument points while a member idles, at
        // least 8 once it plays.
        const Frame idle(*driver);
        for (BandBug* member : members)
            EXPECT_EQ(idle.instrumentPoints(member), 0) << member->getName() << " idles";

        // Every member where it stands on screen: the touch reaches it and its loop comes in.
        for (BandBug* member : members) tap(member);
        // The loops need some frames to come in after the taps, so audibility is checked only
        // after this wait.
        run(0.4f);
        for (BandBug* member : members) EXPECT_TRUE(memberPlaysAudibly(member)) << member->getName();
        // One bug per tapped member; a tap that missed its member or counted twice would show
        // here.
        EXPECT_EQ(bugs(), int(members.size()));
        level->checkEasterEggsClicked(0);
        EXPECT_FALSE(level->getNextButton()->isVisible()) << "members never count toward the three";

        // Three of the level's objects, and the Next button flies in (the level checks every
        // 0.25 s; asked at once here).
        const std::vector<Node*> objects = c.objects(level);
        for (size_t i = 0; i < objects.size(); ++i) {
            ASSERT_NE(objects[i], nullptr) << i;
            tap(objects[i]);
            level->checkEasterEggsClicked(0);
            // Pins the exact threshold: hidden after the first and second object (i 0 and 1),
            // visible after the third (i 2).
            EXPECT_EQ(level->getNextButton()->isVisible(), i == 2) << "after object " << i + 1;
        }
        // eggs() counts the touched members as well, so they are subtracted to leave the three
        // objects.
        EXPECT_EQ(eggs() - bugs(), 3);

        // The screenshot: every member playing, with its instrument in its hands.
        run(0.2f);
        // Pictures are written only when the variable is set; level 3 then gives band-level-3.png
        // in that folder.
        if (const char* dir = std::getenv("VQ_SCREENSHOT_DIR"))
            driver->screenshot(std::string(dir) + "/band-level-" + std::to_string(c.level) + ".png");
        const Frame playing(*driver);
        for (BandBug* member : members) {
            EXPECT_TRUE(memberPlaysAudibly(member)) << member->getName() << " still plays";
            EXPECT_GE(playing.instrumentPoints(member), 8) << member->getName() << " shows its instrument";
        }
        // An empty scene replaces the level, the step makes the change happen and the drain frees
        // what the pool still holds, so the next case starts without this level. The members
        // reference must not be used after this point.
        driver->runScene(Scene::create());
        driver->step();
        AutoreleasePool::framePool()->drain();
    }
}

TEST_F(LevelPlay, EachLevelsVazuraEndsTheRepeatingCall) {
    struct Case {
        int level;
        std::function<Node*(BandScene*)> vazura;
    };
    // In level 7 the kettle has this part, the same node that the first test taps as one of its
    // three ordinary objects.
    const Case cases[] = {
        {3, [](BandScene* l) -> Node* { return dynamic_cast<BandSceneRiver1*>(l)->getToilet(); }},
        {4, [](BandScene* l) -> Node* { return dynamic_cast<BandSceneRiver2*>(l)->getDancingToilet(); }},
        {6, [](BandScene* l) -> Node* { return dynamic_cast<BandScenePicnic2*>(l)->getDancingToilet(); }},
        {7, [](BandScene* l) -> Node* { return dynamic_cast<BandSceneKitchen1*>(l)->getKettle(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        BandScene* level = showLevel<BandScene>(c.level);
        ASSERT_NE(level, nullptr);
        run(0.3f);
        ASSERT_TRUE(level->hasVazuraAction());
        Node* vazura = c.vazura(level);
        ASSERT_NE(vazura, nullptr);
        // The discovery is measured as a difference, so the check does not depend on what was
        // counted before the tap.
        const int before = eggs();
        tap(vazura);
        EXPECT_FALSE(level->hasVazuraAction());
        EXPECT_TRUE(sound.sounds[level->getVazuraSoundId()].stopped);
        EXPECT_EQ(eggs(), before + 1) << "a discovery like every object";
        driver->runScene(Scene::create());
        driver->step();
        AutoreleasePool::framePool()->drain();
    }
}

TEST_F(LevelPlay, AnObjectWhoseAnimationCannotBeReadIsLeftOutAndTheLevelPlays) {
    struct Case {
        int level;
        const char* file;
        const char* what;
        std::function<bool(BandScene*)> leftOut;
        // Takes the fixture as a parameter because the lambdas capture nothing; a case that needs
        // no tap or wait ignores it.
        std::function<void(LevelPlay&, BandScene*)> playOn;  // what the level still does without it
    };
    const Case cases[] = {
        {3, "zir/levels/3/srac.zir", "toilet",
         [](BandScene* l) { return dynamic_cast<BandSceneRiver1*>(l)->getToilet() == nullptr; },
         [](LevelPlay& t, BandScene* l) {
             // The sky area is a separate object from the missing toilet, so touching it must
             // still turn day into night.
             t.tap(dynamic_cast<BandSceneRiver1*>(l)->getSkyArea());
             EXPECT_FALSE(dynamic_cast<BandSceneRiver1*>(l)->isDay());
         }},
        {4, "zir/levels/4/srac-tanec.zir", "dancing toilet",
         [](BandScene* l) { return dynamic_cast<BandSceneRiver2*>(l)->getDancingToilet() == nullptr; },
         [](LevelPlay& t, BandScene* l) {
             auto* r = dynamic_cast<BandSceneRiver2*>(l);
             EXPECT_EQ(r->getBushes().size(), 4u);
             // There is no dancing toilet to tap, so the touch and the end are called directly.
             // The playing flag is checked only after a short wait following the end.
             r->onVazuraTouch(nullptr);
             EXPECT_TRUE(r->isVazuraPlaying());
             r->onVazuraEnd();
             t.run(0.3f);
             EXPECT_FALSE(r->isVazuraPlaying());
         }},
        {6, "zir/levels/6/dort03.zir", "cake",
         [](BandScene* l) { return dynamic_cast<BandScenePicnic2*>(l)->getCake() == nullptr; },
         [](LevelPlay&, BandScene* l) {
             auto* p = dynamic_cast<BandScenePicnic2*>(l);
             ASSERT_NE(p->getGlass(), nullptr);
             EXPECT_EQ(p->getGlass()->getLocalZOrder(), -81);
         }},
        {7, "zir/levels/7/pozoun.zir", "trombone",
         [](BandScene* l) { return dynamic_cast<BandSceneKitchen1*>(l)->getTrombone() == nullptr; },
         [](LevelPlay& t, BandScene* l) {
             auto* k = dynamic_cast<BandSceneKitchen1*>(l);
             t.tap(k->getTromboneArea());  // nothing to bring out
             EXPECT_FALSE(k->isTromboneMoving());
             // An absolute count: the taps of the earlier cases must not carry over into this
             // level.
             EXPECT_EQ(t.eggs(), 1) << "the area still counts";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The broken file has to be in the overlay before showLevel reads the animation, and the
        // log capture below has to be open by then to catch the error line.
        writeOverlay(c.file, "not an animation");
        LogCapture log;
        BandScene* level = showLevel<BandScene>(c.level);
        ASSERT_NE(level, nullptr);
        EXPECT_TRUE(c.leftOut(level));
        // For the first case the expected text is "level 3: toilet not made".
        EXPECT_TRUE(
            log.contains("level " + std::to_string(c.level) + ": " + c.what + " not made", "BandLevel"));
        run(0.5f);
        ASSERT_FALSE(sound.flushes.empty());
        EXPECT_TRUE(sound.sounds[level->getBackingTrackId()].started) << "the music plays";
        c.playOn(*this, level);
        // The band still plays.
        BandBug* member = level->getBandMembers().at(0);
        tap(member);
        run(0.4f);
        EXPECT_TRUE(memberPlaysAudibly(member));
        driver->runScene(Scene::create());
        driver->step();
        AutoreleasePool::framePool()->drain();
        // Cleared so that the next case's check for a non-empty list sees only its own flushes.
        sound.flushes.clear();
        // The broken file goes first and the cached lookups after it, so the next case cannot be
        // led to a path that no longer exists.
        std::remove((overlay + c.file).c_str());
        FileUtils::getInstance()->purgeCachedEntries();
    }
}

}  // namespace
