#pragma once
// MultiplayerScene: a split-screen drawing experiment. A content node (two characters, the logo at
// the top and at the bottom, the menu's background) that is not part of the scene is drawn every
// frame into two off-screen textures, turned a quarter each way; the scene shows neither. Nothing
// in the game opens it. Main thread only.

#include "engine/Layer.h"
#include "engine/Mat4.h"

namespace engine {
class RenderTexture;
class Scene;
}  // namespace engine

class MultiplayerScene : public engine::Layer {
  public:
    static constexpr int TEXTURE_WIDTH = 512;
    static constexpr int TEXTURE_HEIGHT = 768;

    static engine::Scene* scene();
    static MultiplayerScene* create();

    // The content and the two textures; false when a texture cannot be made.
    bool init() override;
    // Draws the content into both textures, then the scene's own children.
    void visit(engine::Renderer* renderer, const engine::Mat4& parentTransform,
               uint32_t parentFlags) override;

    engine::Node* getContent() const { return content; }
    engine::RenderTexture* getTexture(int index) const { return index == 0 ? texture1 : texture2; }
    // The transform the content is drawn with into texture 0 or 1.
    static engine::Mat4 textureTransform(int index);

  private:
    MultiplayerScene() = default;
    ~MultiplayerScene() override;

    engine::Node* content = nullptr;            // retained, never attached
    engine::RenderTexture* texture1 = nullptr;  // retained
    engine::RenderTexture* texture2 = nullptr;  // retained
};
