#pragma once
// A sprite of a fixed size that renders its children into an offscreen content target and shows
// it through "vqGLP/MaskingNode.glp", multiplied by the alpha of a second (mask) target into which
// the caller draws between `maskBegin` and `maskEnd`. Children are laid out in the node's own
// space: (0, 0) to (width, height) is the target. Main (GL) thread only.

#include "engine/RenderCommand.h"
#include "engine/Sprite.h"

namespace engine {
class RenderTexture;
class Texture2D;
class ShaderProgram;
}  // namespace engine

namespace vq {

class MaskingNode : public engine::Sprite {
  public:
    // Autoreleased; null when the size is not positive, the program cannot be made or a target
    // cannot be made (logged).
    static MaskingNode* create(int width, int height);

    MaskingNode();
    ~MaskingNode() override;

    void draw(engine::Renderer* renderer, const engine::Mat4& transform, uint32_t flags) override;
    void visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) override;

    // Bracket the caller's drawing into the mask target (not cleared; it starts transparent).
    void maskBegin();
    void maskEnd();

    // The program shared by all masking nodes, made on first use; null when it cannot be made.
    static engine::ShaderProgram* getShader();
    // Releases the shared program (before the GL context goes, and in tests).
    static void releaseShader();

    engine::RenderTexture* getContentTarget() const { return m_content; }
    engine::RenderTexture* getMaskTarget() const { return m_mask; }

    static engine::ShaderProgram* m_customProgram;

  private:
    bool initWithSize(int width, int height);
    static void clearNow(engine::Texture2D* texture);

    int m_width = 0, m_height = 0;
    engine::RenderTexture* m_content = nullptr;
    engine::RenderTexture* m_mask = nullptr;
    engine::QuadCommand m_command;
    engine::V3F_C4B_T2F_Quad m_maskQuad;
};

}  // namespace vq
