// The developer test beds on the demo content: the split-screen experiment draws its content,
// turned a quarter each way, into its two textures and nothing of it on the screen.

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/FileUtils.h"
#include "engine/Image.h"
#include "engine/RenderTexture.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/TextureCache.h"
#include "runner/MultiplayerScene.h"
#include "support_runner.h"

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
