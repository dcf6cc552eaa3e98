/*
 * Gives a view a working GL ES 2 context without a window: EGL's surfaceless platform supplies the
 * display, and an off-screen framebuffer takes the place of the screen. Creation makes the context
 * first and then the framebuffer; a resize replaces only the framebuffer; teardown runs in
 * reverse, because GL objects can be deleted only while their context is current. The display is
 * shared by the views, while context and framebuffer belong to one view. Recreating the context
 * drops its objects unseen, builds both again and then has textures and programs reloaded.
 */
#include "engine/HeadlessGLView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "engine/Configuration.h"
#include "engine/EventDispatcher.h"
#include "engine/GLStateCache.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/ProgramCache.h"
#include "engine/Renderer.h"
#include "engine/SceneRunner.h"
#include "engine/TextureCache.h"

namespace engine {
namespace {

const char* kTag = "engine";

// One surfaceless display for the process (initialised once, never terminated: contexts come and
// go with views).
EGLDisplay g_display = EGL_NO_DISPLAY;
int g_displayState = 0;  // 0 untried, 1 ready, -1 failed

EGLDisplay sharedDisplay() {
    if (g_displayState != 0) return g_displayState > 0 ? g_display : EGL_NO_DISPLAY;
    // Marked as failed before the probe, so each early return below leaves that answer behind and
    // later calls neither probe nor log again.
    g_displayState = -1;
    // Client extensions are asked for without a display; an EGL that does not support this query
    // returns null, which counts as having no surfaceless platform.
    const char* clientExt = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!clientExt || !std::strstr(clientExt, "EGL_MESA_platform_surfaceless")) {
        logPrint(LOG_WARN, kTag, "headless view: EGL has no surfaceless platform");
        return EGL_NO_DISPLAY;
    }
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        logPrint(LOG_WARN, kTag, "headless view: eglGetPlatformDisplayEXT missing");
        return EGL_NO_DISPLAY;
    }
    EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor)) {
        logPrint(LOG_WARN, kTag, "headless view: no EGL display (error 0x%x)", eglGetError());
        return EGL_NO_DISPLAY;
    }
    // Published only after eglInitialize succeeded, so a positive state means a usable display.
    g_display = d;
    g_displayState = 1;
    return d;
}

}  // namespace

// The first call opens the shared display and leaves it open. A true result says nothing about
// configs or contexts, so `create` can still return null.
bool HeadlessGLView::isAvailable() {
    return sharedDisplay() != EGL_NO_DISPLAY;
}

HeadlessGLView* HeadlessGLView::create(const std::string& name, const Size& frameSize) {
    auto* v = new HeadlessGLView();
    if (!v->initWithFrameSize(name, frameSize)) {
        // Not yet autoreleased at this point, so a plain delete is the only release; the
        // destructor also ends whatever context was made.
        delete v;
        return nullptr;
    }
    v->autorelease();
    return v;
}

HeadlessGLView::HeadlessGLView() = default;

HeadlessGLView::~HeadlessGLView() {
    // Inside the destructor this runs the version of this class, and it does nothing if the view
    // was ended before.
    end();
}

bool HeadlessGLView::initWithFrameSize(const std::string& name, const Size& frameSize) {
    setViewName(name);
    // The negated form also refuses NaN, for which `width < 1` would be false.
    if (!(frameSize.width >= 1) || !(frameSize.height >= 1) || frameSize.width > 16384 || frameSize.height > 16384) {
        logPrint(LOG_ERROR, kTag, "headless view: frame %g x %g refused", frameSize.width, frameSize.height);
        return false;
    }
    if (!makeContext()) return false;
    // Called on the base by name: the override would see the new context and, for a changed size,
    // build a framebuffer that the step below builds again.
    GLView::setFrameSize(frameSize.width, frameSize.height);
    if (!makeFramebuffer(static_cast<int>(_frameSize.width), static_cast<int>(_frameSize.height))) {
        destroyContext();
        return false;
    }
    return true;
}

bool HeadlessGLView::makeContext() {
    EGLDisplay d = sharedDisplay();
    if (d == EGL_NO_DISPLAY) return false;
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        logPrint(LOG_ERROR, kTag, "headless view: GL ES API unavailable");
        return false;
    }
    // No surface is ever made, so any surface type does (the default would ask for windows).
    const EGLint configAttrs[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_RED_SIZE, 8,
                                  EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(d, configAttrs, &config, 1, &count) || count < 1) {
        // The picture goes into a renderbuffer with a format of its own, so a config with other
        // channel sizes will do as a fallback.
        const EGLint anyES2[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
        if (!eglChooseConfig(d, anyES2, &config, 1, &count) || count < 1) {
            logPrint(LOG_ERROR, kTag, "headless view: no GL ES 2 config");
            return false;
        }
    }
    const EGLint contextAttrs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    // Shares no objects with other contexts, so textures and programs have to be loaded into each
    // new one.
    EGLContext ctx = eglCreateContext(d, config, EGL_NO_CONTEXT, contextAttrs);
    if (ctx == EGL_NO_CONTEXT) {
        logPrint(LOG_ERROR, kTag, "headless view: eglCreateContext failed (0x%x)", eglGetError());
        return false;
    }
    if (!eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx)) {
        logPrint(LOG_ERROR, kTag, "headless view: eglMakeCurrent failed (0x%x)", eglGetError());
        eglDestroyContext(d, ctx);
        return false;
    }
    // Stored only once the context is current; a failed attempt returns earlier and leaves both
    // fields as they were.
    _display = d;
    _context = ctx;
    // A new context starts with GL defaults the cache knows nothing about.
    GLStateCache::getInstance()->contextCreated();
    Configuration::getInstance()->reset();
    return true;
}

void HeadlessGLView::destroyContext() {
    if (!_context) return;
    EGLDisplay d = static_cast<EGLDisplay>(_display);
    // Another view's context may be current; only ours is released.
    if (eglGetCurrentContext() == static_cast<EGLContext>(_context))
        eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(d, static_cast<EGLContext>(_context));
    _context = nullptr;
    // The cached state may describe the context that has just gone.
    GLStateCache::getInstance()->invalidate();
}

// Builds the off-screen target and leaves it bound on success. Needs the view's context to be
// current, and any earlier framebuffer to be given up first, since the three names are
// overwritten.
bool HeadlessGLView::makeFramebuffer(int w, int h) {
    glGenFramebuffers(1, &_fbo);
    glGenRenderbuffers(1, &_colorRb);
    glGenRenderbuffers(1, &_depthRb);
    glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
    glBindRenderbuffer(GL_RENDERBUFFER, _colorRb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _colorRb);
    glBindRenderbuffer(GL_RENDERBUFFER, _depthRb);
    // One packed buffer serves depth and stencil; ES 2 has no combined attachment point, so it is
    // attached twice below.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _depthRb);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, _depthRb);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        logPrint(LOG_ERROR, kTag, "headless view: framebuffer %d x %d incomplete (0x%x)", w, h, status);
        // Deletes the half-built objects while the context is still current.
        destroyFramebuffer();
        return false;
    }
    // From here on the view reports this framebuffer as its screen, and `readPixels` reads from
    // it.
    _defaultFramebuffer = _fbo;
    glViewport(0, 0, w, h);
    // New renderbuffer storage has undefined contents; opaque black makes a read before the first
    // drawing predictable.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    return true;
}

void HeadlessGLView::destroyFramebuffer() {
    // Names are numbers per context: deleting number 1 while another view's context is current
    // would hit that view's object 1. So the names are only forgotten here, and the objects go
    // when their own context is destroyed.
    if (!_context || eglGetCurrentContext() != static_cast<EGLContext>(_context)) {
        _fbo = _colorRb = _depthRb = 0;
        _defaultFramebuffer = 0;
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (_fbo) glDeleteFramebuffers(1, &_fbo);
    if (_colorRb) glDeleteRenderbuffers(1, &_colorRb);
    if (_depthRb) glDeleteRenderbuffers(1, &_depthRb);
    _fbo = _colorRb = _depthRb = 0;
    _defaultFramebuffer = 0;
}

void HeadlessGLView::setFrameSize(float width, float height) {
    Size old = _frameSize;
    GLView::setFrameSize(width, height);
    // A size the base refused leaves the frame as it was and ends here too, so the framebuffer and
    // its picture survive; a real change starts again from black.
    if (!_context || _frameSize == old) return;
    destroyFramebuffer();
    if (!makeFramebuffer(static_cast<int>(_frameSize.width), static_cast<int>(_frameSize.height)))
        logPrint(LOG_ERROR, kTag, "headless view: resize to %g x %g failed", width, height);
}

void HeadlessGLView::swapBuffers() {
    // There is no surface to present to; the picture stays in the framebuffer.
    GLView::swapBuffers();
}

void HeadlessGLView::end() {
    if (!_context) return;
    // The framebuffer goes first, because its deletion needs the context that the next call
    // destroys.
    destroyFramebuffer();
    destroyContext();
}

bool HeadlessGLView::recreateContext() {
    if (!_context) {
        logPrint(LOG_ERROR, kTag, "recreateContext: the view has no context");
        return false;
    }
    // Objects of the old context die with it; nothing is deleted one by one.
    EGLDisplay d = static_cast<EGLDisplay>(_display);
    // Released before the destruction, as EGL only marks a context that is still current and keeps
    // it alive until then.
    eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(d, static_cast<EGLContext>(_context));
    // Cleared before the rebuild, so if no context can be made the view counts as ended and `end`
    // has nothing to do.
    _context = nullptr;
    _fbo = _colorRb = _depthRb = 0;
    _defaultFramebuffer = 0;
    if (!makeContext() || !makeFramebuffer(static_cast<int>(_frameSize.width), static_cast<int>(_frameSize.height))) {
        logPrint(LOG_ERROR, kTag, "recreateContext: the context could not be made again");
        return false;
    }
    SceneRunner* runner = SceneRunner::getInstance();
    if (TextureCache* tc = runner->getTextureCache()) tc->reloadAllTextures();
    ProgramCache::getInstance()->reloadDefaultPrograms();
    // The resting state is restored only when this is the view the runner draws with.
    if (runner->getGLView() == this) Renderer::restoreRestingState();
    // Sent last, after the texture and program reloads have been called, so listeners can build on
    // them.
    runner->getEventDispatcher()->dispatchCustomEvent("event_renderer_recreated");
    return true;
}

}  // namespace engine
