/*
 * Implements three nested node types: a window-sized layer that can forward touches to virtual
 * handlers, a solid rectangle, and a two-colour gradient. The touch side keeps one listener in
 * step with the enabled flag and the running state, so it is added on enter or on a live change
 * and removed on exit or destruction. The coloured types cache four corner positions and four
 * corner colours; setters refresh these, and drawing hands the layer to drawLayerColor.
 * Initialisation runs from the most derived type down to the base, and virtual calls made on the
 * way reach back into the derived overrides.
 */
#include "engine/Layer.h"

#include <cmath>

#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/LayerDraw.h"
#include "engine/Log.h"
#include "engine/SceneRunner.h"

namespace engine {
namespace {

// Shared tail of the create functions. On success the creation reference goes to the autorelease
// pool, so a caller that keeps the object must retain it or add it to a parent. On failure that
// reference is dropped here and the caller gets null.
template <class T>
T* finishCreate(T* object, bool ok, const char* what) {
    if (ok) {
        object->autorelease();
        return object;
    }
    logPrint(LOG_ERROR, "engine", "%s: init failed", what);
    object->release();
    return nullptr;
}

}  // namespace

// ---- Layer ---------------------------------------------------------------------------------

Layer* Layer::create() {
    auto* l = new Layer();
    return finishCreate(l, l->init(), "Layer::create");
}

Layer::Layer() {
    _ignoreAnchorForPosition = true;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    // Virtual calls do not reach derived classes during construction, so the LayerColor override
    // does not run here and its corner positions are first filled in during init().
    setContentSize(SceneRunner::getInstance()->getWinSize());
}

Layer::~Layer() {
    unregisterTouchListener();
}

bool Layer::init() {
    setContentSize(SceneRunner::getInstance()->getWinSize());
    return Node::init();
}

std::string Layer::getDescription() const {
    return "<Layer | tag = " + std::to_string(_tag) + ">";
}

// While the layer is not running, just the flag changes; onEnter() reads it later and registers
// then.
void Layer::setTouchEnabled(bool enabled) {
    if (enabled == _touchEnabled) return;
    _touchEnabled = enabled;
    if (!_running) return;
    if (enabled)
        registerTouchListener();
    else
        unregisterTouchListener();
}

void Layer::setTouchMode(TouchMode mode) {
    if (mode == _touchMode) return;
    _touchMode = mode;
    // The two modes use different listener classes, so a live listener has to be replaced rather
    // than adjusted.
    if (_touchEnabled && _running) {
        unregisterTouchListener();
        registerTouchListener();
    }
}

// A live one-by-one listener is updated in place. In the all-at-once mode the value is merely
// remembered, and it takes effect when a one-by-one listener is next registered.
void Layer::setSwallowsTouches(bool swallows) {
    if (swallows == _swallowsTouches) return;
    _swallowsTouches = swallows;
    if (_touchListener && _touchListener->getType() == EventListener::Type::TOUCH_ONE_BY_ONE)
        static_cast<EventListenerTouchOneByOne*>(_touchListener)->setSwallowTouches(swallows);
}

void Layer::registerTouchListener() {
    // Dropping any previous listener first keeps at most one registered, so a repeated call cannot
    // deliver a touch twice.
    unregisterTouchListener();
    if (!_eventDispatcher) return;
    EventListener* listener = nullptr;
    if (_touchMode == TouchMode::ONE_BY_ONE) {
        auto* l = EventListenerTouchOneByOne::create();
        l->setSwallowTouches(_swallowsTouches);
        // The callbacks capture a raw `this` and do not keep the layer alive, so the listener must
        // be removed before the layer is destroyed; onExit() and the destructor both do that.
        l->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
        l->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
        l->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
        l->onTouchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
        listener = l;
    } else {
        auto* l = EventListenerTouchAllAtOnce::create();
        l->onTouchesBegan = [this](const std::vector<Touch*>& t, Event* e) { onTouchesBegan(t, e); };
        l->onTouchesMoved = [this](const std::vector<Touch*>& t, Event* e) { onTouchesMoved(t, e); };
        l->onTouchesEnded = [this](const std::vector<Touch*>& t, Event* e) { onTouchesEnded(t, e); };
        l->onTouchesCancelled = [this](const std::vector<Touch*>& t, Event* e) { onTouchesCancelled(t, e); };
        listener = l;
    }
    if (!listener) return;
    // This reference belongs to _touchListener and is balanced by the release in
    // unregisterTouchListener().
    listener->retain();
    _touchListener = listener;
    _eventDispatcher->addEventListenerWithSceneGraphPriority(listener, this);
}

void Layer::unregisterTouchListener() {
    if (!_touchListener) return;
    EventListener* l = _touchListener;
    // The member is cleared before the dispatcher is called, so a nested call returns early
    // instead of releasing twice. The release comes last so that `l` stays valid during removal.
    _touchListener = nullptr;
    if (_eventDispatcher) _eventDispatcher->removeEventListener(l);
    l->release();
}

bool Layer::onTouchBegan(Touch*, Event*) {
    return true;
}
void Layer::onTouchMoved(Touch*, Event*) {}
void Layer::onTouchEnded(Touch*, Event*) {}
void Layer::onTouchCancelled(Touch*, Event*) {}
void Layer::onTouchesBegan(const std::vector<Touch*>&, Event*) {}
void Layer::onTouchesMoved(const std::vector<Touch*>&, Event*) {}
void Layer::onTouchesEnded(const std::vector<Touch*>&, Event*) {}
void Layer::onTouchesCancelled(const std::vector<Touch*>&, Event*) {}

void Layer::onEnter() {
    Node::onEnter();
    if (_touchEnabled) registerTouchListener();
}

void Layer::onExit() {
    unregisterTouchListener();
    Node::onExit();
}

// ---- LayerColor ----------------------------------------------------------------------------

LayerColor* LayerColor::create() {
    auto* l = new LayerColor();
    return finishCreate(l, l->init(), "LayerColor::create");
}

LayerColor* LayerColor::create(const Color4B& color) {
    auto* l = new LayerColor();
    return finishCreate(l, l->initWithColor(color), "LayerColor::create");
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
    auto* l = new LayerColor();
    return finishCreate(l, l->initWithColor(color, width, height), "LayerColor::create");
}

bool LayerColor::init() {
    return initWithColor(Color4B(0, 0, 0, 0));
}

bool LayerColor::initWithColor(const Color4B& color) {
    Size s = SceneRunner::getInstance()->getWinSize();
    return initWithColor(color, s.width, s.height);
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height) {
    if (!Layer::init()) return false;
    // Written as a negated comparison so that NaN is rejected along with negative sizes; zero is
    // accepted.
    if (!(width >= 0) || !(height >= 0)) {
        logPrint(LOG_ERROR, "engine", "LayerColor: invalid size %g x %g", width, height);
        return false;
    }
    _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    _realColor = _displayedColor = Color3B(color.r, color.g, color.b);
    _realOpacity = _displayedOpacity = color.a;
    setContentSize(Size(width, height));
    // Virtual: for a gradient this runs LayerGradient::updateColor(), which is why the gradient
    // fills in its own fields before calling this initialiser.
    updateColor();
    return true;
}

// The corner positions derive from the size, so size changes have to pass through here; the
// changeWidth family does so too.
void LayerColor::setContentSize(const Size& size) {
    _squareVertices[0] = Vec2(0, 0);
    _squareVertices[1] = Vec2(size.width, 0);
    _squareVertices[2] = Vec2(0, size.height);
    _squareVertices[3] = Vec2(size.width, size.height);
    Layer::setContentSize(size);
}

void LayerColor::changeWidth(float width) {
    setContentSize(Size(width, _contentSize.height));
}
void LayerColor::changeHeight(float height) {
    setContentSize(Size(_contentSize.width, height));
}
void LayerColor::changeWidthAndHeight(float width, float height) {
    setContentSize(Size(width, height));
}

void LayerColor::updateColor() {
    Color4F c(_displayedColor.r / 255.0f, _displayedColor.g / 255.0f, _displayedColor.b / 255.0f,
              _displayedOpacity / 255.0f);
    for (Color4F& sc : _squareColors) sc = c;
}

void LayerColor::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    drawLayerColor(this, renderer, transform, flags);
}

std::string LayerColor::getDescription() const {
    return "<LayerColor | tag = " + std::to_string(_tag) + ">";
}

// ---- LayerGradient -------------------------------------------------------------------------

LayerGradient* LayerGradient::create() {
    auto* l = new LayerGradient();
    return finishCreate(l, l->init(), "LayerGradient::create");
}

LayerGradient* LayerGradient::create(const Color4B& start, const Color4B& end) {
    auto* l = new LayerGradient();
    return finishCreate(l, l->initWithColor(start, end), "LayerGradient::create");
}

LayerGradient* LayerGradient::create(const Color4B& start, const Color4B& end, const Vec2& v) {
    auto* l = new LayerGradient();
    return finishCreate(l, l->initWithColor(start, end, v), "LayerGradient::create");
}

bool LayerGradient::init() {
    return initWithColor(Color4B(0, 0, 0, 255), Color4B(0, 0, 0, 255));
}

bool LayerGradient::initWithColor(const Color4B& start, const Color4B& end) {
    return initWithColor(start, end, Vec2(0, -1));
}

bool LayerGradient::initWithColor(const Color4B& start, const Color4B& end, const Vec2& v) {
    _endColor = Color3B(end.r, end.g, end.b);
    _startOpacity = start.a;
    _endOpacity = end.a;
    // The direction must be non-zero, because updateColor() normalises it and divides by an extent
    // derived from it. Here a zero vector falls back to the default, whereas setVector() keeps the
    // previous direction.
    _alongVector = v.isZero() ? Vec2(0, -1) : v;
    if (v.isZero()) logPrint(LOG_WARN, "engine", "LayerGradient: zero vector; using (0, -1)");
    _compressedInterpolation = true;
    // Alpha 255 leaves the layer's overall opacity at full, as the start alpha already sits in
    // _startOpacity. Passing start.a would apply it twice: 128 would give about 0.25 instead of
    // 0.5.
    return LayerColor::initWithColor(Color4B(start.r, start.g, start.b, 255));
}

// The start colour is the layer's own colour, so setColor() and this setter change the same value.
void LayerGradient::setStartColor(const Color3B& color) {
    setColor(color);
}

void LayerGradient::setEndColor(const Color3B& color) {
    _endColor = color;
    updateColor();
}

void LayerGradient::setStartOpacity(uint8_t opacity) {
    _startOpacity = opacity;
    updateColor();
}

void LayerGradient::setEndOpacity(uint8_t opacity) {
    _endOpacity = opacity;
    updateColor();
}

void LayerGradient::setVector(const Vec2& v) {
    if (v.isZero()) {
        logPrint(LOG_WARN, "engine", "LayerGradient::setVector: zero vector refused");
        return;
    }
    _alongVector = v;
    updateColor();
}

void LayerGradient::setCompressedInterpolation(bool compressed) {
    _compressedInterpolation = compressed;
    updateColor();
}

// Blends start and end colour at the four corners; the overall opacity multiplies both end alphas.
void LayerGradient::updateColor() {
    // Corners in the unit square [-1, 1]^2, in the order bl, br, tl, tr. A corner's share of the
    // end colour is its projection on the direction, scaled so the extremes are 0 and 1
    // (compressed: over the square's own extent along u; otherwise over its circumscribed circle).
    Vec2 u = _alongVector.getNormalized();
    float k = _compressedInterpolation ? std::fabs(u.x) + std::fabs(u.y) : std::sqrt(2.0f);
    float opacity = _displayedOpacity / 255.0f;
    Color4F s(_displayedColor.r / 255.0f, _displayedColor.g / 255.0f, _displayedColor.b / 255.0f,
              _startOpacity / 255.0f * opacity);
    Color4F e(_endColor.r / 255.0f, _endColor.g / 255.0f, _endColor.b / 255.0f,
              _endOpacity / 255.0f * opacity);
    const Vec2 corners[4] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        // With v = (0, -1) and compression, k = 1: the bottom corners get t = (1 + 1) / 2 = 1 and
        // the top ones 0. Without compression k is about 1.414, giving about 0.85 and 0.15, so
        // neither pure colour is reached. With v = (1, 1) both modes agree: bottom-left 0,
        // top-right 1, the other two 0.5.
        float t = (corners[i].dot(u) + k) / (2 * k);
        _squareColors[i] = Color4F(s.r + (e.r - s.r) * t, s.g + (e.g - s.g) * t, s.b + (e.b - s.b) * t,
                                   s.a + (e.a - s.a) * t);
    }
}

std::string LayerGradient::getDescription() const {
    return "<LayerGradient | tag = " + std::to_string(_tag) + ">";
}

}  // namespace engine
