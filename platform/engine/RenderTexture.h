#pragma once
// An off-screen target: a texture with a framebuffer (and optionally a packed depth-stencil
// renderbuffer). Nodes visited between `begin()` and `end()` draw into it; the work runs at the
// next `Renderer::render()` (the frame's render when used during a visit, or a `render()` called
// by hand between `begin` and `end` for nodes outside the scene).
//
// `begin` opens a group command that saves the current framebuffer and viewport, binds the target,
// sets its viewport and pushes a projection of its size (in points) on the projection stack; `end`
// closes the group and restores all three. Main thread only.

#include <functional>
#include <string>

#include "engine/Color.h"
#include "engine/Node.h"
#include "engine/RenderCommand.h"
#include "engine/Texture2D.h"

namespace engine {

class Image;
class Sprite;

class RenderTexture : public Node {
  public:
    enum class DepthStencil { NONE, D24S8 };

    // `w` x `h` points (pixels = points x content scale). Autoreleased; null (logged) when the
    // framebuffer cannot be made.
    static RenderTexture* create(int w, int h, Texture2D::PixelFormat format = Texture2D::PixelFormat::RGBA8888,
                                 DepthStencil depthStencil = DepthStencil::NONE);

    RenderTexture();
    ~RenderTexture() override;
    virtual bool initWithWidthAndHeight(int w, int h, Texture2D::PixelFormat format, DepthStencil depthStencil);

    // Starts drawing into the target (queued on the scene runner's renderer).
    virtual void begin();
    // `begin`, then a clear of the target to the colour (0..1), and depth and stencil when the
    // target has them.
    void beginWithClear(float r, float g, float b, float a);
    void beginWithClear(float r, float g, float b, float a, float depth, int stencil);
    // Queues a clear of the target inside the current begin/end.
    void clear(float r, float g, float b, float a);
    virtual void end();

    // The sprite showing the target (flipped vertically, ALPHA_PREMULTIPLIED, linear filtering);
    // null when sprites are not built in.
    Sprite* getSprite() const { return _sprite; }
    Texture2D* getTexture() const { return _texture; }
    GLuint getFramebuffer() const { return _fbo; }

    // The target's pixels (top row first, RGBA); autoreleased-free: the caller owns the result
    // (release it). Null on failure. Reads GL now, so call it after the render that drew.
    Image* newImage(bool flipImage = true);
    // Writes `name` (PNG when `png`, else JPEG) into the writable folder after the next render;
    // `callback` (optional) gets the full path, or "" on failure.
    bool saveToFile(const std::string& name, bool png = true,
                    const std::function<void(RenderTexture*, const std::string&)>& callback = nullptr);

    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

  protected:
    void onBegin();
    void onEnd();
    void onClear();
    void onSave();

    GLuint _fbo = 0;
    GLuint _depthStencil = 0;
    uint32_t _generation = 0;
    Texture2D* _texture = nullptr;
    Sprite* _sprite = nullptr;
    Texture2D::PixelFormat _format = Texture2D::PixelFormat::RGBA8888;
    int _pixelsW = 0, _pixelsH = 0;
    Size _sizeInPoints;

    // Saved at the group's start, restored at its end (GL state, while rendering).
    GLint _oldFBO = 0;
    GLint _oldViewport[4] = {0, 0, 0, 0};
    Mat4 _oldProjection;

    GroupCommand _groupCommand;
    CustomCommand _beginCommand;
    CustomCommand _endCommand;
    CustomCommand _clearCommand;
    CustomCommand _saveCommand;
    Color4F _clearColor;
    float _clearDepth = 1;
    int _clearStencil = 0;
    GLbitfield _clearFlags = 0;
    std::string _saveName;
    bool _savePNG = true;
    std::function<void(RenderTexture*, const std::string&)> _saveCallback;
    bool _began = false;
    // Set while the target is bound by an executed begin command.
    bool _beginExecuted = false;
    uint64_t _renderCountAtBegin = 0;
};

}  // namespace engine
