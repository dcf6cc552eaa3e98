/*
 * Draws into a texture through a framebuffer object by queueing renderer commands rather than
 * issuing GL at the call. begin() opens a command group and queues the target switch, later
 * drawing lands in that group, and end() queues the switch back and closes it. The GL work happens
 * when the renderer runs those callbacks, which read the object's fields at that time, so the
 * object must outlive the queued commands. The result is shown through a sprite over the texture,
 * or read back as an image or file.
 */
#include "engine/RenderTexture.h"

#include <limits>

#include "engine/FileUtils.h"
#include "engine/HeadlessGLView.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/Renderer.h"
#include "engine/SceneRunner.h"
#include "engine/Sprite.h"

namespace engine {
namespace {

const char* kTag = "engine";
// lowest() is the most negative finite float, whereas min() would be the smallest positive one and
// would not sort ahead of negative global orders.
constexpr float kFirst = std::numeric_limits<float>::lowest();
constexpr float kLast = std::numeric_limits<float>::max();

}  // namespace

RenderTexture* RenderTexture::create(int w, int h, Texture2D::PixelFormat format, DepthStencil depthStencil) {
    auto* rt = new RenderTexture();
    if (!rt->initWithWidthAndHeight(w, h, format, depthStencil)) {
        delete rt;
        return nullptr;
    }
    rt->autorelease();
    return rt;
}

RenderTexture::RenderTexture() = default;

// GL names belong to the context that made them. After a context change the same numbers could
// denote other objects, so they are deleted only while the recorded generation is still current.
RenderTexture::~RenderTexture() {
    if (_sprite) _sprite->release();
    if (_texture) _texture->release();
    if (_generation != GLStateCache::contextGeneration()) return;
    if (_fbo) glDeleteFramebuffers(1, &_fbo);
    if (_depthStencil) glDeleteRenderbuffers(1, &_depthStencil);
}

// Width and height are in points. On failure the members made so far stay set, and create() leaves
// their cleanup to the destructor.
bool RenderTexture::initWithWidthAndHeight(int w, int h, Texture2D::PixelFormat format, DepthStencil depthStencil) {
    if (!Node::init()) return false;
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192) {
        logPrint(LOG_ERROR, kTag, "RenderTexture: size %d x %d refused", w, h);
        return false;
    }
    if (format != Texture2D::PixelFormat::RGBA8888 && format != Texture2D::PixelFormat::RGB888) {
        logPrint(LOG_WARN, kTag, "RenderTexture: format not renderable; using RGBA8888");
        format = Texture2D::PixelFormat::RGBA8888;
    }
    float scale = SceneRunner::getInstance()->getContentScaleFactor();
    _sizeInPoints = Size(static_cast<float>(w), static_cast<float>(h));
    // The pixel size is truncated: 101 points at scale 1.5 give 151 pixels.
    _pixelsW = static_cast<int>(w * scale);
    _pixelsH = static_cast<int>(h * scale);
    _format = format;

    _texture = new Texture2D();
    if (!_texture->initEmpty(format, _pixelsW, _pixelsH)) {
        logPrint(LOG_ERROR, kTag, "RenderTexture: texture %d x %d failed", _pixelsW, _pixelsH);
        return false;
    }
    _texture->setPremultipliedAlpha(true);

    // The binding found here is put back before the completeness status is acted on, so a failed
    // init does not leave its own framebuffer bound either.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glGenFramebuffers(1, &_fbo);
    _generation = GLStateCache::contextGeneration();
    glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _texture->getName(), 0);
    // One packed renderbuffer serves both attachment points, so depth and stencil share a single
    // name to delete.
    if (depthStencil == DepthStencil::D24S8) {
        glGenRenderbuffers(1, &_depthStencil);
        glBindRenderbuffer(GL_RENDERBUFFER, _depthStencil);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, _pixelsW, _pixelsH);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _depthStencil);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, _depthStencil);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE) {
        // A fresh target is transparent black.
        glViewport(0, 0, _pixelsW, _pixelsH);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    // The viewport and clear colour were changed above by direct GL calls, so the resting state is
    // restored on the success and the failure path alike.
    Renderer::restoreRestingState();
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        logPrint(LOG_ERROR, kTag, "RenderTexture: framebuffer incomplete (0x%x)", status);
        return false;
    }

    _sprite = Sprite::createWithTexture(_texture);
    if (_sprite) {
        _sprite->retain();
        // Framebuffer rows run bottom-up, so the sprite is flipped vertically to show the picture
        // upright.
        _sprite->setFlippedY(true);
        _sprite->setBlendFunc(BlendFunc::ALPHA_PREMULTIPLIED);
        _texture->setAntiAliasTexParameters();
    }
    setContentSize(_sizeInPoints);
    return true;
}

// The group command goes into the current queue before pushGroup(), and everything after that goes
// into the group's own queue. The render count is kept so that end() can tell whether a render ran
// in between.
void RenderTexture::begin() {
    Renderer* renderer = SceneRunner::getInstance()->getRenderer();
    if (!renderer) {
        logPrint(LOG_ERROR, kTag, "RenderTexture::begin: rendering is not installed");
        return;
    }
    if (_began) logPrint(LOG_WARN, kTag, "RenderTexture::begin: already begun");
    _began = true;
    _renderCountAtBegin = renderer->getRenderCount();
    // What samples the target from now on sees new contents.
    if (_texture) _texture->contentsChanged();
    _groupCommand.init(_globalZOrder);
    // Off-screen groups are plannable for RenderCoverage, so this group need not end the run it
    // plans in the main queue.
    _groupCommand.declareOffscreen();
    renderer->addCommand(&_groupCommand);
    renderer->pushGroup(_groupCommand.getRenderQueueID());
    _beginCommand.init(kFirst);
    _beginCommand.func = [this] { onBegin(); };
    renderer->addCommand(&_beginCommand);
}

void RenderTexture::beginWithClear(float r, float g, float b, float a) {
    begin();
    _clearFlags = GL_COLOR_BUFFER_BIT;
    _clearColor = Color4F(r, g, b, a);
    // The clear has the same order as the begin command and is added after it: the target must be
    // bound before the clear runs.
    _clearCommand.init(kFirst);
    _clearCommand.func = [this] { onClear(); };
    if (Renderer* renderer = SceneRunner::getInstance()->getRenderer()) renderer->addCommand(&_clearCommand);
}

void RenderTexture::beginWithClear(float r, float g, float b, float a, float depth, int stencil) {
    beginWithClear(r, g, b, a);
    // Adding flags after the clear was queued still works, because onClear() reads them when it
    // executes. Without a depth-stencil buffer both values are ignored.
    if (_depthStencil) {
        _clearFlags |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
        _clearDepth = depth;
        _clearStencil = stencil;
    }
}

// Outside begin/end this is a complete pass of its own. Inside, the clear gets order 0 instead of
// the first place, so drawing queued earlier at that order is wiped and later drawing stays.
void RenderTexture::clear(float r, float g, float b, float a) {
    if (!_began) {
        beginWithClear(r, g, b, a);
        end();
        return;
    }
    _clearFlags = GL_COLOR_BUFFER_BIT;
    _clearColor = Color4F(r, g, b, a);
    _clearCommand.init(0);
    _clearCommand.func = [this] { onClear(); };
    if (Renderer* renderer = SceneRunner::getInstance()->getRenderer()) renderer->addCommand(&_clearCommand);
}

void RenderTexture::end() {
    Renderer* renderer = SceneRunner::getInstance()->getRenderer();
    if (!renderer || !_began) {
        logPrint(LOG_ERROR, kTag, "RenderTexture::end: without begin");
        return;
    }
    _began = false;
    if (renderer->getRenderCount() != _renderCountAtBegin) {
        // A render ran between begin and end: the group already drew what was queued before it,
        // and the render's end put GL back at rest. Undo the projection of that run, then queue the
        // group again for what was added since (begin and end commands around it).
        if (_beginExecuted) {
            SceneRunner::getInstance()->popMatrix(MatrixStackType::MATRIX_STACK_PROJECTION);
            _beginExecuted = false;
        }
        // This command still has the lowest order and its callback from begin(), so it sorts ahead
        // of drawing that was queued before it.
        renderer->addCommand(&_beginCommand);
        _endCommand.init(kLast);
        _endCommand.func = [this] { onEnd(); };
        renderer->addCommand(&_endCommand);
        renderer->popGroup();
        // Added only after popGroup(), so that the group lands in the enclosing queue and not
        // inside itself.
        renderer->addCommand(&_groupCommand);
        return;
    }
    _endCommand.init(kLast);
    _endCommand.func = [this] { onEnd(); };
    renderer->addCommand(&_endCommand);
    renderer->popGroup();
}

// Binding and viewport are saved at execution, not when begin() was called, so onEnd() returns to
// whatever target was active around the group.
void RenderTexture::onBegin() {
    SceneRunner* runner = SceneRunner::getInstance();
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &_oldFBO);
    glGetIntegerv(GL_VIEWPORT, _oldViewport);
    runner->pushMatrix(MatrixStackType::MATRIX_STACK_PROJECTION);
    // The projection is in points while the viewport is in pixels: at scale 2, a width of 100
    // points fills 200 pixels.
    runner->loadMatrix(MatrixStackType::MATRIX_STACK_PROJECTION,
                       Mat4::createOrthographicOffCenter(0, _sizeInPoints.width, 0, _sizeInPoints.height, -1024, 1024));
    glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
    glViewport(0, 0, _pixelsW, _pixelsH);
    _beginExecuted = true;
}

// glClear obeys write masks and the scissor, so the masks are opened and the scissor is lifted to
// reach the whole target. The scissor is put back as found, but depth and stencil writes are left
// off whatever they were before.
void RenderTexture::onClear() {
    glClearColor(_clearColor.r, _clearColor.g, _clearColor.b, _clearColor.a);
    glClearDepthf(_clearDepth);
    glClearStencil(_clearStencil);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    if (scissor) glDisable(GL_SCISSOR_TEST);
    glClear(_clearFlags);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    glDepthMask(GL_FALSE);
    glStencilMask(0);
}

void RenderTexture::onEnd() {
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(_oldFBO));
    glViewport(_oldViewport[0], _oldViewport[1], _oldViewport[2], _oldViewport[3]);
    // Pops only what onBegin() pushed, which keeps the projection stack balanced.
    if (_beginExecuted) SceneRunner::getInstance()->popMatrix(MatrixStackType::MATRIX_STACK_PROJECTION);
    _beginExecuted = false;
}

// Reads at the moment of the call, not through the queue. The caller owns the returned image and
// must release it; null means there is no framebuffer or the read failed.
Image* RenderTexture::newImage(bool flipImage) {
    if (!_fbo) return nullptr;
    Image* image = readFramebufferPixels(_fbo, Rect(0, 0, static_cast<float>(_pixelsW), static_cast<float>(_pixelsH)));
    if (!image || flipImage) return image;
    // Back to GL's bottom-up row order.
    const size_t stride = static_cast<size_t>(_pixelsW) * 4;
    // Rows are copied out first, since reversing in place would overwrite rows not yet read. With
    // four rows, row 0 goes to row 3 and row 1 to row 2.
    std::vector<unsigned char> rows(image->getData(), image->getData() + image->getDataLen());
    for (int r = 0; r < _pixelsH; ++r)
        std::copy(rows.begin() + static_cast<long>(r * stride), rows.begin() + static_cast<long>((r + 1) * stride),
                  image->getData() + static_cast<size_t>(_pixelsH - 1 - r) * stride);
    return image;
}

// True means only that the save was queued; the outcome reaches the callback later. The name is
// appended to the writable path, hence the refusal of absolute names and parent references.
bool RenderTexture::saveToFile(const std::string& name, bool png,
                               const std::function<void(RenderTexture*, const std::string&)>& callback) {
    Renderer* renderer = SceneRunner::getInstance()->getRenderer();
    if (!renderer || name.empty() || FileUtils::hasParentReference(name) || name[0] == '/') {
        logPrint(LOG_ERROR, kTag, "RenderTexture::saveToFile: \"%s\" refused", name.c_str());
        return false;
    }
    _saveName = name;
    _savePNG = png;
    _saveCallback = callback;
    _saveCommand.init(_globalZOrder);
    _saveCommand.func = [this] { onSave(); };
    renderer->addCommand(&_saveCommand);
    return true;
}

void RenderTexture::onSave() {
    std::string path = FileUtils::getInstance()->getWritablePath() + _saveName;
    // The match is case-sensitive: "a.jpeg" stays, while "a.JPG" becomes "a.JPG.jpg". The length
    // test keeps both compare offsets from wrapping below zero.
    if (!_savePNG && !(path.size() > 4 && (path.compare(path.size() - 4, 4, ".jpg") == 0 ||
                                           path.compare(path.size() - 5, 5, ".jpeg") == 0)))
        path += ".jpg";
    Image* image = newImage(true);
    bool ok = image && image->saveToFile(path, !_savePNG);
    if (image) image->release();
    if (!ok) logPrint(LOG_ERROR, kTag, "RenderTexture: saving \"%s\" failed", path.c_str());
    // The member is cleared before the call, so a callback that starts another save keeps the new
    // callback it sets. A failed save passes an empty path.
    auto cb = _saveCallback;
    _saveCallback = nullptr;
    if (cb) cb(this, ok ? path : std::string());
}

void RenderTexture::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    Node::visit(renderer, parentTransform, parentFlags);
}

void RenderTexture::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (_sprite) _sprite->visit(renderer, transform, flags);
}

}  // namespace engine
