// The developer test beds on the demo content: the music bench of level 3 plays its loops, runs
// stars past its members, pauses, reloads and leaves; the split-screen experiment draws its
// content, turned a quarter each way, into its two textures and nothing of it on the screen.

#include <gtest/gtest.h>

#include <cstdlib>

#include "ZIRPlayer/Render/Player.h"
#include "band/MenuScene.h"
#include "engine/FileUtils.h"
#include "engine/Image.h"
#include "engine/MenuItem.h"
#include "engine/RenderTexture.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/TextureCache.h"
#include "runner/MultiplayerScene.h"
#include "runner/RunConductor.h"
#include "runner/RunParalax.h"
#include "runner/TestScene.h"
#include "runner/Trigger.h"
#include "support_runner.h"
#include "ui/StandardButtons.h"

namespace {

using runnertest::RunnerFixture;

struct Pixel {
    int r, g, b, a;
};

// The pixel at (x, y) of `image` (origin bottom left).
Pixel pixel(engine::Image* image, int x, int yFromBottom) {
    const int y = image->getHeight() - 1 - yFromBottom;
    const unsigned char* d = image->getData() + 4 * (size_t(y) * size_t(image->getWidth()) + size_t(x));
    return {d[0], d[1], d[2], d[3]};
}

bool near(const Pixel& a, const Pixel& b, int tolerance = 12) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

using TestBeds = RunnerFixture;

class MusicBench : public RunnerFixture {
  protected:
    void SetUp() override {
        RunnerFixture::SetUp();
        if (IsSkipped()) return;
        engine::Scene* scene = TestScene::scene();
        ASSERT_NE(scene, nullptr);
        driver->runScene(scene);
        driver->step(2);
        bench = dynamic_cast<TestScene*>(scene->getChildren().at(0));
        ASSERT_NE(bench, nullptr);
    }
    void press(int id) {
        engine::MenuItem* item = bench->getButtons()->getButton(id);
        ASSERT_NE(item, nullptr) << id;
        item->activate();
    }
    // The volume each member's loop was last given.
    float loopVolume(const std::string& name) {
        const int id = bench->getConductor()->getLoopTracks().at(name);
        const auto& s = sound.sounds.at(id);
        return s.volumes.empty() ? s.volume : s.volumes.back();
    }
    std::vector<Collectible*> stars() {
        std::vector<Collectible*> out;
        for (engine::Node* n : bench->getTargetsNode()->getChildren())
            if (auto* c = dynamic_cast<Collectible*>(n)) out.push_back(c);
        return out;
    }
    TestScene* bench = nullptr;
};

TEST_F(MusicBench, EntersWithLevelThreesMusicSilentAndItsMembersStanding) {
    EXPECT_EQ(bench->getLevel(), 3);
    EXPECT_FALSE(bench->isRunning());
    const std::vector<std::string> names = bench->getConductor()->getCharList();
    ASSERT_EQ(names.size(), 4u) << "guitar, voice, drums and keys";
    for (const std::string& n : names) EXPECT_EQ(loopVolume(n), 0) << n;
    ASSERT_EQ(bench->getPlayers().size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        ZIR::Player* p = bench->getPlayers()[i];
        EXPECT_EQ(p->getName(), names[i]);
        EXPECT_EQ(p->getPosition(), engine::Vec2(300 - 150 * float(i), 300));
    }
    EXPECT_EQ(bench->getParalax()->getLevel(), 3);
    EXPECT_EQ(bench->getButtons()->getLocalZOrder(), 99999);
    for (int id : {TestScene::kHome, TestScene::kPlayPause, TestScene::kReload})
        EXPECT_NE(bench->getButtons()->getButton(id), nullptr) << id;
    run(0.5f);
    EXPECT_TRUE(stars().empty()) << "no stars before play";
}

TEST_F(MusicBench, PlayBringsEveryLoopInAndRunsStarsPastTheBand) {
    press(TestScene::kPlayPause);
    ASSERT_TRUE(bench->isRunning());
    for (const std::string& n : bench->getConductor()->getCharList()) EXPECT_EQ(loopVolume(n), 1) << n;
    // Members within 0.7 of the screen width of its centre show and play: all four of level 3,
    // the last at x -150 (838 from the centre).
    for (ZIR::Player* p : bench->getPlayers()) {
        EXPECT_TRUE(p->isVisible()) << p->getName();
        EXPECT_TRUE(p->isPlaying()) << p->getName();
    }
    // Stars come five at a time, ahead of the screen, and move left at 1000 a second.
    driver->step(13);
    std::vector<Collectible*> now = stars();
    ASSERT_EQ(now.size(), 5u);
    const float shift = bench->getTargetsNode()->getPositionX();
    EXPECT_NEAR(shift, -1000.0f * 13 / 60, 0.1f);
    for (Collectible* c : now) {
        // Placed 1800 to 2100 ahead of the screen's left edge, moved on since.
        EXPECT_GE(c->getPositionX() + shift, 1800 + shift - 0.1f);
        EXPECT_LE(c->getPositionX() + shift, 2100);
        EXPECT_GE(c->getPositionY(), 200);
        EXPECT_LE(c->getPositionY(), 600);
        EXPECT_EQ(c->getCollectibleTag(), 1);
    }
    // Within 600 of the left edge a star is picked up; past the edge it goes.
    Collectible* first = now[0];
    engine::RefPtr<Collectible> kept(first);
    first->setPositionX(599 - shift);
    driver->step();
    EXPECT_TRUE(first->isPickedUp());
    first->setPositionX(-1 - bench->getTargetsNode()->getPositionX());
    driver->step();
    EXPECT_EQ(first->getParent(), nullptr);
}

TEST_F(MusicBench, PauseSilencesTheLoopsAndStopsEverything) {
    press(TestScene::kPlayPause);
    driver->step(20);
    press(TestScene::kPlayPause);
    EXPECT_FALSE(bench->isRunning());
    for (const std::string& n : bench->getConductor()->getCharList()) EXPECT_EQ(loopVolume(n), 0) << n;
    const size_t count = stars().size();
    const float x = bench->getTargetsNode()->getPositionX();
    run(0.5f);
    EXPECT_EQ(stars().size(), count) << "no new stars";
    EXPECT_FLOAT_EQ(bench->getTargetsNode()->getPositionX(), x) << "nothing moves";
    for (ZIR::Player* p : bench->getPlayers()) {
        const int frame = p->getCurrentFrame();
        driver->step(5);
        EXPECT_EQ(p->getCurrentFrame(), frame) << p->getName() << " stands still";
    }
}

TEST_F(MusicBench, ReloadMakesANewBenchAndHomeLeavesForTheMenu) {
    std::vector<int> loops;
    for (const auto& t : bench->getConductor()->getLoopTracks()) loops.push_back(t.second);
    press(TestScene::kReload);
    for (int id : loops) EXPECT_TRUE(sound.sounds.at(id).stopped) << "the old bench's music stops";
    run(1.0f);
    auto* fresh = dynamic_cast<TestScene*>(driver->runningScene()->getChildren().at(0));
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, bench);
    bench = fresh;
    press(TestScene::kHome);
    run(1.0f);
    bool menu = false;
    for (engine::Node* n : driver->runningScene()->getChildren()) menu = menu || dynamic_cast<MenuScene*>(n);
    EXPECT_TRUE(menu);
}

TEST_F(TestBeds, SplitScreenDrawsItsContentTurnedIntoBothTextures) {
    engine::Scene* scene = MultiplayerScene::scene();
    ASSERT_NE(scene, nullptr);
    driver->runScene(scene);
    driver->step(2);
    auto* m = dynamic_cast<MultiplayerScene*>(scene->getChildren().at(0));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getContent()->getParent(), nullptr) << "kept out of the scene";

    // Each picture of the content, probed at its middle: where a texture's transform puts that
    // point inside the texture, the texture shows the picture's own colour there.
    int probed = 0;
    for (const char* file : {"main_menu/bee.png", "main_menu/logo.png", "main_menu/bg.png"}) {
        engine::Image picture;
        ASSERT_TRUE(picture.initWithImageFile(engine::FileUtils::getInstance()->fullPathForFilename(file)));
        const Pixel want = pixel(&picture, picture.getWidth() / 2, picture.getHeight() / 2);
        engine::Texture2D* texture = engine::TextureCache::getInstance()->addImage(file);
        for (engine::Node* child : m->getContent()->getChildren()) {
            auto* sprite = dynamic_cast<engine::Sprite*>(child);
            if (!sprite || sprite->getTexture() != texture) continue;
            const engine::Size size = sprite->getContentSize();
            const engine::Vec2 middle =
                sprite->convertToWorldSpace(engine::Vec2(size.width / 2, size.height / 2));
            for (int i = 0; i < 2; ++i) {
                const engine::Vec2 at = MultiplayerScene::textureTransform(i).transformPoint(middle);
                if (at.x < 0 || at.y < 0 || at.x >= MultiplayerScene::TEXTURE_WIDTH ||
                    at.y >= MultiplayerScene::TEXTURE_HEIGHT)
                    continue;
                engine::Image* image = m->getTexture(i)->newImage();
                ASSERT_NE(image, nullptr);
                EXPECT_TRUE(near(pixel(image, int(at.x), int(at.y)), want)) << file << " in texture " << i;
                image->release();
                ++probed;
            }
        }
    }
    EXPECT_EQ(probed, 2) << "the left character's middle lands in both textures";
    // The background where nothing stands over it, at content (350, 250), lands in texture 0.
    engine::Image background;
    ASSERT_TRUE(background.initWithImageFile(
        engine::FileUtils::getInstance()->fullPathForFilename("main_menu/bg.png")));
    const engine::Vec2 at = MultiplayerScene::textureTransform(0).transformPoint(engine::Vec2(350, 250));
    engine::Image* image = m->getTexture(0)->newImage();
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(near(pixel(image, int(at.x), int(at.y)), pixel(&background, 350, 250)));
    image->release();

    // The screen shows none of it.
    engine::Image* screen = driver->view()->readPixels(engine::Rect(100, 100, 1, 1));
    ASSERT_NE(screen, nullptr);
    EXPECT_LT(pixel(screen, 0, 0).r + pixel(screen, 0, 0).g + pixel(screen, 0, 0).b, 30)
        << "the content is not drawn on the screen";
    screen->release();
}

}  // namespace
