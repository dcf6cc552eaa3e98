/*
 * Maps a design-sized coordinate space onto a frame measured in pixels. The frame size, requested
 * design size and policy are the inputs; updateDesignResolution() turns them into two scales, an
 * effective design size and a centred viewport, and runs again whenever an input is accepted. The
 * conversion, viewport and scissor methods read those results. GL is called only when
 * isOpenGLReady() says so, while the view's own fields are updated either way.
 */
#include "engine/GLView.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"

#include <GLES2/gl2.h>

namespace engine {
namespace {

const char* kTag = "engine";
GLContextAttrs g_contextAttrs;
GLView::Factory g_factory;

}  // namespace

GLView* GLView::create(const std::string& viewName) {
    return createWithFrameSize(viewName, Size(DESIGN_WIDTH, DESIGN_HEIGHT));
}

GLView* GLView::createWithFrameSize(const std::string& viewName, const Size& frameSize) {
    // An installed factory takes over completely: its result is returned as it is, and the naming
    // and sizing below are left to it.
    if (g_factory) return g_factory(viewName, frameSize);
    auto* view = new GLView();
    view->setViewName(viewName);
    view->setFrameSize(frameSize.width, frameSize.height);
    view->autorelease();
    return view;
}

void GLView::setFactory(Factory factory) {
    g_factory = std::move(factory);
}

GLView::GLView() {
    updateDesignResolution();
}

GLView::~GLView() = default;

void GLView::setGLContextAttrs(const GLContextAttrs& attrs) {
    g_contextAttrs = attrs;
}
GLContextAttrs GLView::getGLContextAttrs() {
    return g_contextAttrs;
}

void GLView::setFrameSize(float width, float height) {
    // Written as !(width > 0) so that NaN is refused along with zero and negatives. These sizes
    // end up in divisions, and a refused call leaves the previous size in force.
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) {
        logPrint(LOG_ERROR, kTag, "setFrameSize: %g x %g refused", width, height);
        return;
    }
    _frameSize = Size(width, height);
    updateDesignResolution();
}

void GLView::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height) ||
        policy == ResolutionPolicy::UNKNOWN) {
        logPrint(LOG_ERROR, kTag, "setDesignResolutionSize: %g x %g (policy %d) refused", width, height,
                 static_cast<int>(policy));
        return;
    }
    // Kept apart from _designResolutionSize, which the FIXED policies stretch. A later frame
    // change thus starts again from the size that was asked for.
    _requestedDesignSize = Size(width, height);
    _policy = policy;
    updateDesignResolution();
}

// Example: frame 1920 x 1080 and design 960 x 640 give sx 2 and sy 1.6875. NO_BORDER uses 2 for
// both, so the viewport is 1920 x 1280 at y -100; SHOW_ALL uses 1.6875, giving 1620 x 1080 at x
// 150. FIXED_WIDTH keeps 960 and shortens the design height to 540.
void GLView::updateDesignResolution() {
    const float fw = _frameSize.width, fh = _frameSize.height;
    float dw = _requestedDesignSize.width, dh = _requestedDesignSize.height;
    float sx = fw / dw, sy = fh / dh;
    switch (_policy) {
        case ResolutionPolicy::NO_BORDER:
            sx = sy = std::max(sx, sy);
            break;
        case ResolutionPolicy::SHOW_ALL:
            sx = sy = std::min(sx, sy);
            break;
        case ResolutionPolicy::FIXED_HEIGHT:
            sx = sy;
            dw = fw / sx;
            break;
        case ResolutionPolicy::FIXED_WIDTH:
            sy = sx;
            dh = fh / sy;
            break;
        case ResolutionPolicy::EXACT_FIT:
        case ResolutionPolicy::UNKNOWN:
            break;
    }
    _scaleX = sx;
    _scaleY = sy;
    _designResolutionSize = Size(dw, dh);
    float vw = dw * sx, vh = dh * sy;
    _viewPortRect = Rect((fw - vw) / 2, (fh - vh) / 2, vw, vh);
    // Discards any viewport set through setViewPortInPoints(), which was computed with the old
    // scales.
    _currentViewPort = _viewPortRect;
}

Size GLView::getVisibleSize() const {
    // Only a covering policy cuts the design; the others show all of it.
    if (_policy == ResolutionPolicy::NO_BORDER)
        return Size(_frameSize.width / _scaleX, _frameSize.height / _scaleY);
    return _designResolutionSize;
}

Vec2 GLView::getVisibleOrigin() const {
    Size v = getVisibleSize();
    // Continuing the NO_BORDER example, 540 of the 640 design units are visible, so the origin is
    // y 50.
    return Vec2((_designResolutionSize.width - v.width) / 2, (_designResolutionSize.height - v.height) / 2);
}

Rect GLView::getVisibleRect() const {
    return Rect(getVisibleOrigin(), getVisibleSize());
}

Vec2 GLView::frameToView(const Vec2& px) const {
    // Height of the strip between frame top and viewport top, needed because px.y counts down from
    // the top while the viewport origin counts up from the bottom. It is negative when the
    // viewport overhangs: -100 in the NO_BORDER example, where pixel y 0 becomes view y 50 and
    // then design y 590.
    float topOffset = _frameSize.height - (_viewPortRect.origin.y + _viewPortRect.size.height);
    return Vec2((px.x - _viewPortRect.origin.x) / _scaleX, (px.y - topOffset) / _scaleY);
}

Vec2 GLView::viewToDesign(const Vec2& v) const {
    return Vec2(v.x, _designResolutionSize.height - v.y);
}

Vec2 GLView::designToFrame(const Vec2& d) const {
    // The result counts up from the frame's bottom, as glViewport expects, so it does not directly
    // undo frameToView(), which takes y from the top.
    return Vec2(d.x * _scaleX + _viewPortRect.origin.x, d.y * _scaleY + _viewPortRect.origin.y);
}

void GLView::setViewPortInPoints(float x, float y, float w, float h) {
    _currentViewPort = Rect(x * _scaleX + _viewPortRect.origin.x, y * _scaleY + _viewPortRect.origin.y,
                            w * _scaleX, h * _scaleY);
    if (isOpenGLReady()) {
        glViewport(static_cast<GLint>(std::floor(_currentViewPort.origin.x)),
                   static_cast<GLint>(std::floor(_currentViewPort.origin.y)),
                   static_cast<GLsizei>(std::lround(_currentViewPort.size.width)),
                   static_cast<GLsizei>(std::lround(_currentViewPort.size.height)));
    }
}

void GLView::setScissorInPoints(float x, float y, float w, float h) {
    // Lower edges round down and upper edges up, so partly covered pixels stay inside. With scale
    // 1.6875 and offset 150, x 10 and w 5 span 166.875 to 175.3125, which becomes 166 to 176.
    float x0 = std::floor(x * _scaleX + _viewPortRect.origin.x);
    float y0 = std::floor(y * _scaleY + _viewPortRect.origin.y);
    float x1 = std::ceil((x + w) * _scaleX + _viewPortRect.origin.x);
    float y1 = std::ceil((y + h) * _scaleY + _viewPortRect.origin.y);
    _scissorPoints = Rect(x, y, w, h);
    _scissorPixels = Rect(x0, y0, x1 - x0, y1 - y0);
    if (isOpenGLReady()) {
        // Clamped because glScissor rejects negative sizes.
        glScissor(static_cast<GLint>(x0), static_cast<GLint>(y0), static_cast<GLsizei>(std::max(0.0f, x1 - x0)),
                  static_cast<GLsizei>(std::max(0.0f, y1 - y0)));
    }
}

bool GLView::isScissorEnabled() const {
    // Asks GL when possible, so changes made outside this view, such as
    // GLStateCache::applyRestingState() turning scissoring off, are seen.
    if (isOpenGLReady()) return glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    return _scissorEnabled;
}

void GLView::setScissorEnabled(bool enabled) {
    _scissorEnabled = enabled;
    if (!isOpenGLReady()) return;
    if (enabled)
        glEnable(GL_SCISSOR_TEST);
    else
        glDisable(GL_SCISSOR_TEST);
}

void GLView::swapBuffers() {
    // Only counts the call; nothing is presented here.
    ++_swapCount;
}

void GLView::end() {}

}  // namespace engine
