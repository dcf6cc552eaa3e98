/*
 * Copies pixels out of a GL framebuffer and turns them into a top-row-first RGBA image or an image
 * file on disk. A screenshot asks for the whole frame, the rectangle is clipped to the frame, and
 * a shared reader then binds the framebuffer, copies the rows and flips them. An image returned
 * from here belongs to the caller.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/GLStateCache.h"
#include "engine/GLView.h"
#include "engine/HeadlessGLView.h"
#include "engine/Image.h"
#include "engine/Log.h"

// Pixel read-back of any GL view (the headless one and the host's window).

namespace engine {
namespace {

const char* kTag = "engine";

}  // namespace

Image* GLView::readPixels(const Rect& rect) {
    if (!isOpenGLReady()) {
        logPrint(LOG_ERROR, kTag, "readPixels: the view has no GL context");
        return nullptr;
    }
    float x0 = std::max(0.0f, rect.origin.x), y0 = std::max(0.0f, rect.origin.y);
    float x1 = std::min(_frameSize.width, rect.origin.x + rect.size.width);
    float y1 = std::min(_frameSize.height, rect.origin.y + rect.size.height);
    // An x of -20 with width 100 is clipped to 0..80; a rectangle wholly outside the frame ends up
    // with x1 <= x0 and gives null without a log line.
    if (x1 <= x0 || y1 <= y0) return nullptr;
    return readFramebufferPixels(getDefaultFramebuffer(), Rect(x0, y0, x1 - x0, y1 - y0));
}

bool GLView::saveScreenshot(const std::string& path) {
    Image* image = readPixels(Rect(0, 0, _frameSize.width, _frameSize.height));
    if (!image) return false;
    bool ok = image->saveToFile(path, false);
    image->release();
    return ok;
}

bool GLView::recreateContext() {
    logPrint(LOG_ERROR, kTag, "recreateContext: this view cannot make its context again");
    return false;
}

Image* readFramebufferPixels(GLuint framebuffer, const Rect& rect) {
    int x = static_cast<int>(std::floor(rect.origin.x));
    int y = static_cast<int>(std::floor(rect.origin.y));
    int w = static_cast<int>(std::lround(rect.size.width));
    int h = static_cast<int>(std::lround(rect.size.height));
    if (w <= 0 || h <= 0) return nullptr;
    GLint previous = 0;
    // The binding is put back after the read, so drawing aimed at another framebuffer carries on
    // there.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    if (static_cast<GLuint>(previous) != framebuffer) glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    std::vector<unsigned char> rows(static_cast<size_t>(w) * h * 4);
    // With an alignment of 8, an odd width would add 4 padding bytes to a row and outgrow the
    // buffer of w * h * 4 bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    if (static_cast<GLuint>(previous) != framebuffer) glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    if (glGetError() != GL_NO_ERROR) {
        logPrint(LOG_ERROR, kTag, "readPixels: GL error reading %d x %d at (%d, %d)", w, h, x, y);
        return nullptr;
    }
    // GL rows run bottom to top; images run top to bottom.
    std::vector<unsigned char> flipped(rows.size());
    const size_t stride = static_cast<size_t>(w) * 4;
    // For h = 3 the output rows 0, 1, 2 come from GL rows 2, 1, 0.
    for (int r = 0; r < h; ++r)
        std::memcpy(&flipped[static_cast<size_t>(r) * stride], &rows[static_cast<size_t>(h - 1 - r) * stride], stride);
    auto* image = new Image();
    if (!image->initWithRawData(flipped.data(), flipped.size(), w, h, true)) {
        image->release();
        return nullptr;
    }
    return image;
}

}  // namespace engine
