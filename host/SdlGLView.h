#pragma once
// The window view: an SDL2 window with an OpenGL ES 2.0 context (through EGL), whose default
// framebuffer is the window's. Main thread only.

#include <string>
#include <utility>
#include <vector>

#include "engine/GLView.h"

struct SDL_Window;

namespace host {

class SdlGLView : public engine::GLView {
  public:
    // Opens a resizable window of `width` x `height` pixels with a GL ES 2.0 context of `attrs`
    // (SDL's video subsystem must be initialised). Autoreleased; null (logged) when the window or
    // the context cannot be made.
    static SdlGLView* create(const std::string& title, int width, int height, const engine::GLContextAttrs& attrs);

    ~SdlGLView() override;

    bool isOpenGLReady() const override { return _context != nullptr; }
    // Captures the screenshots asked for with `requestScreenshot`, then presents.
    void swapBuffers() override;
    void end() override;
    // True only when the window's surface keeps its pixels across presenting (an EGL surface whose
    // swap preserves the buffer); otherwise every frame is drawn whole.
    bool keepsFrameContents() const override { return _context != nullptr && _swapPreserves; }
    // The whole back buffer as it is now, as an RGB PNG at the disk path `path` (the window's
    // alpha is not part of the picture). False (logged) on failure.
    bool saveScreenshot(const std::string& path) override;
    // Writes the frame being drawn to `path` just before it is presented.
    void requestScreenshot(const std::string& path);
    // Paths written by `swapBuffers` since the last call, each with whether it worked.
    std::vector<std::pair<std::string, bool>> takeScreenshotResults();

    // Re-reads the drawable size after the window changed size; the frame size follows.
    void updateFrameSize();
    // Window coordinates (as SDL reports the mouse) to frame pixels (origin top left).
    engine::Vec2 windowToFrame(float x, float y) const;

    SDL_Window* getWindow() const { return _window; }

  private:
    SdlGLView() = default;
    bool init(const std::string& title, int width, int height, const engine::GLContextAttrs& attrs);

    SDL_Window* _window = nullptr;
    void* _context = nullptr;
    bool _swapPreserves = false;
    std::vector<std::string> _pendingShots;
    std::vector<std::pair<std::string, bool>> _shotResults;
};

}  // namespace host
