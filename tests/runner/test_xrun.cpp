// The two-player prototype on the demo content: each half of the screen holds its player and a
// finger releases the player it took wherever it lifts; the endless course of obstacles and star
// groups scrolls by and is dropped behind; the background tiles wrap; the game is drawn, turned
// for each player, into the two off-screen textures; the restart button starts it again.

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "ZIRPlayer/Render/Player.h"
#include "engine/Image.h"
#include "engine/Layer.h"
#include "engine/MenuItem.h"
#include "engine/ParallaxNode.h"
#include "engine/RenderTexture.h"
#include "engine/Scene.h"
#include "runner/RunBug.h"
#include "runner/Trigger.h"
#include "runner/XRunScene.h"
#include "support_runner.h"
#include "ui/StandardButtons.h"

namespace {

class XRun : public runnertest::RunnerFixture {
  protected:
    void SetUp() override {
        RunnerFixture::SetUp();
        if (IsSkipped()) return;
        engine::Scene* scene = XRunScene::scene(1, 0);
        ASSERT_NE(scene, nullptr);
        driver->runScene(scene);
        driver->step();
        x = dynamic_cast<XRunScene*>(scene->getChildren().at(0));
        ASSERT_NE(x, nullptr);
    }
    // The players' points start high and fall to the floor.
    void settle() {
        for (int i = 0; i < 200 && x->getPlayer(1)->getPoint()->y > 90.5f; ++i) driver->step();
    }
    XRunScene* x = nullptr;
};

const engine::Vec2 kRight(1000, 300), kLeft(300, 300);

TEST_F(XRun, EachFingerHoldsThePlayerOfItsSideUntilItLifts) {
    driver->touchDown(0, kRight);
    EXPECT_TRUE(x->isPlayer1Held());
    EXPECT_FALSE(x->isPlayer2Held());
    driver->touchDown(1, kLeft);
    EXPECT_TRUE(x->isPlayer2Held());
    // Finger 0 crosses the divider and lifts on the left: it releases player 1, not player 2.
    driver->touchMove(0, kLeft);
    driver->touchUp(0, kLeft);
    EXPECT_FALSE(x->isPlayer1Held());
    EXPECT_TRUE(x->isPlayer2Held());
    // Two fingers on one side: the player stays held until the last one lifts.
    driver->touchDown(2, kLeft + engine::Vec2(50, 0));
    driver->touchUp(1, kLeft);
    EXPECT_TRUE(x->isPlayer2Held());
    driver->touchCancel(2, kRight);
    EXPECT_FALSE(x->isPlayer2Held());
    EXPECT_FALSE(x->isPlayer1Held());
}

TEST_F(XRun, AHeldPlayerRisesWhileTheOtherStaysOnTheFloor) {
    settle();
    ASSERT_NEAR(x->getPlayer(1)->getPoint()->y, 90, 0.5f) << "the prototype's floor";
    driver->touchDown(0, kRight);
    driver->step(20);
    EXPECT_GT(x->getPlayer(1)->getPoint()->y, 150);
    EXPECT_NEAR(x->getPlayer(2)->getPoint()->y, 90, 0.5f);
    driver->touchUp(0, kRight);
    driver->step(120);
    EXPECT_NEAR(x->getPlayer(1)->getPoint()->y, 90, 0.5f) << "falls back";
}

TEST_F(XRun, TheCourseScrollsByAndBlocksComeAfterEachGap) {
    const float startX = x->getParalaxNode()->getPositionX();
    const float playerX = x->getPlayer(1)->getPoint()->x;
    driver->step(60);
    const float step = XRunScene::SCROLL_PER_SECOND / 60.0f;
    EXPECT_NEAR(x->getParalaxNode()->getPositionX(), startX - 60 * step, 0.05f);
    EXPECT_NEAR(x->getPlayer(1)->getPoint()->x, playerX + 60 * step, 0.05f);
    EXPECT_FLOAT_EQ(x->getPlayer(1)->getPoint()->prevX, x->getPlayer(1)->getPoint()->x)
        << "no speed of its own";
    // The first block comes once 450 are covered, the next after a gap of 800 to 1100.
    EXPECT_TRUE(x->getTriggers().empty());
    driver->step(20);
    ASSERT_FALSE(x->getTriggers().empty());
    EXPECT_GE(x->getGap(), 800);
    EXPECT_LE(x->getGap(), 1100);
    EXPECT_NEAR(x->getLastBlockX(), -x->getParalaxNode()->getPositionX(), 3 * step);
    // Every block is an obstacle or one of the first four star groups.
    std::set<std::string> names;
    for (Trigger* t : x->getTriggers()) names.insert(t->getName());
    EXPECT_TRUE(names == std::set<std::string>{"danger"} || names == std::set<std::string>{"collectible"});
    if (names.count("collectible")) {
        const size_t n = x->getTriggers().size();
        EXPECT_TRUE(n == 12 || n == 11 || n == 10 || n == 6) << n;
    }
}

TEST_F(XRun, ObstaclesStandOrHangByThePlayersHeight) {
    settle();
    struct Case {
        float raise;  // the players' height
        bool hangs;
    };
    for (const Case c : {Case{0, false}, Case{400, true}}) {
        for (int player = 1; player <= 2; ++player) x->getPlayer(player)->setPositionY(90 + c.raise);
        for (int i = 0; i < 30; ++i) x->addBlock("danger");
        for (Trigger* t : x->getTriggers()) {
            auto* d = dynamic_cast<DangerTrigger*>(t);
            ASSERT_NE(d, nullptr);
            if (d->getFlipY() != c.hangs) continue;
            const float h = d->getContentSize().height;
            EXPECT_EQ(d->getName(), "danger");
            EXPECT_EQ(d->getAnchorPoint(), engine::Vec2(0, 0));
            if (c.hangs) {
                EXPECT_GE(d->getPositionY(), 768 - 0.4f * h - 0.01f);
                EXPECT_LE(d->getPositionY(), 768 + 0.1f * h + 0.01f);
            } else {
                EXPECT_GE(d->getPositionY(), -0.1f * h - 0.01f);
                EXPECT_LE(d->getPositionY(), 0.3f * h + 0.01f);
            }
            const float x0 = 1366 - x->getParalaxNode()->getPositionX() + 350;
            EXPECT_NEAR(d->getPositionX(), x0, 0.01f);
        }
        size_t matching = 0;
        for (Trigger* t : x->getTriggers())
            matching += dynamic_cast<DangerTrigger*>(t)->getFlipY() == c.hangs;
        EXPECT_EQ(matching, 30u) << "raised by " << c.raise;
    }
}

TEST_F(XRun, ContactsFireOnceAndTheCourseBehindIsDropped) {
    settle();
    RunBug* p1 = x->getPlayer(1);
    // A star group ahead; move one star onto player 1.
    x->addBlock("stars");
    const size_t placed = x->getTriggers().size();
    auto* star = dynamic_cast<Collectible*>(x->getTriggers().at(0));
    ASSERT_NE(star, nullptr);
    const engine::Rect box = p1->getBoundingBox();
    star->setPosition(box.getMidX(), box.getMidY());
    driver->step();
    EXPECT_TRUE(star->isPickedUp());
    EXPECT_EQ(x->getTriggers().size(), placed - 1);
    EXPECT_EQ(star->getParent(), x->getTriggerLayer()) << "a picked-up star stays until it is behind";
    EXPECT_EQ(played("levelStar"), 1u);
    // Once more than 300 behind the left edge, everything goes.
    const float behind = -x->getParalaxNode()->getPositionX() - 300;
    for (engine::Node* child : x->getTriggerLayer()->getChildren()) child->setPositionX(behind - 1);
    driver->step();
    EXPECT_TRUE(x->getTriggers().empty());
    EXPECT_EQ(x->getTriggerLayer()->getChildren().size(), 0u);
}

TEST_F(XRun, BackgroundTilesWrapToTheRightOfTheirLayer) {
    const auto& repeats = x->getRepeatNodes();
    ASSERT_EQ(repeats.size(), 3u) << "the prototype's tiles of level 1";
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(repeats[size_t(i)]->getName(), "repeat");
        EXPECT_EQ(repeats[size_t(i)]->getLocalZOrder(), -(i + 1));
        EXPECT_FLOAT_EQ(x->getParalaxNode()->getRatio(repeats[size_t(i)]).x, 1.0f / float(i + 1));
        ASSERT_EQ(repeats[size_t(i)]->getChildren().size(), 3u);
        for (int j = 0; j < 3; ++j)
            EXPECT_FLOAT_EQ(repeats[size_t(i)]->getChildren().at(size_t(j))->getPositionX(),
                            2000.0f * float(j));
    }
    // The nearest layer's first tile (2000 wide) is wholly off screen once its right edge is
    // below -50; the slower layers have moved less and keep theirs.
    x->getParalaxNode()->setPositionX(-2060);
    x->update(1 / 60.0f);
    EXPECT_FLOAT_EQ(repeats[0]->getChildren().at(0)->getPositionX(), 6000);
    EXPECT_FLOAT_EQ(repeats[0]->getChildren().at(1)->getPositionX(), 2000);
    EXPECT_FLOAT_EQ(repeats[1]->getChildren().at(0)->getPositionX(), 0);
    x->getParalaxNode()->setPositionX(-4200);
    x->update(1 / 60.0f);
    EXPECT_FLOAT_EQ(repeats[1]->getChildren().at(0)->getPositionX(), 6000) << "half the speed";
    EXPECT_FLOAT_EQ(repeats[2]->getChildren().at(0)->getPositionX(), 0) << "a third of the speed";
}

TEST_F(XRun, TheGameIsDrawnTurnedIntoBothTexturesAndNotOnTheScreen) {
    settle();
    driver->step();
    RunBug* p1 = x->getPlayer(1);
    // The guitar's body (orange), in game-layer space, then through each texture's transform.
    const engine::Vec2 body = p1->getPlayer()->convertToWorldSpace(
        engine::Vec2(46, p1->getPlayer()->getContentSize().height - 100));
    // The game layer is in no scene, so its world space is the space the textures are drawn from.
    for (int i = 0; i < 2; ++i) {
        const engine::Vec2 at = XRunScene::textureTransform(i).transformPoint(body);
        ASSERT_GT(at.x, 0);
        ASSERT_LT(at.x, XRunScene::TEXTURE_WIDTH);
        ASSERT_GT(at.y, 0);
        ASSERT_LT(at.y, XRunScene::TEXTURE_HEIGHT);
        engine::Image* image = x->getTexture(i)->newImage();
        ASSERT_NE(image, nullptr);
        const int px = int(at.x), py = image->getHeight() - 1 - int(at.y);
        const unsigned char* d = image->getData() + 4 * (size_t(py) * size_t(image->getWidth()) + size_t(px));
        EXPECT_NEAR(d[0], 245, 40) << "texture " << i;
        EXPECT_NEAR(d[1], 140, 40) << "texture " << i;
        EXPECT_NEAR(d[2], 30, 40) << "texture " << i;
        image->release();
    }
    // On screen only the divider and the restart button stand over an empty scene.
    engine::Image* screen = driver->view()->readPixels(engine::Rect(body.x, body.y, 1, 1));
    ASSERT_NE(screen, nullptr);
    EXPECT_LT(screen->getData()[0], 100) << "the game is not on the screen";
    screen->release();
    engine::Image* divider = driver->view()->readPixels(engine::Rect(683, 600, 1, 1));
    ASSERT_NE(divider, nullptr);
    EXPECT_LT(divider->getData()[0] + divider->getData()[1] + divider->getData()[2], 30);
    divider->release();
}

TEST_F(XRun, RestartStartsANewRunOfTheSameLevel) {
    engine::MenuItem* restart = x->getButtons()->getButton(vq::StandardButtons::kRestart);
    ASSERT_NE(restart, nullptr);
    EXPECT_FLOAT_EQ(restart->getScaleX(), -1) << "mirrored";
    restart->activate();
    run(1.0f);
    engine::Scene* now = driver->runningScene();
    ASSERT_FALSE(now->getChildren().empty());
    auto* fresh = dynamic_cast<XRunScene*>(now->getChildren().at(0));
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, x);
    EXPECT_EQ(fresh->getLevel(), 1);
    EXPECT_EQ(fresh->getPart(), 1);
}

}  // namespace
