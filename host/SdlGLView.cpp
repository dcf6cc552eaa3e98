/*
 * Opens an SDL window with a GL ES context, keeps the frame size in step with the window's
 * drawable area, and presents frames, saving requested screenshots on the way. Creation sets the
 * attributes, opens the window, makes the context and makes it current, in that order; a failing
 * step undoes the ones before it. A requested screenshot path waits in one list until the next
 * present reads the back buffer, and its outcome waits in a second list until it is collected.
 */
#include "SdlGLView.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <SDL.h>

#include "engine/Configuration.h"
#include "engine/GLStateCache.h"
#include "engine/Image.h"
#include "engine/Log.h"

namespace host {
namespace {

const char* kTag = "host";

}  // namespace

SdlGLView* SdlGLView::create(const std::string& title, int width, int height, const engine::GLContextAttrs& attrs) {
    auto* view = new SdlGLView();
    // A view that failed to initialise is deleted directly, as it has not been autoreleased yet.
    // Its destructor then finds null window and context pointers and has nothing left to release.
    if (!view->init(title, width, height, attrs)) {
        delete view;
        return nullptr;
    }
    view->autorelease();
    return view;
}

bool SdlGLView::init(const std::string& title, int width, int height, const engine::GLContextAttrs& attrs) {
    setViewName(title);
    // SDL applies these attributes to windows and contexts created afterwards, so they must all be
    // set before SDL_CreateWindow. The reset drops values left by earlier code.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, attrs.redBits);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, attrs.greenBits);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, attrs.blueBits);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, attrs.alphaBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, attrs.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, attrs.stencilBits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    _window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!_window) {
        engine::logPrint(engine::LOG_ERROR, kTag, "window: cannot open %d x %d: %s", width, height, SDL_GetError());
        return false;
    }
    SDL_GLContext context = SDL_GL_CreateContext(_window);
    if (!context) {
        engine::logPrint(engine::LOG_ERROR, kTag, "window: no GL ES 2.0 context: %s", SDL_GetError());
        SDL_DestroyWindow(_window);
        _window = nullptr;
        return false;
    }
    // The context stays in a local variable until it is current. `_context` is therefore still
    // null on this failure path, and isOpenGLReady does not report true for a half-made view.
    if (SDL_GL_MakeCurrent(_window, context) != 0) {
        engine::logPrint(engine::LOG_ERROR, kTag, "window: cannot make the context current: %s", SDL_GetError());
        SDL_GL_DeleteContext(context);
        SDL_DestroyWindow(_window);
        _window = nullptr;
        return false;
    }
    _context = context;
    // Presents paced by the host's own frame interval, not by the display's refresh.
    SDL_GL_SetSwapInterval(0);
    // A new context starts with GL defaults the cache knows nothing about.
    engine::GLStateCache::getInstance()->invalidate();
    engine::Configuration::getInstance()->reset();
    _defaultFramebuffer = 0;  // the window's own framebuffer
    // Most window surfaces lose their pixels when presented; only a preserving one lets the
    // renderer draw just what changed.
    _swapPreserves = false;
    // Without a current EGL display or surface, or when the query fails, the flag stays false and
    // each frame is drawn whole.
    const EGLDisplay display = eglGetCurrentDisplay();
    const EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    EGLint behaviour = 0;
    if (display != EGL_NO_DISPLAY && surface != EGL_NO_SURFACE &&
        eglQuerySurface(display, surface, EGL_SWAP_BEHAVIOR, &behaviour) == EGL_TRUE)
        _swapPreserves = behaviour == EGL_BUFFER_PRESERVED;
    updateFrameSize();
    // The attributes set above were requests; read back after the context exists, they give the
    // sizes actually granted, which may differ.
    int r = 0, g = 0, b = 0, a = 0, d = 0, s = 0;
    SDL_GL_GetAttribute(SDL_GL_RED_SIZE, &r);
    SDL_GL_GetAttribute(SDL_GL_GREEN_SIZE, &g);
    SDL_GL_GetAttribute(SDL_GL_BLUE_SIZE, &b);
    SDL_GL_GetAttribute(SDL_GL_ALPHA_SIZE, &a);
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &d);
    SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &s);
    engine::logPrint(engine::LOG_INFO, kTag, "window: %g x %g pixels, GL ES context %d/%d/%d/%d depth %d stencil %d (%s)",
                     _frameSize.width, _frameSize.height, r, g, b, a, d, s,
                     reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    return true;
}

SdlGLView::~SdlGLView() {
    end();
}

// Detaches and deletes the context before destroying the window it was bound to. Both pointers are
// cleared, so the destructor can call this again after an explicit call. The state cache is
// invalidated because it described the deleted context.
void SdlGLView::end() {
    if (_context) {
        SDL_GL_MakeCurrent(_window, nullptr);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(_context));
        _context = nullptr;
        engine::GLStateCache::getInstance()->invalidate();
    }
    if (_window) {
        SDL_DestroyWindow(_window);
        _window = nullptr;
    }
}

void SdlGLView::updateFrameSize() {
    if (!_window) return;
    int w = 0, h = 0;
    // The size is in pixels, which on a high-density display is larger than the window size in
    // screen units. A zero size keeps the last frame size, and an unchanged one is not set again.
    SDL_GL_GetDrawableSize(_window, &w, &h);
    if (w <= 0 || h <= 0) return;  // minimised
    if (static_cast<float>(w) != _frameSize.width || static_cast<float>(h) != _frameSize.height)
        setFrameSize(static_cast<float>(w), static_cast<float>(h));
}

// Scales by the ratio of drawable to window size: with a 2732 x 1536 drawable in a 1366 x 768
// window, the mouse at (100, 50) gives (200, 100). Without a window, or with an empty one, the
// point comes back unchanged, which avoids dividing by zero.
engine::Vec2 SdlGLView::windowToFrame(float x, float y) const {
    if (!_window) return engine::Vec2(x, y);
    int ww = 0, wh = 0;
    SDL_GetWindowSize(_window, &ww, &wh);
    if (ww <= 0 || wh <= 0) return engine::Vec2(x, y);
    return engine::Vec2(x * _frameSize.width / static_cast<float>(ww), y * _frameSize.height / static_cast<float>(wh));
}

void SdlGLView::swapBuffers() {
    GLView::swapBuffers();
    if (!_context) return;
    // The pixels must be read before the swap, since the back buffer's contents are undefined
    // afterwards unless the surface preserves them. Taking the list over first means each path is
    // tried once, even when saving fails.
    if (!_pendingShots.empty()) {
        std::vector<std::string> shots;
        shots.swap(_pendingShots);
        for (const std::string& path : shots) _shotResults.emplace_back(path, saveScreenshot(path));
    }
    SDL_GL_SwapWindow(_window);
}

void SdlGLView::requestScreenshot(const std::string& path) {
    _pendingShots.push_back(path);
}

// Swapping with an empty list hands each result out once.
std::vector<std::pair<std::string, bool>> SdlGLView::takeScreenshotResults() {
    std::vector<std::pair<std::string, bool>> out;
    out.swap(_shotResults);
    return out;
}

bool SdlGLView::saveScreenshot(const std::string& path) {
    engine::Image* image = readPixels(engine::Rect(0, 0, _frameSize.width, _frameSize.height));
    if (!image) return false;
    bool ok = image->saveToFile(path, true);
    image->release();
    if (!ok) engine::logPrint(engine::LOG_ERROR, kTag, "screenshot: cannot write %s", path.c_str());
    return ok;
}

}  // namespace host
