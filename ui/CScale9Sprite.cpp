/*
 * Draws a picture at any size by cutting it into nine sprites: the corners keep their size, the
 * edges stretch along one axis and the centre along both. The picture-based factories and set-up
 * forms lead to `updateWithBatchNode`, which cuts the parts and puts them in a batch node that is
 * both retained and a child of this sprite. Later changes of picture or insets run the same step
 * again, replacing the parts. Resizing only marks the layout dirty; `visit` places and scales the
 * parts before the next draw. Colour and opacity are handed to the parts directly.
 */
#include "ui/CScale9Sprite.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/Sprite.h"
#include "engine/SpriteBatchNode.h"
#include "engine/SpriteFrame.h"
#include "engine/SpriteFrameCache.h"
#include "engine/Texture2D.h"

namespace vq {

namespace {

const char* const kTag = "vq";
// Nine parts, one sprite each.
constexpr unsigned kBatchCapacity = 9;

// A rect of four zeros stands for "not given": as a region it selects the whole texture, as cap
// insets it selects equal thirds. One non-zero value is enough to make the rect count as given.
bool isZero(const engine::Rect& r) {
    return r.origin.x == 0 && r.origin.y == 0 && r.size.width == 0 && r.size.height == 0;
}

// Runs one set-up form on a new sprite: autoreleased, or null when it fails.
template <class Init>
CScale9Sprite* make(Init init) {
    // A new sprite starts with one reference owned by this function, so a failed set-up can delete
    // it directly, and a successful one hands that reference to the autorelease pool.
    auto* sprite = new CScale9Sprite();
    if (!init(sprite)) {
        delete sprite;
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

}  // namespace

// ---- factories ----------------------------------------------------------------------------------

CScale9Sprite* CScale9Sprite::create() {
    // Runs only the plain set-up, so the sprite has no batch and no parts, and draws nothing of
    // its own until `setSpriteFrame` or `setTexture` supplies a picture.
    return make([](CScale9Sprite* s) { return s->init(); });
}

CScale9Sprite* CScale9Sprite::create(const std::string& file, const engine::Rect& rect, const engine::Rect& capInsets) {
    return make([&](CScale9Sprite* s) { return s->initWithFile(file, rect, capInsets); });
}

CScale9Sprite* CScale9Sprite::create(const std::string& file, const engine::Rect& rect) {
    return make([&](CScale9Sprite* s) { return s->initWithFile(file, rect); });
}

// The argument order decides what the rect means: before the file name it is the cap insets, after
// it the region of the picture. Swapping the two compiles and gives a different sprite.
CScale9Sprite* CScale9Sprite::create(const engine::Rect& capInsets, const std::string& file) {
    return make([&](CScale9Sprite* s) { return s->initWithFile(capInsets, file); });
}

CScale9Sprite* CScale9Sprite::create(const std::string& file) {
    return make([&](CScale9Sprite* s) { return s->initWithFile(file); });
}

CScale9Sprite* CScale9Sprite::createWithSpriteFrame(engine::SpriteFrame* frame, const engine::Rect& capInsets) {
    return make([&](CScale9Sprite* s) { return s->initWithSpriteFrame(frame, capInsets); });
}

CScale9Sprite* CScale9Sprite::createWithSpriteFrame(engine::SpriteFrame* frame) {
    return make([&](CScale9Sprite* s) { return s->initWithSpriteFrame(frame); });
}

CScale9Sprite* CScale9Sprite::createWithSpriteFrameName(const std::string& name, const engine::Rect& capInsets) {
    return make([&](CScale9Sprite* s) { return s->initWithSpriteFrameName(name, capInsets); });
}

CScale9Sprite* CScale9Sprite::createWithSpriteFrameName(const std::string& name) {
    return make([&](CScale9Sprite* s) { return s->initWithSpriteFrameName(name); });
}

CScale9Sprite* CScale9Sprite::createWithTexture(engine::Texture2D* texture) {
    return make([&](CScale9Sprite* s) { return s->initWithTexture(texture); });
}

CScale9Sprite* CScale9Sprite::createWithTexture(engine::Texture2D* texture, const engine::Rect& rect) {
    return make([&](CScale9Sprite* s) { return s->initWithTexture(texture, rect); });
}

// Balances the retain in `updateWithBatchNode`; the reference held through the child list is
// separate and is dropped by the node itself.
CScale9Sprite::~CScale9Sprite() {
    if (_scale9Image) _scale9Image->release();
}

// ---- set-up -------------------------------------------------------------------------------------

bool CScale9Sprite::init() {
    if (!Node::init()) return false;
    setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    return true;
}

// Common end of the set-up forms. The node is initialised before the parts are added to it, and a
// null batch, such as one whose creation failed, is logged and turns into a failed set-up.
bool CScale9Sprite::initWithBatchNode(engine::SpriteBatchNode* batch, const engine::Rect& rect, bool rotated,
                                      const engine::Rect& capInsets) {
    if (!init()) return false;
    if (!batch) {
        engine::logPrint(engine::LOG_ERROR, kTag, "CScale9Sprite: no picture source");
        return false;
    }
    return updateWithBatchNode(batch, rect, rotated, capInsets);
}

bool CScale9Sprite::initWithBatchNode(engine::SpriteBatchNode* batch, const engine::Rect& rect,
                                      const engine::Rect& capInsets) {
    return initWithBatchNode(batch, rect, false, capInsets);
}

bool CScale9Sprite::initWithFile(const std::string& file, const engine::Rect& rect, const engine::Rect& capInsets) {
    engine::SpriteBatchNode* batch = engine::SpriteBatchNode::create(file, kBatchCapacity);
    if (!batch) {
        engine::logPrint(engine::LOG_ERROR, kTag, "CScale9Sprite: cannot load '%s'", file.c_str());
        return false;
    }
    return initWithBatchNode(batch, rect, capInsets);
}

bool CScale9Sprite::initWithFile(const std::string& file, const engine::Rect& rect) {
    return initWithFile(file, rect, engine::Rect::ZERO);
}

bool CScale9Sprite::initWithFile(const engine::Rect& capInsets, const std::string& file) {
    return initWithFile(file, engine::Rect::ZERO, capInsets);
}

bool CScale9Sprite::initWithFile(const std::string& file) {
    return initWithFile(file, engine::Rect::ZERO, engine::Rect::ZERO);
}

bool CScale9Sprite::initWithSpriteFrame(engine::SpriteFrame* frame, const engine::Rect& capInsets) {
    if (!frame || !frame->getTexture()) {
        engine::logPrint(engine::LOG_ERROR, kTag, "CScale9Sprite: no sprite frame");
        return false;
    }
    // The region and the rotation flag are passed on together, because `updateWithBatchNode` needs
    // both to find the parts of a frame stored turned in its atlas.
    engine::SpriteBatchNode* batch = engine::SpriteBatchNode::createWithTexture(frame->getTexture(), kBatchCapacity);
    return initWithBatchNode(batch, frame->getRect(), frame->isRotated(), capInsets);
}

bool CScale9Sprite::initWithSpriteFrame(engine::SpriteFrame* frame) {
    return initWithSpriteFrame(frame, engine::Rect::ZERO);
}

bool CScale9Sprite::initWithSpriteFrameName(const std::string& name, const engine::Rect& capInsets) {
    engine::SpriteFrame* frame = engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    if (!frame) {
        engine::logPrint(engine::LOG_ERROR, kTag, "CScale9Sprite: no sprite frame '%s'", name.c_str());
        return false;
    }
    return initWithSpriteFrame(frame, capInsets);
}

bool CScale9Sprite::initWithSpriteFrameName(const std::string& name) {
    return initWithSpriteFrameName(name, engine::Rect::ZERO);
}

bool CScale9Sprite::initWithTexture(engine::Texture2D* texture) { return initWithTexture(texture, engine::Rect::ZERO); }

bool CScale9Sprite::initWithTexture(engine::Texture2D* texture, const engine::Rect& rect) {
    return initWithBatchNode(engine::SpriteBatchNode::createWithTexture(texture, kBatchCapacity), rect, false,
                             engine::Rect::ZERO);
}

// Rebuilds the sprite from a picture source. A batch without a texture is refused before anything
// changes, so the old picture survives a failure. On success colour and opacity are kept, but the
// size falls back to the picture's own; callers that want the old size must save it first and set
// it again.
bool CScale9Sprite::updateWithBatchNode(engine::SpriteBatchNode* batch, const engine::Rect& rect, bool rotated,
                                        const engine::Rect& capInsets) {
    engine::Texture2D* texture = batch ? batch->getTexture() : nullptr;
    if (!texture) return false;
    // `setCapInsets` passes the current batch back in. Without this extra reference, the removal
    // and release below could destroy it before it is used again.
    batch->retain();  // `batch` may be the current source
    if (_scale9Image) {
        removeChild(_scale9Image, true);
        _scale9Image->release();
    }
    _scale9Image = batch;
    // A reused batch still holds the old nine sprites. They are removed here and the pointers to
    // them cleared at once, so `_parts` never refers to sprites of the previous cut.
    _scale9Image->removeAllChildrenWithCleanup(true);
    std::fill(std::begin(_parts), std::end(_parts), nullptr);

    _spriteFrameRotated = rotated;
    _spriteRect = isZero(rect) ? engine::Rect(engine::Vec2::ZERO, texture->getContentSize()) : rect;
    _originalSize = _spriteRect.size;
    _preferredSize = _originalSize;
    _capInsets = capInsets;
    const float W = _originalSize.width, H = _originalSize.height;
    // Without insets the picture is cut in thirds: 90 x 60 gives (30, 20, 30, 20), so the columns
    // split at 30 and 60 and the rows at 20 and 40.
    _capInsetsInternal = isZero(capInsets) ? engine::Rect(W / 3, H / 3, W / 3, H / 3) : capInsets;

    // Column and row splits in picture points (origin top left), clamped inside the picture.
    const float x1 = std::clamp(_capInsetsInternal.getMinX(), 0.0f, W);
    // The lower bound is `x1`, not 0, which keeps the splits in order and the widths from going
    // negative. On a picture 90 wide, insets from 80 to 110 give splits at 80 and 90 and a right
    // column of width 0.
    const float x2 = std::clamp(_capInsetsInternal.getMaxX(), x1, W);
    const float y1 = std::clamp(_capInsetsInternal.getMinY(), 0.0f, H);
    const float y2 = std::clamp(_capInsetsInternal.getMaxY(), y1, H);
    const float xs[4] = {0, x1, x2, W};
    const float ys[4] = {0, y1, y2, H};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // `pa` and `pb` are the part's offset from the picture's top left. For a turned 90 x
            // 60 frame at atlas (100, 50) cut in thirds, the top left part (w 30, h 20) starts at
            // x = 100 + 60 - 0 - 20 = 140, y = 50, and the bottom left one (`pb` 40) at x = 100.
            const float pa = xs[col], pb = ys[row];
            const float w = xs[col + 1] - pa, h = ys[row + 1] - pb;
            // A turned frame is stored 90 degrees clockwise: the picture's top-left corner is the
            // atlas region's top right, so a part at (pa, pb) sits at x = right edge - pb - h.
            const engine::Rect partRect =
                rotated ? engine::Rect(_spriteRect.origin.x + H - pb - h, _spriteRect.origin.y + pa, w, h)
                        : engine::Rect(_spriteRect.origin.x + pa, _spriteRect.origin.y + pb, w, h);
            engine::Sprite* part = engine::Sprite::createWithTexture(texture, partRect, rotated);
            if (!part) continue;
            part->setAnchorPoint(engine::Vec2::ZERO);
            // Row 0 is the top of the picture, and `updatePositions` relies on this same
            // row-by-row order.
            _parts[row * 3 + col] = part;
            _scale9Image->addChild(part);
        }
    }
    addChild(_scale9Image);

    // The new sprites know nothing of this sprite's state, so the alpha mode of the new texture
    // and the stored colour and opacity are applied to them again.
    _opacityModifyRGB = texture->hasPremultipliedAlpha();
    setOpacityModifyRGB(_opacityModifyRGB);
    setColor(_color);
    setOpacity(_opacity);
    setContentSize(_originalSize);
    return true;
}

// Swaps the picture but keeps the insets last given and the size on screen. The size is copied
// beforehand because the rebuild resets it to that of the new frame.
void CScale9Sprite::setSpriteFrame(engine::SpriteFrame* frame) {
    if (!frame || !frame->getTexture()) return;
    const engine::Size size = _contentSize;
    engine::SpriteBatchNode* batch = engine::SpriteBatchNode::createWithTexture(frame->getTexture(), kBatchCapacity);
    if (!updateWithBatchNode(batch, frame->getRect(), frame->isRotated(), _capInsets)) return;
    setPreferredSize(size);
}

// Unlike `setSpriteFrame`, this starts afresh: the whole texture, cut in thirds, at the texture's
// own size. Earlier insets and the earlier size are not carried over.
void CScale9Sprite::setTexture(engine::Texture2D* texture) {
    engine::SpriteBatchNode* batch = engine::SpriteBatchNode::createWithTexture(texture, kBatchCapacity);
    updateWithBatchNode(batch, engine::Rect::ZERO, false, engine::Rect::ZERO);
}

// Makes a second sprite of the same region with other insets. It gets its own batch on the shared
// texture, since a node can have only one parent. The new sprite starts at the picture's own size
// and does not take over this one's colour or opacity. Without a picture the result is null.
CScale9Sprite* CScale9Sprite::resizableSpriteWithCapInsets(const engine::Rect& capInsets) const {
    engine::SpriteBatchNode* batch =
        _scale9Image ? engine::SpriteBatchNode::createWithTexture(_scale9Image->getTexture(), kBatchCapacity) : nullptr;
    return make([&](CScale9Sprite* s) { return s->initWithBatchNode(batch, _spriteRect, _spriteFrameRotated, capInsets); });
}

// ---- size and insets ----------------------------------------------------------------------------

void CScale9Sprite::setPreferredSize(const engine::Size& size) {
    setContentSize(size);
    _preferredSize = size;
}

void CScale9Sprite::setContentSize(const engine::Size& size) {
    Node::setContentSize(size);
    // Only a flag is set, so several size changes between two draws cost a single layout.
    _positionsAreDirty = true;
}

// New insets mean new cuts, so all the parts are built again from the current batch and the size
// is restored afterwards. Without a picture the insets are only stored, and a later
// `setSpriteFrame` uses them.
void CScale9Sprite::setCapInsets(const engine::Rect& capInsets) {
    if (!_scale9Image) {
        _capInsets = capInsets;
        return;
    }
    const engine::Size size = _contentSize;
    updateWithBatchNode(_scale9Image, _spriteRect, _spriteFrameRotated, capInsets);
    setPreferredSize(size);
}

// Turns the four border widths into the middle rect that `setCapInsets` expects. On a 60 x 40
// region, left and right 10 with top and bottom 5 give (10, 5, 40, 30).
void CScale9Sprite::updateCapInset() {
    engine::Rect insets;
    if (_insetLeft != 0 || _insetTop != 0 || _insetRight != 0 || _insetBottom != 0) {
        insets = engine::Rect(_insetLeft, _insetTop, _spriteRect.size.width - _insetLeft - _insetRight,
                              _spriteRect.size.height - _insetTop - _insetBottom);
    }
    setCapInsets(insets);
}

// Each of the four inset setters rebuilds the parts at once with the other three as they stand.
// With only left 10 set on a 60 x 40 region the middle is (10, 0, 50, 40): the left 10 points keep
// their width and the rest stretches.
void CScale9Sprite::setInsetLeft(float inset) {
    _insetLeft = inset;
    updateCapInset();
}

void CScale9Sprite::setInsetTop(float inset) {
    _insetTop = inset;
    updateCapInset();
}

void CScale9Sprite::setInsetRight(float inset) {
    _insetRight = inset;
    updateCapInset();
}

void CScale9Sprite::setInsetBottom(float inset) {
    _insetBottom = inset;
    updateCapInset();
}

// ---- layout and drawing -------------------------------------------------------------------------

void CScale9Sprite::updatePositions() {
    _positionsAreDirty = false;
    if (!_parts[CENTRE]) return;
    const engine::Size& size = _contentSize;
    const float left = _parts[TOP_LEFT]->getContentSize().width;
    const float right = _parts[TOP_RIGHT]->getContentSize().width;
    const float top = _parts[TOP_LEFT]->getContentSize().height;
    const float bottom = _parts[BOTTOM_LEFT]->getContentSize().height;
    const engine::Size centre = _parts[CENTRE]->getContentSize();
    // A size below the corners gives the middle no room (never a mirrored part).
    const float width = std::max(0.0f, size.width - left - right);
    const float height = std::max(0.0f, size.height - top - bottom);
    // Insets that leave the centre without width or height would otherwise divide by zero.
    const float sx = centre.width > 0 ? width / centre.width : 0;
    const float sy = centre.height > 0 ? height / centre.height : 0;

    const float xs[3] = {0, left, left + width};
    // Node coordinates grow upwards while the parts are numbered from the top, so the first row
    // gets the largest y.
    const float ys[3] = {bottom + height, bottom, 0};  // top row first, as the parts
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            engine::Sprite* part = _parts[row * 3 + col];
            // Only the middle column stretches across and only the middle row stretches upwards,
            // which keeps the corners at scale 1.
            part->setScaleX(col == 1 ? sx : 1.0f);
            part->setScaleY(row == 1 ? sy : 1.0f);
            part->setPosition(engine::Vec2(xs[col], ys[row]));
        }
    }
}

void CScale9Sprite::visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) {
    // The layout must be done before the base call, which draws the children with the positions
    // and scales they have at that moment.
    if (_positionsAreDirty) updatePositions();
    Node::visit(renderer, parentTransform, parentFlags);
}

// ---- colour -------------------------------------------------------------------------------------

void CScale9Sprite::setColor(const engine::Color3B& color) {
    _color = color;
    for (engine::Sprite* part : _parts) {
        if (part) part->setColor(color);
    }
    Node::setColor(color);
}

void CScale9Sprite::setOpacity(uint8_t opacity) {
    _opacity = opacity;
    for (engine::Sprite* part : _parts) {
        if (part) part->setOpacity(opacity);
    }
    Node::setOpacity(opacity);
}

void CScale9Sprite::updateDisplayedColor(const engine::Color3B& parentColor) {
    Node::updateDisplayedColor(parentColor);
    // The parts carry this sprite's own colour; the parent's tint reaches them past the batch.
    for (engine::Sprite* part : _parts) {
        if (part) part->updateDisplayedColor(parentColor);
    }
}

// Passes the parent's opacity straight to the parts, as `updateDisplayedColor` does with the tint,
// so fading a parent fades them too.
void CScale9Sprite::updateDisplayedOpacity(uint8_t parentOpacity) {
    Node::updateDisplayedOpacity(parentOpacity);
    for (engine::Sprite* part : _parts) {
        if (part) part->updateDisplayedOpacity(parentOpacity);
    }
}

// Switches the parts between premultiplied and plain alpha handling. The next rebuild overwrites
// the choice with what the new source's texture reports.
void CScale9Sprite::setOpacityModifyRGB(bool modify) {
    _opacityModifyRGB = modify;
    for (engine::Sprite* part : _parts) {
        if (part) part->setOpacityModifyRGB(modify);
    }
}

}  // namespace vq
