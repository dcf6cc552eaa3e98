#pragma once

// Draw nodes whose segments, dots and polygons have soft edges (the alpha falls off over the
// outer quarter of each shape's edge distance); the textured form fills them with a repeating
// picture in screen space. Both need a GL context. Main thread only.

#include <string>

#include "engine/DrawNode.h"

namespace engine {
class Texture2D;
}

namespace vq {

class SmoothDrawNode : public engine::DrawNode {
  public:
    // Shader texts (attribute locations: position 0, colour 1, texture coordinate 2).
    static const char* const vqPositionColorLengthTexture_vert;
    static const char* const vqPositionColorLengthTexture_frag;

    // Autoreleased; null when the program cannot be built (no GL context).
    static SmoothDrawNode* create(float lineWidth = 2);

  protected:
    explicit SmoothDrawNode(float lineWidth) : engine::DrawNode(lineWidth) {}
    // Blending premultiplied alpha and the node's own program; false when the program fails.
    virtual bool setUpProgram();
    // After the context was re-created: buffers and the program again.
    void rebuildBuffers() override;
    bool buildProgram(const char* vertexSource, const char* fragmentSource);
};

class SmoothDrawNodeWithTexture : public SmoothDrawNode {
  public:
    static const char* const vqPositionColorLengthTexture_vertex;
    static const char* const vqPositionColorLengthTexture_fragment;

    // Autoreleased; null when the picture or the program cannot be made.
    static SmoothDrawNodeWithTexture* create(const std::string& picture, float lineWidth = 2);
    ~SmoothDrawNodeWithTexture() override;
    engine::Texture2D* getTexture() const { return _texture; }

  protected:
    explicit SmoothDrawNodeWithTexture(float lineWidth) : SmoothDrawNode(lineWidth) {}
    bool setUpProgram() override;

    std::string _picture;
    engine::Texture2D* _texture = nullptr;  // retained
};

}  // namespace vq
