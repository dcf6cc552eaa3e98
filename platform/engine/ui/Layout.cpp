/*
 * Draws an optional background layer behind a widget's contents and clips drawing to the content
 * rectangle when asked. The background settings are stored in the layout and copied to a layer
 * that exists only while the type is SOLID or GRADIENT, so settings and type may be set in either
 * order. During a visit the clipper is opened before the base class draws and closed after it.
 */
#include "engine/ui/Layout.h"

#include "engine/Layer.h"
#include "engine/Log.h"
#include "engine/Renderer.h"

namespace engine {
namespace ui {

Layout* Layout::create() {
    auto* layout = new Layout();
    if (!layout->init()) {
        logPrint(LOG_ERROR, "engine", "Layout: init failed");
        delete layout;
        return nullptr;
    }
    // Reached only after a successful init; on failure the object is deleted directly and must not
    // be in the autorelease pool as well.
    layout->autorelease();
    return layout;
}

Layout::Layout() = default;
Layout::~Layout() = default;

bool Layout::init() {
    if (!Widget::init()) return false;
    setAnchorPoint(Vec2::ZERO);
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

std::string Layout::getDescription() const {
    return "<Layout | tag = " + std::to_string(_tag) + ">";
}

Rect Layout::getClippingWorldRect() const {
    return getNodeToWorldAffineTransform().applyToRect(Rect(Vec2::ZERO, _contentSize));
}

void Layout::setContentSize(const Size& size) {
    Widget::setContentSize(size);
    // The background layers do not follow the layout by themselves, so a resize is passed on to
    // whichever exists.
    if (_colorRender) _colorRender->setContentSize(size);
    if (_gradientRender) _gradientRender->setContentSize(size);
}

// Removes the old layer and builds the new one from the stored colours, opacity and size. At most
// one of the two layer pointers is set afterwards, and none for NONE.
void Layout::setBackGroundColorType(BackGroundColorType type) {
    if (type == _colorType) return;
    _colorType = type;
    if (_colorRender) {
        removeProtectedChild(_colorRender);
        // Cleared because updateBackground and setContentSize take a non-null pointer as a live
        // layer.
        _colorRender = nullptr;
    }
    if (_gradientRender) {
        removeProtectedChild(_gradientRender);
        _gradientRender = nullptr;
    }
    if (type == BackGroundColorType::SOLID) {
        _colorRender = LayerColor::create(Color4B(_bgColor, _bgOpacity), _contentSize.width, _contentSize.height);
        if (_colorRender) {
            _colorRender->setIgnoreAnchorForPosition(false);
            _colorRender->setAnchorPoint(Vec2::ZERO);
            _colorRender->setPosition(Vec2::ZERO);
            addProtectedChild(_colorRender, BACKGROUND_Z);
        }
    } else if (type == BackGroundColorType::GRADIENT) {
        _gradientRender = LayerGradient::create(Color4B(_bgStart, _bgOpacity), Color4B(_bgEnd, _bgOpacity), _bgVector);
        if (_gradientRender) {
            _gradientRender->setIgnoreAnchorForPosition(false);
            _gradientRender->setAnchorPoint(Vec2::ZERO);
            _gradientRender->setPosition(Vec2::ZERO);
            // Unlike the solid layer, the gradient is created without a size, so it is given here.
            _gradientRender->setContentSize(_contentSize);
            addProtectedChild(_gradientRender, BACKGROUND_Z);
        }
    }
}

// With no layer present this does nothing; the stored values are used when setBackGroundColorType
// creates one.
void Layout::updateBackground() {
    if (_colorRender) {
        _colorRender->setColor(_bgColor);
        _colorRender->setOpacity(_bgOpacity);
    }
    if (_gradientRender) {
        _gradientRender->setStartColor(_bgStart);
        _gradientRender->setEndColor(_bgEnd);
        _gradientRender->setStartOpacity(_bgOpacity);
        _gradientRender->setEndOpacity(_bgOpacity);
        _gradientRender->setVector(_bgVector);
    }
}

void Layout::setBackGroundColor(const Color3B& color) {
    _bgColor = color;
    updateBackground();
}

void Layout::setBackGroundColor(const Color3B& start, const Color3B& end) {
    _bgStart = start;
    _bgEnd = end;
    updateBackground();
}

void Layout::setBackGroundColorOpacity(uint8_t opacity) {
    _bgOpacity = opacity;
    updateBackground();
}

void Layout::setBackGroundColorVector(const Vec2& vector) {
    _bgVector = vector;
    updateBackground();
}

void Layout::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (!_visible) return;
    if (!_clippingEnabled || !renderer) {
        Widget::visit(renderer, parentTransform, parentFlags);
        return;
    }
    // Needed only for the clip rectangle; the base visit still gets the parent's transform. A 100
    // by 50 layout moved by (20, 10) under an identity parent clips to (20, 10, 100, 50).
    Mat4 transform = parentTransform * getNodeToParentTransform();
    _clipper.begin(renderer, transform.toAffine().applyToRect(Rect(Vec2::ZERO, _contentSize)), _globalZOrder);
    Widget::visit(renderer, parentTransform, parentFlags);
    _clipper.end(renderer, _globalZOrder);
}

}  // namespace ui
}  // namespace engine
