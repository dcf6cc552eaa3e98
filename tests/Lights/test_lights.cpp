// Light nodes on Mesa: the dark pass, the light pass, registration and its end.
#include <gtest/gtest.h>

#include <filesystem>

#include "../platform/engine/support_gl.h"
#include "Lights/Lights.h"
#include "ZIRPlayer/Render/GLP/EffectSources.h"
#include "engine/FileUtils.h"
#include "engine/Layer.h"

using engine::Color4B;
using engine::Vec2;
using namespace vq::Lights;

namespace {

// Gives each test a rendered scene plus the effect files the lights load, written to a temporary
// folder that becomes the asset root and is removed afterwards.
class LightsRender : public gltest::RenderTest {
  protected:
    void SetUp() override {
        gltest::RenderTest::SetUp();
        // A failed ASSERT in the base set-up returns only from that function, so the failure has
        // to be checked here as well as the skip.
        if (IsSkipped() || HasFatalFailure()) return;
        // The process id keeps test programs that run at the same time out of each other's folder.
        root = std::filesystem::temp_directory_path() / ("lights-assets-" + std::to_string(::getpid()));
        std::string error;
        ASSERT_TRUE(ZIR::GLP::writeEffectGLP(root.string(), &error)) << error;
        engine::FileUtils::getInstance()->setAssetRoot(root.string());
    }
    void TearDown() override {
        gltest::RenderTest::TearDown();
        std::error_code ec;
        // Errors go to ec instead of being thrown, so a failed removal does not fail the test.
        std::filesystem::remove_all(root, ec);
    }
    // A full-screen grey background and a light node over it.
    LightNode* setUpScene(uint8_t grey, uint8_t darkness) {
        scene()->addChild(engine::LayerColor::create(Color4B(grey, grey, grey, 255)));
        LightNode* node = LightNode::create(10);
        if (!node) return nullptr;
        node->setDarkness(darkness);
        // The higher z-order draws the light node after the background, which it has to darken.
        scene()->addChild(node, 10);
        return node;
    }
    std::filesystem::path root;
};

}  // namespace

TEST_F(LightsRender, DarknessZeroLeavesTheSceneAsItIs) {
    ASSERT_NE(setUpScene(200, 0), nullptr);
    renderFrame();
    EXPECT_NEAR(pixel(683, 384).r, 200, 2);
}

TEST_F(LightsRender, DarkPassDarkensWhatIsUnlit) {
    struct Case {
        uint8_t darkness;
        int expected;
    };
    // Darkness 128 leaves 1 - 128 / 255 of the background: 200 x 0.498 is about 100.
    for (const Case c : {Case{255, 0}, Case{128, 100}}) {
        // Drops the previous case's background and light node, so that its darkness does not add
        // to this one.
        scene()->removeAllChildren();
        ASSERT_NE(setUpScene(200, c.darkness), nullptr);
        renderFrame();
        EXPECT_NEAR(pixel(100, 100).r, c.expected, 3) << int(c.darkness);
    }
}

TEST_F(LightsRender, DarknessColourTintsTheLightMap) {
    // On a black background a multiplying pass could only give black, so any blue that is read
    // must have been added.
    LightNode* node = setUpScene(0, 255);
    ASSERT_NE(node, nullptr);
    node->setDarknessColor(engine::Color4F(0, 0, 1, 1));
    renderFrame();
    // Additive pass adds the map's blue on black.
    const Color4B p = pixel(100, 100);
    EXPECT_GT(p.b, 240);
    EXPECT_LT(p.r, 5);
}

TEST_F(LightsRender, RadialLightBrightensAroundItsPlace) {
    LightNode* node = setUpScene(128, 255);
    ASSERT_NE(node, nullptr);
    RadialLight* light = RadialLight::create(node);
    light->setPosition(Vec2(400, 250));
    scene()->addChild(light);
    renderFrame();
    // The background is only 128, so a value above 240 shows that the light adds brightness and
    // does not merely undo the darkness.
    EXPECT_GT(pixel(400, 250).r, 240);        // centre: full light
    const int half = pixel(500, 250).r;       // half the distance (200) out
    EXPECT_GT(half, 120);
    EXPECT_LT(half, 230);
    // 250 to the right of the light, past its reach of 200.
    EXPECT_LT(pixel(650, 250).r, 5);          // beyond the distance
    // 966 = 1366 - 400 and 518 = 768 - 250, so this would light up if the map were drawn turned
    // around on both axes.
    EXPECT_LT(pixel(966, 518).r, 5);          // the mirrored place stays dark
}

TEST_F(LightsRender, InvisibleLightIsSkippedButStaysRegistered) {
    LightNode* node = setUpScene(128, 255);
    ASSERT_NE(node, nullptr);
    RadialLight* light = RadialLight::create(node);
    light->setPosition(Vec2(400, 250));
    light->setVisible(false);
    scene()->addChild(light);
    renderFrame();
    EXPECT_LT(pixel(400, 250).r, 5);
    // Visibility affects drawing only; the light keeps its entry and can be shown again without
    // registering anew.
    EXPECT_EQ(node->getLights(RADIAL).size(), 1u);
}

TEST_F(LightsRender, SpotLightDefaultsAndColour) {
    // Black background and no darkness: whatever colour is read later comes from the spot light
    // alone.
    LightNode* node = setUpScene(0, 0);
    ASSERT_NE(node, nullptr);
    SpotLight* spot = SpotLight::create(node);
    EXPECT_EQ(spot->getKind(), SPOT);
    EXPECT_FLOAT_EQ(spot->getDistance(), 2400);
    EXPECT_FLOAT_EQ(spot->getIntensity(), 0.15f);
    spot->setColor(engine::Color4F(1, 0.5f, 0, 1));
    spot->setIntensity(0.5f);
    // Intensity scales all of the colour, alpha included: green 0.5 x 0.5 = 0.25 and alpha 1 x 0.5
    // = 0.5.
    EXPECT_FLOAT_EQ(spot->getEffectiveColor().g, 0.25f);
    EXPECT_FLOAT_EQ(spot->getEffectiveColor().a, 0.5f);
    spot->setPosition(Vec2(683, 384));
    scene()->addChild(spot);
    renderFrame();
    EXPECT_EQ(node->getLights(SPOT).size(), 1u);
    // Lit at its place in its colour; the cone is cut off a little behind the light.
    const Color4B at = pixel(683, 384);
    EXPECT_GT(at.r, 60);
    // The light's green is half its red, and the blend has to keep that ratio.
    EXPECT_NEAR(at.g, at.r / 2, 4);
    EXPECT_EQ(at.b, 0);
    // This is 583 to the left, well within the distance of 2400, so it is dark because it lies
    // behind the cone.
    EXPECT_EQ(pixel(100, 384).r, 0);
}

TEST_F(LightsRender, DestroyedLightLeavesItsNode) {
    LightNode* node = setUpScene(0, 0);
    ASSERT_NE(node, nullptr);
    RadialLight* a = nullptr;
    RadialLight* b = nullptr;
    {
        engine::AutoreleasePoolScope pool;  // the scene holds the only references after it
        a = RadialLight::create(node);
        b = RadialLight::create(node);
        scene()->addChild(a);
        scene()->addChild(b);
    }
    // A fatal check, because the next lines index into the list.
    ASSERT_EQ(node->getLights(RADIAL).size(), 2u);
    EXPECT_EQ(node->getLights(RADIAL)[0], a);  // registration order
    scene()->removeChild(a);  // the last reference: destroyed
    // The pointer a is dangling from here on, so only b may be compared.
    ASSERT_EQ(node->getLights(RADIAL).size(), 1u);
    EXPECT_EQ(node->getLights(RADIAL)[0], b);
    renderFrame();  // the map walks only live lights
}

TEST_F(LightsRender, DestroyedNodeLeavesItsLightsUnregistered) {
    LightNode* node = nullptr;
    RadialLight* light = nullptr;
    {
        engine::AutoreleasePoolScope pool;
        node = LightNode::create(0);
        ASSERT_NE(node, nullptr);
        light = RadialLight::create(node);
        // Neither object joins the scene, so these references alone keep them alive past the pool,
        // and each release below destroys its object at a known point.
        node->retain();
        light->retain();
    }
    EXPECT_EQ(light->getLightNode(), node);
    node->release();  // destroyed here
    // The node died first, so it must have cleared the light's pointer to it.
    EXPECT_EQ(light->getLightNode(), nullptr);
    light->release();  // its destructor must not reach the gone node
}

TEST_F(LightsRender, NodeTakesNoChildren) {
    LightNode* node = setUpScene(0, 0);
    ASSERT_NE(node, nullptr);
    node->addChild(engine::Node::create());
    EXPECT_EQ(node->getChildrenCount(), 0u);
}

TEST_F(LightsRender, LightMatrixPlacesTheQuad) {
    LightNode* node = setUpScene(0, 0);
    ASSERT_NE(node, nullptr);
    RadialLight* light = RadialLight::create(node);
    light->setPosition(Vec2(683, 384));
    scene()->addChild(light);
    renderFrame();
    float m[16];
    light->matrixValues(m);
    // Half the quad's width is the light's distance of 200, in clip units: 400 / 1366 is about
    // 0.293, negative because x is flipped.
    EXPECT_NEAR(m[0], -2 * 200 / 1366.0f, 1e-5);
    EXPECT_NEAR(m[3], 0, 1e-5);  // centre of the screen
    EXPECT_NEAR(m[7], 0, 1e-5);
    // The aspect factor turns the width-based size into a height-based one: 400 / 768, about
    // 0.521, so the light stays round on screen.
    EXPECT_NEAR(m[5], 2 * 200 / 1366.0f * (1366 / 768.0f), 1e-5);
}
