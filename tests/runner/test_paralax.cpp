// The parallax background: tiles laid side by side (one picture twice), each layer moving by its
// own share of the camera step, tiles wrapping around once wholly off the left edge, alternative
// picture sets, faulty layer files, tiles drawn unchanged whatever their colour and opacity (also
// after the GL context is recreated), and the demo landscapes of the ten levels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "MathUtils.h"
#include "engine/GLView.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/Value.h"
#include "runner/RunParalax.h"
#include "support_stage.h"

using engine::Color3B;
using engine::Color4B;
using engine::Value;
using engine::ValueMap;
using engine::ValueVector;
using engine::Vec2;

namespace {

// Builds one layer entry of the layers file. The scale and the number of alternatives are written
// when above 0 and otherwise left out, so a layer without the key can be tested. An explicit 0
// cannot come from here, which is why the faulty file below spells it out by hand.
Value layer(int z, double ratio, std::vector<std::string> images, double posY, double scale = 0, int alternatives = 0) {
    ValueVector names;
    for (const std::string& n : images) names.emplace_back(n);
    ValueMap d{{"posZ", z}, {"moveRatioX", ratio}, {"images", Value(names)}, {"posY", posY}};
    if (scale > 0) d["scale"] = scale;
    if (alternatives > 0) d["alternativeImages"] = alternatives;
    return Value(d);
}

class Paralax : public stagetest::StageFixture {
protected:
    // Writes the layers file with one level's entry (level 4).
    void level(const ValueMap& layers) { writeAssetPlist(RunParalax::kLayersFile, ValueMap{{"4", Value(layers)}}); }
    // The folder belongs to level 4, the level the file above is keyed by and the one shown()
    // takes by default.
    void picture(const std::string& name, int w, int h, Color3B c = Color3B(200, 60, 40)) {
        writePicture("runner/level4/" + name + ".png", w, h, c);
    }

    RunParalax* shown(int levelNumber = 4) {
        RunParalax* p = RunParalax::create(levelNumber);
        stage(p);
        return p;
    }
    // The layer nodes, by z-order.
    static std::vector<engine::Node*> layers(RunParalax* p) {
        // The ratios are keyed by node, an order that says nothing about depth, so the nodes are
        // sorted by z. The tests index the result: 0 is the rearmost layer.
        std::vector<engine::Node*> all;
        for (const auto& l : p->getLayerRatios()) all.push_back(l.first);
        std::sort(all.begin(), all.end(),
                  [](engine::Node* a, engine::Node* b) { return a->getLocalZOrder() < b->getLocalZOrder(); });
        return all;
    }
    static std::vector<float> tileXs(engine::Node* layer) {
        std::vector<float> xs;
        // Positions within the layer, without the layer's own shift, in the order of the children.
        // A tile that wraps keeps its place in the list, which is why a wrapped row reads 3000,
        // 1000, 2000.
        for (engine::Node* tile : layer->getChildren()) xs.push_back(tile->getPosition().x);
        return xs;
    }
};

TEST_F(Paralax, LaysTheTilesSideBySideAndASinglePictureTwice) {
    picture("one", 300, 100);
    picture("wide1", 1000, 50);
    picture("wide2", 1000, 50);
    picture("wide3", 1000, 50);
    level(ValueMap{{"front", layer(5, 1.0, {"wide1", "wide2", "wide3"}, 0)},
                   {"back", layer(-2, 0.2, {"one"}, 140, 0.5)}});
    RunParalax* p = shown();
    const auto all = layers(p);
    ASSERT_EQ(2u, all.size());
    EXPECT_EQ(-2, all[0]->getLocalZOrder());
    EXPECT_EQ(5, all[1]->getLocalZOrder());
    EXPECT_EQ((std::vector<float>{0, 150}), tileXs(all[0])) << "one picture at scale 0.5, laid twice";
    EXPECT_EQ((std::vector<float>{0, 1000, 2000}), tileXs(all[1]));
    for (engine::Node* tile : all[0]->getChildren()) {
        EXPECT_FLOAT_EQ(140, tile->getPosition().y);
        EXPECT_FLOAT_EQ(0.5f, tile->getScaleX());
        EXPECT_EQ(Vec2(0, 0), tile->getAnchorPoint());
    }
    EXPECT_FLOAT_EQ(0.2f, p->getLayerRatios().at(all[0]));
}

TEST_F(Paralax, EachLayerMovesByItsShareOfTheCameraStep) {
    picture("a", 200, 50);
    level(ValueMap{{"still", layer(0, 0.0, {"a"}, 0)}, {"half", layer(1, 0.5, {"a"}, 0)}, {"full", layer(2, 1.0, {"a"}, 0)}});
    RunParalax* p = shown();
    // The call takes a camera step, not a place: ten steps of 30 add up to 300, and the ratio 0.5
    // turns that into -150, as the layers move against the camera.
    for (int i = 0; i < 10; ++i) p->setPositionX(30);
    const auto all = layers(p);
    EXPECT_FLOAT_EQ(0, all[0]->getPosition().x);
    EXPECT_FLOAT_EQ(-150, all[1]->getPosition().x);
    EXPECT_FLOAT_EQ(-300, all[2]->getPosition().x);
    EXPECT_EQ(Vec2(0, 0), p->getPosition()) << "the background itself stays";
    run(1.0f);
    EXPECT_EQ((std::vector<float>{0, 200}), tileXs(all[0])) << "a still layer never wraps";
}

TEST_F(Paralax, WrapsATileOnceItIsWhollyOffTheLeftEdge) {
    for (const char* n : {"t1", "t2", "t3"}) picture(n, 1000, 50);
    level(ValueMap{{"row", layer(0, 1.0, {"t1", "t2", "t3"}, 60)}});
    RunParalax* p = shown();
    engine::Node* row = layers(p)[0];
    // The first tile ends at 1000 in the row, so now at 1000 - 1049 = -49 on the screen. It wraps
    // once that edge lies beyond -50, and the step of 2 further down takes it to -51.
    p->setPositionX(1049);
    run(0.3f);
    EXPECT_EQ((std::vector<float>{0, 1000, 2000}), tileXs(row)) << "its right edge is 1 short of -50";
    p->setPositionX(2);
    // The wrap checks fall at 0.25, 0.5 and 0.75 s. After this run 0.4 s have passed, so the new
    // shift has not been looked at yet; at 0.6 s it has.
    run(0.1f);
    EXPECT_EQ((std::vector<float>{0, 1000, 2000}), tileXs(row)) << "the test runs four times a second";
    run(0.2f);
    // The tile moves on by the row's full length, 3 x 1000. After 3 more lines the camera has gone
    // 2051, so the second tile ends at 2000 - 2051 = -51 and goes likewise from 1000 to 4000,
    // which keeps the row free of gaps.
    EXPECT_EQ((std::vector<float>{3000, 1000, 2000}), tileXs(row));
    for (engine::Node* tile : row->getChildren()) EXPECT_FLOAT_EQ(60, tile->getPosition().y);
    p->setPositionX(1000);
    run(0.3f);
    EXPECT_EQ((std::vector<float>{3000, 4000, 2000}), tileXs(row));
}

TEST_F(Paralax, ABackgroundEmptiedWhileItRunsGoesOnSafely) {
    // The run scene removes the background's children 0.2 s after it starts to leave, while the
    // background's wrap-around and the camera still run.
    for (const char* n : {"t1", "t2"}) picture(n, 600, 50);
    level(ValueMap{{"row", layer(0, 1.0, {"t1", "t2"}, 0)}});
    RunParalax* p = shown();
    engine::Node* row = layers(p)[0];
    // The ratios still hold the layer, and row is read below, so the node has to outlive its
    // removal from the background.
    p->removeAllChildren();
    EXPECT_EQ(1u, p->getLayerRatios().size());
    // Were the layer still served, it would stand at -700, and its first tile, ending at -100,
    // would wrap within the 0.6 s.
    p->setPositionX(700);
    run(0.6f);
    EXPECT_FLOAT_EQ(0, row->getPosition().x) << "a layer out of the background is left alone";
    EXPECT_EQ((std::vector<float>{0, 600}), tileXs(row));
}

TEST_F(Paralax, AnAlternativeSetIsChosenPerLayer) {
    // Set k of the tiles is 100 + 10 k wide, so the set in use shows in the tiles' widths.
    for (int k = 0; k < 3; ++k)
        for (const char* n : {"t1", "t2"}) picture(std::string(n) + "-" + std::to_string(k), 100 + 10 * k, 40);
    level(ValueMap{{"row", layer(0, 1.0, {"t1", "t2"}, 0, 0, 3)}});
    std::set<int> seen;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        // The set is drawn while the background is built, so the seed must come first. Twelve
        // draws have to show at least two of the three sets; asking for all three would rest more
        // on luck.
        Math::Seed(seed);
        RunParalax* p = shown();
        engine::Node* row = layers(p)[0];
        ASSERT_EQ(2u, row->getChildrenCount());
        std::set<int> widths;
        for (engine::Node* tile : row->getChildren()) widths.insert(int(tile->getContentSize().width));
        ASSERT_EQ(1u, widths.size()) << "one set for the whole layer";
        // Turns the width back into the set's number: 120 gives (120 - 100) / 10 = 2.
        const int set = (*widths.begin() - 100) / 10;
        EXPECT_TRUE(set >= 0 && set <= 2) << *widths.begin();
        seen.insert(set);
    }
    EXPECT_GT(seen.size(), 1u) << "chosen at random";
}

TEST_F(Paralax, FaultyLayerFilesAreLoggedAndTheRestIsBuilt) {
    picture("a", 200, 50);
    {
        writeAssetPlist(RunParalax::kLayersFile, ValueMap{{"3", Value(ValueMap{{"x", layer(0, 1, {"a"}, 0)}})}});
        engine::LogCapture log;
        RunParalax* p = shown();
        EXPECT_TRUE(p->getLayerRatios().empty());
        EXPECT_TRUE(log.contains("no layers for level 4"));
    }
    {
        ValueMap noY = layer(1, 1, {"a"}, 0).asValueMap();
        noY.erase("posY");
        // Of these four, noY is dropped and the others stay: zeroSets falls back to the plain
        // picture name and missing gets an empty sprite. Sorted by z (0, 2, 3), those two are
        // all[1] and all[2] below.
        ValueMap file{{"4", Value(ValueMap{{"good", layer(0, 1, {"a"}, 0)},
                                           {"noY", Value(noY)},
                                           {"zeroSets", Value(ValueMap{{"posZ", 2}, {"moveRatioX", 1.0},
                                                                       {"images", Value(ValueVector{Value("a")})},
                                                                       {"posY", 0}, {"alternativeImages", 0}})},
                                           {"missing", layer(3, 1, {"gone"}, 0)}})}};
        writeAssetPlist(RunParalax::kLayersFile, file);
        engine::LogCapture log;
        RunParalax* p = shown();
        EXPECT_EQ(3u, p->getLayerRatios().size()) << "only the layer without posY is left out";
        EXPECT_TRUE(log.contains("\"noY\" lacks"));
        EXPECT_TRUE(log.contains("alternativeImages 0 ignored"));
        EXPECT_TRUE(log.contains("runner/level4/gone.png"));
        const auto all = layers(p);
        EXPECT_FLOAT_EQ(200, all[1]->getChildren().at(0)->getContentSize().width) << "no suffix: the plain picture";
        EXPECT_FLOAT_EQ(0, all[2]->getChildren().at(0)->getContentSize().width) << "an empty sprite";
        // A tile of width 0 cannot be brought back by adding the row's length, which is 0 too, so
        // a wrap repeated until the tile is in sight would not end.
        p->setPositionX(500);
        run(0.3f);  // an empty tile does not wrap for ever
    }
}

TEST_F(Paralax, TilesDrawTheirPictureUnchangedWhateverTheirColourAndOpacity) {
    const Color3B red(200, 60, 40);
    picture("solid", 400, 200, red);
    level(ValueMap{{"row", layer(0, 1.0, {"solid"}, 100)}});
    RunParalax* p = RunParalax::create(4);
    engine::Scene* scene = stage(p);
    // The same picture as a plain sprite, made up alike: it shows the colour and opacity.
    engine::Sprite* plain = engine::Sprite::create("runner/level4/solid.png");
    ASSERT_NE(nullptr, plain);
    plain->setAnchorPoint(Vec2(0, 0));
    // Clear of the tiles, whose two copies cover x 0 to 800 and y 100 to 300. This sprite spans
    // 900 to 1300 and 400 to 600, so each pixel read below belongs to one picture.
    plain->setPosition(Vec2(900, 400));
    scene->addChild(plain);
    // With cascading on, the background's colour and opacity would reach its tiles as well.
    // Together with the values set on the tiles themselves below, both ways of tinting are tried.
    for (engine::Node* n : {static_cast<engine::Node*>(p), static_cast<engine::Node*>(plain)}) {
        n->setCascadeOpacityEnabled(true);
        n->setCascadeColorEnabled(true);
        n->setOpacity(90);
        n->setColor(Color3B(40, 40, 255));
    }
    for (engine::Node* tile : layers(p)[0]->getChildren()) {
        tile->setOpacity(60);
        tile->setColor(Color3B(0, 255, 0));
    }
    driver->step();
    const Color4B want(red.r, red.g, red.b, 255);
    EXPECT_TRUE(stagetest::near(pixelAt(Vec2(200, 200)), want, 2)) << stagetest::describe(pixelAt(Vec2(200, 200)));
    EXPECT_TRUE(stagetest::near(pixelAt(Vec2(600, 150)), want, 2)) << "the second copy";
    // The counter-check: without it, the tiles could match merely because the settings had no
    // effect at all.
    EXPECT_FALSE(stagetest::near(pixelAt(Vec2(1000, 500)), want, 30)) << "a plain sprite is tinted and faded";

    // A new GL context: the tiles' program is rebuilt with the engine's other programs.
    ASSERT_TRUE(driver->view()->recreateContext());
    driver->step();
    EXPECT_TRUE(stagetest::near(pixelAt(Vec2(200, 200)), want, 2)) << stagetest::describe(pixelAt(Vec2(200, 200)));
}

// ---- the demo landscapes ------------------------------------------------------------------------

class DemoParalax : public stagetest::StageFixture {
protected:
    void SetUp() override {
        StageFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!useDemoContent()) GTEST_SKIP() << "no demo content (build vq_democontent_assets)";
    }
};

TEST_F(DemoParalax, EveryLevelShowsALandscapeOfItsOwn) {
    std::vector<Color4B> looks;
    for (int level = 1; level <= 10; ++level) {
        RunParalax* p = RunParalax::create(level);
        stage(p);
        EXPECT_EQ(4u, p->getLayerRatios().size()) << "level " << level;
        // Takes the camera 800 on by hand. No time passes in this loop, so the wrap is called
        // directly after each step, with the quarter second between two scheduled checks.
        for (int i = 0; i < 8; ++i) {
            p->setPositionX(100);
            p->repeatLayers(0.25f);
        }
        driver->step();
        shot("paralax-level" + std::to_string(level) + ".png");
        // The whole screen is covered (the sky lies behind everything) and the level has a look of
        // its own: the average colour of a grid of points.
        int r = 0, g = 0, b = 0, n = 0;
        // Steps of 50 give 16 rows of 28 points, 448 in all, so each colour sum stays below 448 x
        // 256 and fits an int.
        for (int y = 10; y < 768; y += 50)
            for (int x = 10; x < 1366; x += 50) {
                const Color4B c = pixelAt(Vec2(float(x), float(y)));
                EXPECT_EQ(255, c.a) << "level " << level << " at " << x << ", " << y;
                r += c.r, g += c.g, b += c.b, ++n;
            }
        looks.emplace_back(uint8_t(r / n), uint8_t(g / n), uint8_t(b / n), 255);
    }
    // Compares each pair once, 45 for ten levels; j starts after i because a look would match
    // itself.
    for (size_t i = 0; i < looks.size(); ++i)
        for (size_t j = i + 1; j < looks.size(); ++j)
            EXPECT_FALSE(stagetest::near(looks[i], looks[j], 6))
                << "levels " << i + 1 << " and " << j + 1 << " look alike: " << stagetest::describe(looks[i]);
}

TEST_F(DemoParalax, EveryLayerCoversTheScreenWhileTheCameraRunsAtTopSpeed) {
    // Top speed: 5 x 300 points a second, 25 a frame.
    const float width = 1366;
    for (int level = 1; level <= 10; ++level) {
        RunParalax* p = RunParalax::create(level);
        stage(p);
        // The wrap-around runs every 15 frames, as its schedule does; no frame is drawn.
        for (int frame = 0; frame < 60 * 20; ++frame) {
            p->setPositionX(25);
            // True at frames 14, 29, 44 and so on: 15 frames at 60 a second are 0.25 s. In
            // between, a layer with the ratio 1 moves 15 x 25 = 375, which its spare width on the
            // right has to cover.
            if (frame % 15 == 14) p->repeatLayers(0.25f);
            for (const auto& entry : p->getLayerRatios()) {
                engine::Node* layer = entry.first;
                std::vector<std::pair<float, float>> spans;
                for (engine::Node* tile : layer->getChildren()) {
                    const float left = layer->getPosition().x + tile->getPosition().x;
                    spans.emplace_back(left, left + tile->getContentSize().width * tile->getScaleX());
                }
                // Wrapping leaves the children out of left-to-right order, and the sweep below
                // needs that order: a span extends the cover if it starts inside what is covered
                // so far. Spans from -300 to 700 and from 700 to 1700 take it from 0 to 700 to
                // 1700, beyond 1366.
                std::sort(spans.begin(), spans.end());
                float covered = 0;  // from the left edge
                for (const auto& s : spans)
                    if (s.first <= covered + 0.5f) covered = std::max(covered, s.second);
                // Fatal, so the first gap ends the test instead of being reported again for the
                // frames after it.
                ASSERT_GE(covered, width) << "level " << level << ", frame " << frame << ": a gap opens";
            }
        }
    }
}

}  // namespace
