#pragma once
// The headless GL view: an EGL surfaceless context (GL ES 2.0) drawing into an FBO with an RGBA8
// colour renderbuffer and a packed D24S8 depth-stencil renderbuffer, which is the view's default
// framebuffer. `swapBuffers` only counts the frame. Main thread only.

#include <string>

#include "engine/GLView.h"

namespace engine {

class Image;

// Reads `rect` (frame pixels, origin bottom left, clipped to the frame) of `framebuffer` into a new
// image (RGBA, top row first; the caller releases it). Null when the rectangle is empty.
Image* readFramebufferPixels(unsigned int framebuffer, const Rect& rect);

class HeadlessGLView : public GLView {
  public:
    // Autoreleased; null (logged) when no EGL display or context can be made.
    static HeadlessGLView* create(const std::string& name, const Size& frameSize = Size(DESIGN_WIDTH, DESIGN_HEIGHT));
    // True when a surfaceless EGL display with GL ES 2.0 can be made on this machine (cached).
    static bool isAvailable();

    HeadlessGLView();
    ~HeadlessGLView() override;
    bool initWithFrameSize(const std::string& name, const Size& frameSize);

    // Re-makes the framebuffer at the new size.
    void setFrameSize(float width, float height) override;
    uint32_t getDefaultFramebuffer() const override { return _fbo; }
    void swapBuffers() override;
    // The framebuffer is the view's own and presenting leaves it as it is.
    bool keepsFrameContents() const override { return _fbo != 0; }
    bool isOpenGLReady() const override { return _context != nullptr; }
    void end() override;

    // The whole frame (see GLView::readPixels).
    using GLView::readPixels;
    Image* readPixels() { return readPixels(Rect(0, 0, _frameSize.width, _frameSize.height)); }

    // Makes the context and framebuffer again, reloads cached textures, rebuilds the cached
    // programs, then sends "event_renderer_recreated". False (logged) on failure.
    bool recreateContext() override;

    void* getEGLDisplay() const { return _display; }
    void* getEGLContext() const { return _context; }

  private:
    bool makeContext();
    void destroyContext();
    bool makeFramebuffer(int w, int h);
    void destroyFramebuffer();

    void* _display = nullptr;
    void* _context = nullptr;
    unsigned int _fbo = 0;
    unsigned int _colorRb = 0;
    unsigned int _depthRb = 0;
};

}  // namespace engine
