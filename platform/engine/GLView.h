#pragma once
// The view: frame size in pixels, the design resolution and its scaling policy, the visible
// rectangle, the viewport, scissor state, and the entry points of host touches and keys.
//
// The base class is the headless view: geometry only, no GL context (hosts derive from it).
// Frame pixels have the origin at the bottom left for the viewport and scissor, at the top left for
// touches (as the host reports them).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/EventKeyboard.h"
#include "engine/Geometry.h"
#include "engine/Ref.h"

namespace engine {

class Image;

enum class ResolutionPolicy {
    // Per-axis scale: the design fills the frame, distorted.
    EXACT_FIT,
    // Scale = max of the axis ratios: the design covers the frame, parts may be cut off.
    NO_BORDER,
    // Scale = min of the axis ratios: the whole design shows, with borders.
    SHOW_ALL,
    // Scale = frame height / design height; the design width follows the frame.
    FIXED_HEIGHT,
    // Scale = frame width / design width; the design height follows the frame.
    FIXED_WIDTH,
    UNKNOWN,
};

// Bits per channel of the GL context the application asks for.
struct GLContextAttrs {
    int redBits = 8;
    int greenBits = 8;
    int blueBits = 8;
    int alphaBits = 8;
    int depthBits = 24;
    int stencilBits = 8;
};

// Host state of the touches that are down (defined with the input delivery).
struct GLViewInputState;
struct GLViewInputStateDeleter {
    void operator()(GLViewInputState* state) const;
};

class GLView : public Ref {
  public:
    // The design resolution the game uses.
    static constexpr float DESIGN_WIDTH = 1366;
    static constexpr float DESIGN_HEIGHT = 768;

    // An autoreleased view of the configured kind (the factory a host installed; otherwise the
    // headless view) with a frame of `frameSize` pixels (default: the design size).
    static GLView* create(const std::string& viewName);
    static GLView* createWithFrameSize(const std::string& viewName, const Size& frameSize);
    // Installs the function `create` uses (null restores the headless default).
    using Factory = std::function<GLView*(const std::string& name, const Size& frameSize)>;
    static void setFactory(Factory factory);

    GLView();
    ~GLView() override;

    // Context attributes asked of the application before the context is made.
    static void setGLContextAttrs(const GLContextAttrs& attrs);
    static GLContextAttrs getGLContextAttrs();

    const std::string& getViewName() const { return _viewName; }
    void setViewName(const std::string& name) { _viewName = name; }

    // Frame size in pixels; non-positive sizes are refused (logged). Re-applies the policy.
    virtual void setFrameSize(float width, float height);
    const Size& getFrameSize() const { return _frameSize; }

    // Sets the design size and policy and recomputes scale, viewport and visible rectangle.
    // Non-positive sizes and UNKNOWN are refused (logged).
    virtual void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    // For FIXED_HEIGHT / FIXED_WIDTH the effective design size (one axis follows the frame).
    const Size& getDesignResolutionSize() const { return _designResolutionSize; }
    ResolutionPolicy getResolutionPolicy() const { return _policy; }
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    // Centred design area x scale, in frame pixels (origin bottom left); may extend beyond the
    // frame.
    const Rect& getViewPortRect() const { return _viewPortRect; }

    // Visible size = frame / scale; origin = (design - visible) / 2 (points).
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    Rect getVisibleRect() const;

    // Frame pixels (origin top left) -> location in view (design points, origin top left).
    Vec2 frameToView(const Vec2& framePixel) const;
    // Location in view -> design location (origin bottom left): y = design height - view y.
    Vec2 viewToDesign(const Vec2& viewPoint) const;
    // Design point -> frame pixels with the origin at the bottom left.
    Vec2 designToFrame(const Vec2& designPoint) const;

    // Viewport in design points (origin, size), for drawing into a part of the view; issued to GL
    // when a context is ready.
    virtual void setViewPortInPoints(float x, float y, float w, float h);
    // The last viewport set, in frame pixels.
    const Rect& getCurrentViewPort() const { return _currentViewPort; }

    // Scissor rectangle in design points; pixels = (x * scale + viewport x, ...), origin rounded
    // down and far edge rounded up. Remembered for `getScissorRect`; issued to GL (glScissor) when
    // a context is ready.
    virtual void setScissorInPoints(float x, float y, float w, float h);
    // The last scissor rectangle in points.
    Rect getScissorRect() const { return _scissorPoints; }
    // The last scissor rectangle in frame pixels.
    const Rect& getScissorPixels() const { return _scissorPixels; }
    // Whether the scissor test is on: read from GL when a context is ready, else the recorded flag.
    virtual bool isScissorEnabled() const;
    // Switches GL_SCISSOR_TEST (when a context is ready) and records the flag.
    virtual void setScissorEnabled(bool enabled);

    // The framebuffer the engine treats as the screen (an FBO when headless with GL; 0 without).
    virtual uint32_t getDefaultFramebuffer() const { return _defaultFramebuffer; }
    // Presents the frame; the headless view counts it.
    virtual void swapBuffers();
    // True when the default framebuffer holds the last frame's pixels when the next frame starts
    // (presenting keeps them), so the renderer may draw only what changed. False by default.
    virtual bool keepsFrameContents() const { return false; }
    // True when a GL context is current; the geometry-only view reports false.
    virtual bool isOpenGLReady() const { return false; }
    // Releases the context; later calls are harmless.
    virtual void end();
    // Frames presented.
    uint64_t getSwapCount() const { return _swapCount; }

    // Pixels of `rect` (frame pixels, origin bottom left, clipped to the frame) of the default
    // framebuffer: a new RGBA image, top row first, that the caller releases. Null without a GL
    // context or for an empty rectangle.
    virtual Image* readPixels(const Rect& rect);
    // The whole frame as a PNG at the disk path `path`. False (logged) on failure.
    virtual bool saveScreenshot(const std::string& path);
    // Test hook for context loss: the context is made again, cached textures reload, built-in
    // programs rebuild, then "event_renderer_recreated" is sent. The base cannot: false (logged).
    virtual bool recreateContext();

    // Host touches: `ids` are the host's pointer ids, positions in frame pixels with the origin at
    // the top left. Converted to design points through the view and the running scene's camera
    // and dispatched on the scene runner's event dispatcher.
    void handleTouchesBegin(int num, const intptr_t ids[], const float xs[], const float ys[]);
    void handleTouchesMove(int num, const intptr_t ids[], const float xs[], const float ys[]);
    void handleTouchesEnd(int num, const intptr_t ids[], const float xs[], const float ys[]);
    void handleTouchesCancel(int num, const intptr_t ids[], const float xs[], const float ys[]);
    // Host keys already turned into engine codes (auto-repeat dropped by the host).
    void handleKeyPress(EventKeyboard::KeyCode code);
    void handleKeyRelease(EventKeyboard::KeyCode code);

  protected:
    void updateDesignResolution();

    std::string _viewName;
    Size _frameSize{DESIGN_WIDTH, DESIGN_HEIGHT};
    Size _designResolutionSize{DESIGN_WIDTH, DESIGN_HEIGHT};
    // As asked, before FIXED_* adjusts one axis.
    Size _requestedDesignSize{DESIGN_WIDTH, DESIGN_HEIGHT};
    ResolutionPolicy _policy = ResolutionPolicy::NO_BORDER;
    float _scaleX = 1, _scaleY = 1;
    Rect _viewPortRect{0, 0, DESIGN_WIDTH, DESIGN_HEIGHT};
    Rect _currentViewPort{0, 0, DESIGN_WIDTH, DESIGN_HEIGHT};
    Rect _scissorPoints;
    Rect _scissorPixels;
    bool _scissorEnabled = false;
    uint32_t _defaultFramebuffer = 0;
    uint64_t _swapCount = 0;

    // Touch delivery state, owned by the input code.
    std::unique_ptr<GLViewInputState, GLViewInputStateDeleter> _inputState;
    friend struct GLViewInputState;
};

}  // namespace engine
