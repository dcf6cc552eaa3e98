/*
 * Builds level-selection maps through each loader in turn and checks what the map holds
 * afterwards. The fixture writes small pictures, a plist and a scene file, then sets the shared
 * level counts, on which the enabled state of the buttons depends. A test creates a loader, hands
 * it to SelectLevelScene2::create, which starts the loading, and then reads the map's width,
 * buttons and bounds. Most tests also add the map to the running scene, because its instance
 * pointer, back key and actions are tied to entering and leaving it.
 */
#include <string>
#include <vector>

#include "core/Shared.h"
#include "engine/Sprite.h"
#include "toolkit_fixture.h"
#include "ui/MMenu.h"
#include "ui/SelectLevelScene2.h"

namespace {

// Pictures and the bar's sheet need a GL context; without one these tests skip.
class LevelMap2Test : public toolkittest::ToolkitFixture {
  protected:
    engine::testing::TestDriver::Options options() override {
        engine::testing::TestDriver::Options o;
        o.gl = true;
        return o;
    }
    void writeAssets(const std::string& r) override {
        // The plist lists this 1000-wide picture twice, which gives the content width of 2000
        // expected from the synchronous loader.
        toolkittest::writePng(r + "map/bg.png", 1000, 20);
        toolkittest::writePng(r + "map/arrow.png", 40, 40);
        for (int i = 1; i <= 5; ++i)
            for (const char* s : {"", "_hover", "_locked", "_disabled", "_disabled_hover"})
                toolkittest::writePng(r + "map/level" + std::to_string(i) + s + ".png", 100, 100);
        std::string plist = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>
<key>ArrowPath</key><string>map/arrow.png</string>
<key>background</key><array><string>map/bg.png</string><string>map/bg.png</string></array>
<key>buttons</key><dict>)";
        // Button i sits at x = i * 300, so the five stand at 300 to 1500, and its callback name
        // and level both carry i. The tap test relies on that pairing of "cb2" with 2.
        for (int i = 1; i <= 5; ++i) {
            plist += "<key>b" + std::to_string(i) + "</key><dict><key>path</key><string>map/level" + std::to_string(i) +
                     "</string><key>pos</key><string>" + std::to_string(i * 300) +
                     ",300</string><key>callback</key><string>cb" + std::to_string(i) +
                     "</string><key>level</key><integer>" + std::to_string(i) + "</integer></dict>";
        }
        plist += "</dict><key>other</key><dict/></dict></plist>";
        toolkittest::writeText(r + "map/select.plist", plist);
        // The root's name "Scene" is what the CocosLoader test searches for among the content
        // node's children.
        toolkittest::writeText(r + "map/scene1.csb", R"({"format":"vq-node-tree","version":1,
          "root":{"type":"Node","name":"Scene","children":[{"name":"tree","x":40,"y":50}]}})");
    }
    void SetUp() override {
        // The base set-up runs first because driver is used right after it. GTEST_SKIP returns
        // from here, so on a skip the shared level counts below stay untouched.
        ToolkitFixture::SetUp();
        if (!driver->hasGL()) GTEST_SKIP() << "no GL context";
        vq::Shared::gameLevelsCount = 10;
        // With 2 as the finished level, the plist map must enable buttons 1 and 2 and leave 3 to 5
        // disabled.
        vq::Shared::setNumberOfFinishedLevel(2, false);
    }
};

// A loader that counts its calls and never reports completion, which holds a map in its waiting
// state for as long as a test needs.
class NeverLoaded : public vq::Interface_SelectLevelLoader {
  public:
    void loadResources(vq::SelectLevelScene2*) override { ++calls; }
    bool isLoaded() override { return false; }
    int calls = 0;
};

TEST_F(LevelMap2Test, SyncLoaderFillsTheMap) {
    std::vector<std::pair<std::string, int>> taps;
    auto* loader = vq::SyncLoader::create("map/select.plist", [&](const std::string& t, int l) { taps.emplace_back(t, l); });
    vq::SelectLevelScene2* map = vq::SelectLevelScene2::create(loader, nullptr, "");
    ASSERT_NE(nullptr, map);
    // No frame has been stepped yet: this loader finishes inside create, so the map can be read at
    // once.
    EXPECT_TRUE(loader->isLoaded());
    EXPECT_EQ("map/arrow.png", map->getArrowPicture());
    EXPECT_FLOAT_EQ(2000, map->getContentWidth());
    EXPECT_EQ(2, map->getHighestOpenLevel());
    for (int level = 1; level <= 5; ++level) {
        auto* item = dynamic_cast<engine::MenuItem*>(map->levelButton(level));
        ASSERT_NE(nullptr, item) << level;
        EXPECT_EQ(level <= 2, item->isEnabled()) << level;
    }
    // The button of the highest open level is the one that carries a running action.
    EXPECT_GT(map->levelButton(2)->getNumberOfRunningActions(), 0u);
    scene->addChild(map);
    EXPECT_EQ(map, vq::SelectLevelScene2::instance);
    // Calls the handler directly instead of tapping, so the check doesn't depend on where the
    // button is on screen.
    map->univesralButtonCallback("cb2", 2);
    ASSERT_EQ(1u, taps.size());
    EXPECT_EQ("cb2", taps[0].first);
    map->removeFromParent();
    EXPECT_EQ(nullptr, vq::SelectLevelScene2::instance);
}

TEST_F(LevelMap2Test, UnloadedMapStartsFarLeftWithoutArrow) {
    auto* loader = new NeverLoaded();
    // new leaves one reference with the caller; autorelease passes it to the pool, so the test has
    // no release to do.
    loader->autorelease();
    vq::SelectLevelScene2* map = vq::SelectLevelScene2::create(loader, nullptr, "map/arrow.png");
    ASSERT_NE(nullptr, map);
    EXPECT_EQ(1, loader->calls);
    EXPECT_FLOAT_EQ(-1500, map->getContentNode()->getPositionX());
    scene->addChild(map);
    // Half a second of frames gives a late arrow time to appear. It must stay null even though a
    // picture path was passed to create.
    run(0.5f);
    EXPECT_EQ(nullptr, map->getArrow());
}

TEST_F(LevelMap2Test, BackKeyCallsBackCallback) {
    int backs = 0;
    vq::SelectLevelScene2* map =
        vq::SelectLevelScene2::create(vq::SyncLoader::create("map/select.plist", nullptr), [&] { ++backs; }, "");
    scene->addChild(map);
    driver->key(engine::EventKeyboard::KeyCode::KEY_BACK);
    EXPECT_EQ(1, backs);
}

TEST_F(LevelMap2Test, AsyncLoaderWorksWithFewerThanFiveButtons) {
    struct Case {
        int buttons;
        int backgrounds;
    } cases[] = {{0, 0}, {1, 1}, {3, 2}, {5, 3}};
    // The cases run from an entirely empty map to five buttons, so code that counts on five
    // buttons or on some background would fail here.
    for (const auto& c : cases) {
        std::vector<vq::ButtonInfo> buttons;
        // These picture paths have no ".png" ending, unlike the full file names given to
        // CocosLoader below.
        for (int i = 0; i < c.buttons; ++i)
            buttons.push_back({"map/level" + std::to_string(i + 1), engine::Vec2(200.0f * i + 100, 300), nullptr, false});
        std::vector<vq::BackgroundInfo> backgrounds(static_cast<size_t>(c.backgrounds), vq::BackgroundInfo{"map/bg.png", false});
        auto* loader = vq::AsyncLoader::create(buttons, backgrounds, {}, {}, vq::FlurryPic());
        vq::SelectLevelScene2* map = vq::SelectLevelScene2::create(loader, nullptr, "");
        ASSERT_NE(nullptr, map) << c.buttons;
        scene->addChild(map);
        // Let the background loads complete.
        for (int i = 0; i < 120 && !loader->isLoaded(); ++i) driver->step();
        EXPECT_TRUE(loader->isLoaded()) << c.buttons;
        EXPECT_EQ(static_cast<size_t>(c.buttons), map->getLevelMenu()->getChildren().size()) << c.buttons;
        // A lower bound: one 1000-wide background is enough to meet it, and the empty case may
        // have no width.
        EXPECT_GE(map->getContentWidth(), c.backgrounds == 0 ? 0 : 1000) << c.buttons;
        map->removeFromParent();
    }
}

TEST_F(LevelMap2Test, CocosLoaderPlacesScenesButtonsAndBounds) {
    int shapes = 0;
    // The factory is static and this lambda refers to the local counter. It is therefore reset
    // right after create, before the first ASSERT could leave the test early.
    vq::CocosLoader::triSpriteFactory = [&](const std::string&, float factor) -> engine::Node* {
        EXPECT_FLOAT_EQ(1.0f, factor);
        ++shapes;
        return engine::Node::create();
    };
    std::vector<vq::ButtonInfo> buttons;
    for (int i = 0; i < 4; ++i)
        buttons.push_back({"map/level" + std::to_string(i + 1) + ".png", engine::Vec2(100.0f * i, 200), nullptr, false});
    // No file is written for map/missing.csb, yet loading must still complete. The vector gives
    // the left bound in x and the content width in y, both cut toward zero: -20.7 becomes -20,
    // where rounding down would give -21, and 4321.9 becomes 4321.
    auto* loader = vq::CocosLoader::create({"map/scene1.csb", "map/missing.csb"}, buttons, engine::Vec2(-20.7f, 4321.9f));
    vq::SelectLevelScene2* map = vq::SelectLevelScene2::create(loader, nullptr, "");
    vq::CocosLoader::triSpriteFactory = nullptr;
    ASSERT_NE(nullptr, map);
    EXPECT_TRUE(loader->isLoaded());
    EXPECT_EQ(15, shapes);
    EXPECT_FLOAT_EQ(4321, map->getContentWidth());
    EXPECT_FLOAT_EQ(-20, map->getLeftBound());
    // Buttons from this loader are numbered from 0, not from 1 as in the plist map, so the same
    // finished level 2 enables three of them: 0, 1 and 2.
    for (int i = 0; i < 4; ++i) {
        auto* item = dynamic_cast<engine::MenuItem*>(map->levelButton(i));
        ASSERT_NE(nullptr, item) << i;
        EXPECT_EQ(i <= 2, item->isEnabled()) << i;
    }
    bool sceneFound = false;
    for (engine::Node* child : map->getContentNode()->getChildren())
        if (child->getName() == "Scene") sceneFound = true;
    EXPECT_TRUE(sceneFound);
    // As on screen: entering and leaving clean the centring and pulse actions up.
    scene->addChild(map);
    driver->step();
    map->removeFromParent();
}

TEST_F(LevelMap2Test, StrToPoint) {
    EXPECT_EQ(engine::Vec2(1.5f, -2), vq::SyncLoader::strToPoint("1.5,-2"));
    // Text without a comma is taken as x alone, and y becomes 0.
    EXPECT_EQ(engine::Vec2(7, 0), vq::SyncLoader::strToPoint("7"));
    EXPECT_EQ(engine::Vec2(0, 0), vq::SyncLoader::strToPoint(""));
}

}  // namespace
