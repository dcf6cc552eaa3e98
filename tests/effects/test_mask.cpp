// The masking node on Mesa: children show only where the mask has alpha.
#include <gtest/gtest.h>

#include <filesystem>

#include "../platform/engine/support_gl.h"
#include "ZIRPlayer/Render/GLP/EffectSources.h"
#include "effects/MaskingNode.h"
#include "engine/FileUtils.h"
#include "engine/Layer.h"

using engine::Color4B;
using engine::Vec2;

namespace {

// Paints `shape` into the masking node's mask target at its place in the scene walk.
class MaskPainter : public engine::Node {
  public:
    // The shape is never added as a child, so the painter holds its own reference and gives it
    // back in the destructor. The target is a plain pointer and must stay alive as long as the
    // painter is visited.
    static MaskPainter* create(vq::MaskingNode* target, engine::Node* shape) {
        auto* p = new MaskPainter();
        p->init();
        p->m_target = target;
        p->m_shape = shape;
        shape->retain();
        p->autorelease();
        return p;
    }
    ~MaskPainter() override { m_shape->release(); }
    void visit(engine::Renderer* renderer, const engine::Mat4&, uint32_t flags) override {
        m_target->maskBegin();
        // Passing an identity matrix ignores the painter's place in the scene: the shape is laid
        // out from the mask's own origin.
        m_shape->visit(renderer, engine::Mat4(), flags);
        m_target->maskEnd();
    }

  private:
    vq::MaskingNode* m_target = nullptr;
    engine::Node* m_shape = nullptr;
};

class MaskRender : public gltest::RenderTest {
  protected:
    void SetUp() override {
        gltest::RenderTest::SetUp();
        // A skip or fatal failure in the base SetUp only leaves that function, so it has to be
        // checked here before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        // The process id keeps test processes running side by side out of each other's
        // directories.
        root = std::filesystem::temp_directory_path() / ("mask-assets-" + std::to_string(::getpid()));
        std::string error;
        ASSERT_TRUE(ZIR::GLP::writeEffectGLP(root.string(), &error)) << error;
        engine::FileUtils::getInstance()->setAssetRoot(root.string());
    }
    void TearDown() override {
        // Released before the base TearDown, while the fixture that the shader was made under is
        // still up.
        vq::MaskingNode::releaseShader();
        gltest::RenderTest::TearDown();
        std::error_code ec;
        // The error_code overload reports a failed removal without throwing out of TearDown.
        std::filesystem::remove_all(root, ec);
    }
    // A masking node of 200 x 100 at (100, 100) holding a red layer that fills it.
    vq::MaskingNode* redBox() {
        vq::MaskingNode* m = vq::MaskingNode::create(200, 100);
        if (!m) return nullptr;
        // With the anchor at the corner, the position is the box's lower left, so it covers x
        // 100..300 and y 100..200.
        m->setAnchorPoint(Vec2(0, 0));
        m->setPosition(Vec2(100, 100));
        m->addChild(engine::LayerColor::create(Color4B(255, 0, 0, 255), 200, 100));
        return m;
    }
    std::filesystem::path root;
};

}  // namespace

TEST_F(MaskRender, ChildrenShowOnlyWhereTheMaskIs) {
    vq::MaskingNode* m = redBox();
    ASSERT_NE(m, nullptr);
    // Mask: the left half, opaque.
    scene()->addChild(MaskPainter::create(m, engine::LayerColor::create(Color4B(255, 255, 255, 255), 100, 100)));
    // Added after the painter so that the walk fills the mask before the node uses it. The mask
    // covers x 100..200 on screen: 150 is inside it, 250 is in the box but unmasked.
    scene()->addChild(m);
    renderFrame();
    EXPECT_PIXEL_NEAR(gltest::rgb(pixel(150, 150)), Color4B(255, 0, 0, 255), 2);
    EXPECT_PIXEL_NEAR(gltest::rgb(pixel(250, 150)), Color4B(0, 0, 0, 255), 2);
    EXPECT_PIXEL_NEAR(gltest::rgb(pixel(350, 150)), Color4B(0, 0, 0, 255), 2);  // beyond the node
}

TEST_F(MaskRender, HalfAlphaMaskHalvesTheContent) {
    vq::MaskingNode* m = redBox();
    ASSERT_NE(m, nullptr);
    engine::LayerColor* half = engine::LayerColor::create(Color4B(128, 128, 128, 128), 200, 100);
    half->setBlendFunc(engine::BlendFunc{GL_ONE, GL_ZERO});  // the mask's alpha is exactly 128
    scene()->addChild(MaskPainter::create(m, half));
    scene()->addChild(m);
    renderFrame();
    // Full red through a mask alpha of 128 leaves 255 * 128 / 255 = 128.
    EXPECT_NEAR(pixel(200, 150).r, 128, 3);
}

TEST_F(MaskRender, UntouchedMaskShowsNothing) {
    vq::MaskingNode* m = redBox();
    ASSERT_NE(m, nullptr);
    // No painter is added, so the red child must stay hidden, not appear unmasked; the zero
    // tolerance allows no trace of it.
    scene()->addChild(m);
    renderFrame();
    EXPECT_PIXEL_NEAR(gltest::rgb(pixel(150, 150)), Color4B(0, 0, 0, 255), 0);
}

TEST_F(MaskRender, BadSizeGivesNull) {
    EXPECT_EQ(vq::MaskingNode::create(0, 10), nullptr);
    EXPECT_EQ(vq::MaskingNode::create(10, -1), nullptr);
}
